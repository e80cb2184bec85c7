#pragma once

#include "engine/ov_export_configuration.h"
#include "platform/audio/audio_device.h"
#include "platform/audio/audio_session.h"
#include "platform/core/event_hub.h"
#include "platform/graph/amplitude_tap.h"
#include "platform/graph/audio_engine.h"
#include "platform/graph/file_player.h"
#include "platform/graph/mixer.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace OVBasePackage {

enum class OVAudioEngineEvent { playbackCompleted, reverbDelayChanged, routeChanged, playbackInterrupted };
// Every event, in declaration order.
inline constexpr std::array<OVAudioEngineEvent, 4> kAllOVAudioEngineEvents{
    OVAudioEngineEvent::playbackCompleted, OVAudioEngineEvent::reverbDelayChanged,
    OVAudioEngineEvent::routeChanged, OVAudioEngineEvent::playbackInterrupted};

// A rendered file: where it lies and the file opened for reading.
struct RenderedFile
{
    QString path;
    std::shared_ptr<platform::graph::AudioFileReader> file;
};

// The base package's file-playback engine: one file through player → preGainBooster → booster →
// outputMixer to the output, the level after the booster, the position kept across pauses, audio-session
// interruptions and route changes, and events to subscribers. The same chain renders offline into a file
// (renderFile). Not the app's listening engine (Aurivander::OVAudioEngine).
//
// Threads: every operation runs on the main thread, the session's notices included. The player's end of
// playback is noticed on the graph's worker thread and handled on the main thread; event delivery is queued.
class OVAudioEngine
{
public:
    struct Parts
    {
        std::shared_ptr<platform::audio::AudioDevice> device;     // null: renders only, nothing is heard
        std::shared_ptr<platform::audio::AudioSession> session;   // null: no session
        std::shared_ptr<platform::graph::AudioFileFactory> files; // what the player reads; null: codecs
        platform::Dispatcher* dispatcher = nullptr;               // null: the main queue
        // What renderFile writes and reopens its file with; null: the codecs at each format's encoding.
        std::shared_ptr<platform::graph::AudioFileFactory> renderFiles = nullptr;
    };

    explicit OVAudioEngine(Parts parts);
    virtual ~OVAudioEngine();
    OVAudioEngine(const OVAudioEngine&) = delete;
    OVAudioEngine& operator=(const OVAudioEngine&) = delete;

    // ---- fields ----
    std::shared_ptr<platform::graph::Fader> preGainBooster;
    std::shared_ptr<platform::graph::Mixer> outputMixer; // made once, kept across set-ups
    std::shared_ptr<platform::graph::Fader> booster;
    std::shared_ptr<platform::graph::AmplitudeTap> audioTracker;
    std::shared_ptr<platform::graph::FilePlayer> player;
    bool isLoaded = false;
    double playbackTime = 0.0; // seconds: where the next play() starts
    std::shared_ptr<platform::graph::AudioEngine> engine;

    // ---- state ----
    double duration() const; // seconds, 0 without a player
    double currentTime() const;
    double sampleRate() const; // the graph layer's setting
    double leftAmplitude() const;
    double rightAmplitude() const;
    int playerStatus() const; // 0 stopped, 1 playing
    bool isBluetooth() const;
    bool headphonesConnected() const;
    static bool isHeadphonePort(const platform::audio::AudioPort& port);

    // ---- offline render ----
    // Plays the loaded file through the chain, faster than real time, into "<fileName>.<ext>" in the private
    // temporary folder, in the configuration's audio format, lowered by the -3 dB choice; returns the file
    // opened for reading, or nothing on failure (no partial file stays). fileName must be one safe file-name
    // component. Blocks until done; afterwards the graph is stopped (reactivate() plays live again).
    virtual std::optional<RenderedFile> renderFile(const OVExportConfiguration& configuration,
                                                   const QString& fileName, double extraDuration);
    // The graph engine's offline render into an open file; false with the reason on failure.
    virtual bool offlineRender(platform::graph::AudioFileWriter& file,
                               const platform::graph::AudioFileFormat& format, int maximumFrameCount,
                               double duration, const std::function<void()>& prerender,
                               const std::function<void(double)>& progress, QString& error);

    // ---- session ----
    virtual void registerNotifications();
    virtual void handleRouteChange(platform::audio::RouteChangeReason reason);
    virtual void handleInterruption(platform::audio::InterruptionType type);
    virtual void setupSession();
    virtual void reactivate();

    // ---- chain and transport ----
    virtual void updateGain(double gain);
    // False when the file cannot be loaded, and before setup() (there is no player to load it into yet).
    virtual bool load(const QUrl& url);
    virtual void setup();
    virtual void tearDown();
    virtual void stopAndRewind();
    virtual void stop();
    virtual void pause();
    virtual void setPlaybackTime(double seconds);
    virtual void play();

    // ---- events ----
    void subscribe(OVAudioEngineEvent event, const QString& subscriberId, std::function<void()> handler);
    void unsubscribe(const QString& subscriberId);
    void notifySubscribers(OVAudioEngineEvent event);
    void callSubscribers(OVAudioEngineEvent event);

private:
    std::shared_ptr<platform::graph::AudioEngine> makeEngine() const;
    void playbackEnded(std::uint64_t serial);
    void post(std::function<void()> fn);

    Parts parts_;
    platform::EventHub<OVAudioEngineEvent> events_;
    // Each play() is one request; an end reported for an older request, or after stop(), changes nothing.
    std::uint64_t playSerial_ = 0;
    bool playing_ = false;             // a request runs that no pause or stop has ended
    std::unique_ptr<QObject> context_; // session connections
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace OVBasePackage
