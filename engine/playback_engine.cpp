/*
 * Drives one loaded file through a chain of player, two faders and a mixer into a graph engine,
 * keeps the playback position across pause and play, and renders the same chain offline into a
 * file. setup() builds the chain once and must come before load(); tearDown() undoes it and
 * replaces the engine. Each play() takes a new serial, so an end reported for an older request, or
 * after a stop, is dropped. The audio session's interruption and route-change signals restart the
 * engine and become queued subscriber events.
 */
#include "engine/playback_engine.h"

#include "platform/audio/codec_file_factory.h"
#include "platform/audio/device_host.h"
#include "platform/core/app_paths.h"
#include "platform/core/console.h"
#include "platform/core/safe_file_name.h"
#include "platform/graph/settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <thread>

namespace OVBasePackage {

using platform::Console;
using platform::formatNumber;
using platform::graph::Settings;
namespace audio = platform::audio;
namespace graph = platform::graph;

namespace {

// Playback: mix with others, Bluetooth and Bluetooth A2DP (option bits 37).
constexpr unsigned kCategoryOptions =
    audio::MixWithOthers | audio::AllowBluetooth | audio::AllowBluetoothA2DP;
// The -3 dB export choice lowers the level by this factor (not the 0.708 of an exact -3 dB).
constexpr float kDuckFactor = 0.81f;
// Passed to renderToFile as maximumFrameCount for each offline render.
constexpr int kRenderBlockFrames = 4096;
// How long pause() waits for the audio thread to take its stop (a block or two of a running device).
constexpr auto kStopTakenLimit = std::chrono::milliseconds(50);
// AAC at the encoder's high quality: 256 kbit/s for stereo.
constexpr int kM4aBitRate = 256000;

// Used only for the flags in the route-change log line.
QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// What the render writes for each audio format.
struct RenderFormat
{
    QString extension;
    QString description;
    // Only read as the codec factory's wavEncoding option in renderFile.
    audio::SampleEncoding encoding = audio::SampleEncoding::Float32;
};

// Chooses the extension, a log description and the WAV sample encoding for the requested audio
// format. The sample rate only fills the description text.
RenderFormat renderFormatFor(OVExportAudioFormat format, double sampleRate)
{
    const QString rate = formatNumber(sampleRate);
    switch (format) {
    case OVExportAudioFormat::wav:
        // Asked for as 16-bit float, which no WAV reader plays: 16-bit integer PCM is what is meant.
        return {QStringLiteral("wav"),
                QStringLiteral("[format: linear PCM, bits: 16, float: false, channels: 2, sample rate: %1]")
                    .arg(rate),
                audio::SampleEncoding::Pcm16};
    case OVExportAudioFormat::m4a:
        return {QStringLiteral("m4a"),
                QStringLiteral("[format: AAC, channels: 2, quality: high, bit rate: %1, sample rate: %2]")
                    .arg(kM4aBitRate)
                    .arg(rate),
                audio::SampleEncoding::Float32};
    // MP3 leaves the switch and reaches the float WAV fallback below, as would any value not
    // matched above.
    case OVExportAudioFormat::mp3:
        break;
    }
    // No MP3 encoder: an MP3 request gets a float WAV file.
    return {
        QStringLiteral("wav"),
        QStringLiteral("[format: linear PCM, bits: 32, float: true, channels: 2, sample rate: %1]").arg(rate),
        audio::SampleEncoding::Float32};
}

// Puts the pre-gain fader's gains back when the render ends, however it ends.
class GainRestore
{
public:
    // Holds the fader and the gains read before ducking. A null fader makes the destructor do
    // nothing, which is how renderFile skips the restore when no duck was asked for.
    GainRestore(std::shared_ptr<graph::Fader> fader, float left, float right)
        : fader_(std::move(fader)), left_(left), right_(right)
    {
    }
    ~GainRestore()
    {
        if (fader_) {
            fader_->setLeftGain(left_);
            fader_->setRightGain(right_);
        }
    }
    // Not copyable, so the gains are written back exactly once.
    GainRestore(const GainRestore&) = delete;
    GainRestore& operator=(const GainRestore&) = delete;

private:
    std::shared_ptr<graph::Fader> fader_;
    float left_, right_;
};

// The render's output while it is written: a fresh file of our own in the private folder (created
// exclusively, so no link planted there is followed), removed unless it is kept.
class PartialFile
{
public:
    // QTemporaryFile replaces the XXXXXX with a unique suffix. If opening fails, path_ stays
    // empty, and renderFile treats that as failure.
    explicit PartialFile(const QString& folder, const QString& extension)
        : file_(folder + QStringLiteral("/.render-XXXXXX.") + extension)
    {
        // Auto-removal is off so that closing the QTemporaryFile does not delete the file; removal
        // is left to this class's destructor.
        file_.setAutoRemove(false);
        if (file_.open()) {
            path_ = file_.fileName();
            // Closed at once: only the name is needed, because the writer opens the path itself.
            file_.close();
        }
    }
    // Deletes the file unless keepAs has cleared path_.
    ~PartialFile()
    {
        if (!path_.isEmpty())
            QFile::remove(path_);
    }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    const QString& path() const { return path_; }
    // Moves the file to `target`; a link standing there is replaced, not followed.
    bool keepAs(const QString& target)
    {
        // On failure path_ is kept, so the destructor still removes the partial file.
        if (std::rename(QFile::encodeName(path_).constData(), QFile::encodeName(target).constData()) != 0)
            return false;
        path_.clear();
        return true;
    }

private:
    QTemporaryFile file_;
    QString path_;
};

} // namespace

// The event hub binds to the given dispatcher or the main queue before parts_.dispatcher is filled
// in below, so both end up on the same queue.
OVAudioEngine::OVAudioEngine(Parts parts)
    : parts_(std::move(parts)),
      events_(parts_.dispatcher ? *parts_.dispatcher : platform::MainQueue::instance()),
      context_(std::make_unique<QObject>())
{
    // Fills in defaults so later code can use files and dispatcher without null checks.
    if (!parts_.files)
        parts_.files = std::make_shared<audio::CodecFileFactory>();
    if (!parts_.dispatcher)
        parts_.dispatcher = &platform::MainQueue::instance();
    // The mixer is made once here and survives tearDown, which only detaches the booster from it.
    outputMixer = std::make_shared<graph::Mixer>();
    engine = makeEngine();
    registerNotifications();
}

// Resetting context_ first cuts the session connections, so no interruption or route handler runs
// during destruction; then the tap and the engine stop.
OVAudioEngine::~OVAudioEngine()
{
    context_.reset(); // no more session notices
    if (audioTracker)
        audioTracker->stop();
    if (engine)
        engine->stop();
}

std::shared_ptr<graph::AudioEngine> OVAudioEngine::makeEngine() const
{
    // With no device the engine gets no host, so it can only render offline.
    if (!parts_.device)
        return graph::AudioEngine::make();
    return graph::AudioEngine::make(std::make_shared<audio::DeviceHost>(parts_.device));
}

// Queues fn on the dispatcher through postWhileAlive, tied to alive_, which lives and dies with
// this object.
void OVAudioEngine::post(std::function<void()> fn)
{
    platform::postWhileAlive(*parts_.dispatcher, alive_, std::move(fn));
}

// ---------------------------------------------------------------------------------------------------------
// State

double OVAudioEngine::duration() const
{
    return player ? player->duration() : 0.0;
}

double OVAudioEngine::currentTime() const
{
    // While the player is playing, its clock is live. Otherwise the kept position is returned,
    // which pause() sets to where playback halted and stop() resets to 0.
    if (player && player->status() == graph::FilePlayer::Status::Playing)
        return player->currentTime();
    return playbackTime;
}

double OVAudioEngine::sampleRate() const
{
    return Settings::sampleRate();
}

double OVAudioEngine::leftAmplitude() const
{
    return audioTracker ? static_cast<double>(audioTracker->leftAmplitude()) : 0.0;
}

double OVAudioEngine::rightAmplitude() const
{
    return audioTracker ? static_cast<double>(audioTracker->rightAmplitude()) : 0.0;
}

int OVAudioEngine::playerStatus() const
{
    // The player's status enum as an int; 0 without a player.
    return player ? static_cast<int>(player->status()) : 0;
}

bool OVAudioEngine::isBluetooth() const
{
    return parts_.session && audio::isBluetoothConnected(parts_.session->currentRoute());
}

bool OVAudioEngine::headphonesConnected() const
{
    return parts_.session && audio::headphonesConnected(parts_.session->currentRoute());
}

bool OVAudioEngine::isHeadphonePort(const audio::AudioPort& port)
{
    return audio::isHeadphonePort(port);
}

// ---------------------------------------------------------------------------------------------------------
// Chain

void OVAudioEngine::setup()
{
    // The isLoaded guard keeps a second setup() from adding a second booster to the kept mixer.
    if (isLoaded)
        return;
    isLoaded = true;
    Console::print(QStringLiteral("Constructing Player"));
    setupSession();

    if (player)
        player->stop();
    // Each setup makes a fresh player on the shared file factory; any previous player is stopped
    // first.
    player = std::make_shared<graph::FilePlayer>(parts_.files);
    playing_ = false;
    Console::log(QStringLiteral("Original sample rate: ") + formatNumber(Settings::sampleRate()));
    Console::log(QStringLiteral("Original Audio duration: ") + formatNumber(player->duration()));

    // Chain order: player into preGainBooster (the fader renderFile ducks), into booster (the one
    // updateGain sets), into the mixer that is the engine's output.
    preGainBooster = std::make_shared<graph::Fader>(player, 1.0f);
    preGainBooster->setGain(1.0f);
    booster = std::make_shared<graph::Fader>(preGainBooster, 1.0f);
    outputMixer->addInput(booster);
    engine->setOutput(outputMixer);

    // The tap measures the booster's output in centre, RMS mode. Its callback does nothing,
    // because levels are polled through leftAmplitude() and rightAmplitude().
    audioTracker =
        std::make_shared<graph::AmplitudeTap>(booster, 1024, graph::AmplitudeTap::StereoMode::Center,
                                              graph::AmplitudeTap::AnalysisMode::Rms, [](float) {});
    audioTracker->start();

    // Without a device the chain still renders offline; nothing is heard until a start succeeds.
    std::string error;
    if (!engine->start(error))
        Console::print(
            {QStringLiteral("Could not start the playback engine:"), QString::fromStdString(error)});
}

// Undoes setup. It bumps playSerial_ so a pending end is ignored, detaches the booster from the
// kept mixer, and replaces the engine with a fresh one for the next setup(). The faders and the
// player stay until setup() replaces them.
void OVAudioEngine::tearDown()
{
    if (!isLoaded)
        return;
    isLoaded = false;
    Console::print(QStringLiteral("Destructing existing setup"));
    if (player)
        player->stop();
    ++playSerial_;
    playing_ = false;
    if (audioTracker)
        audioTracker->stop();
    if (booster)
        outputMixer->removeInput(booster);
    engine->stop();
    engine->reset();
    engine = makeEngine();
    playbackTime = 0.0;
}

void OVAudioEngine::updateGain(double gain)
{
    Console::print(QStringLiteral("OVAudioEngine - update gain: ") + formatNumber(gain));
    if (booster)
        booster->setGain(static_cast<float>(gain));
}

bool OVAudioEngine::load(const QUrl& url)
{
    const QString path = url.toLocalFile();
    std::string error;
    // Opens the file once just to read its sample rate, so the graph's global setting matches
    // before the player loads. If this probe fails, the setting is left alone and the player's own
    // load reports the error.
    if (auto probe = parts_.files->openReader(path.toStdString(), error)) {
        const double rate = probe->format().sampleRate;
        Console::log(QString::asprintf("Sample Rate Found: %f", rate));
        // Any difference counts; for example, a 48000 Hz file after a 44100 Hz setting updates the
        // setting.
        if (std::abs(Settings::sampleRate() - rate) > 0.0) {
            Console::log(QString::asprintf("Updating sample rate to new value: %f", rate));
            Settings::setSampleRate(rate);
        }
    }
    playbackTime = 0.0;
    // Stopping before the load also makes any pending end for the old file stale.
    stop();
    Console::print(QStringLiteral("Loading new player now"));
    if (!player) {
        Console::print(
            QStringLiteral("Failed to load player: the player is not set up yet (call setup() first)"));
        return false;
    }
    if (!player->load(path.toStdString(), error)) {
        Console::print(QStringLiteral("Failed to load player: ") + QString::fromStdString(error));
        return false;
    }
    Console::print({QStringLiteral("Player loaded"), formatNumber(duration())});
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Transport

void OVAudioEngine::stop()
{
    // Resets the position to 0, unlike pause(), which keeps it.
    playbackTime = 0.0;
    ++playSerial_; // an end noticed after this is not reported
    playing_ = false;
    if (player)
        player->stop();
}

void OVAudioEngine::stopAndRewind()
{
    playbackTime = 0.0;
    ++playSerial_;
    playing_ = false;
    if (player) {
        player->stop();
        // Also moves the player's edit start back to 0. renderFile relies on this before and after
        // rendering.
        player->setEditStartTime(0.0);
    }
}

void OVAudioEngine::pause()
{
    if (!player) {
        playbackTime = 0.0;
        return;
    }
    // playing_ decides here, not the player's status. A file that has run out reads as stopped
    // while playing_ is still true until playbackEnded runs, so a pause in that gap records the
    // duration.
    if (!playing_)
        return; // paused or stopped already: the position stays
    const bool stillPlaying = player->status() == graph::FilePlayer::Status::Playing;
    // A request that has just run out ended at the end, whatever the stopped player reports.
    double time = stillPlaying ? player->currentTime() : duration();
    // The serial returned by stop() is what stoppedTime() matches when reporting where the audio
    // thread actually halted.
    const std::uint64_t stopSerial = player->stop();
    if (stillPlaying) {
        // The audio thread takes the stop at its next block and may play one more before it: where it really
        // stopped is where play() goes on, so no frame is heard twice. A device that renders nothing now
        // leaves the position read above, which is then exact.
        const auto deadline = std::chrono::steady_clock::now() + kStopTakenLimit;
        std::optional<double> stopped;
        // Polls every 200 µs up to kStopTakenLimit. For example, if the device renders nothing, no
        // time is reported, and after 50 ms the position read earlier is kept.
        while (!(stopped = player->stoppedTime(stopSerial)) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (stopped)
            time = *stopped;
    }
    playing_ = false;
    playbackTime = time;
}

void OVAudioEngine::setPlaybackTime(double seconds)
{
    Console::print(QStringLiteral("playback time updated: ") + formatNumber(seconds));
    playbackTime = seconds;
}

void OVAudioEngine::play()
{
    if (!player)
        return;
    // At or past the end (or not a time at all) starts again from the beginning.
    if (!std::isfinite(playbackTime) || playbackTime < 0.0 || playbackTime >= duration())
        playbackTime = 0.0;
    // This serial marks the request; the end callback carries it so playbackEnded can tell it from
    // older ones.
    const std::uint64_t serial = ++playSerial_;
    playing_ = true;
    // Noticed on the graph's worker thread; handled on the main thread, and not at all once the engine is
    // gone.
    player->play(playbackTime, -1.0,
                 [dispatcher = parts_.dispatcher, alive = std::weak_ptr<int>(alive_), this, serial] {
                     platform::postWhileAlive(*dispatcher, alive, [this, serial] { playbackEnded(serial); });
                 });
}

void OVAudioEngine::playbackEnded(std::uint64_t serial)
{
    // Only the latest request, played to its end: a stop or a newer play() since makes this stale.
    if (serial != playSerial_)
        return;
    // The position returns to 0 so the next play() starts over; playbackCompleted is then queued
    // through the hub.
    playing_ = false;
    playbackTime = 0.0;
    notifySubscribers(OVAudioEngineEvent::playbackCompleted);
}

// ---------------------------------------------------------------------------------------------------------
// Offline render

bool OVAudioEngine::offlineRender(graph::AudioFileWriter& file, const graph::AudioFileFormat& format,
                                  int maximumFrameCount, double duration,
                                  const std::function<void()>& prerender,
                                  const std::function<void(double)>& progress, QString& error)
{
    std::string reason;
    // Wraps the engine's render so a subclass can replace this step; on failure the engine's
    // reason string becomes error.
    if (engine->renderToFile(file, format, maximumFrameCount, duration, prerender, progress, reason))
        return true;
    error = QString::fromStdString(reason);
    return false;
}

std::optional<RenderedFile> OVAudioEngine::renderFile(const OVExportConfiguration& configuration,
                                                      const QString& fileName, double extraDuration)
{
    Console::print(QStringLiteral("Start generating output"));
    // Stops before the fader's gains are read and ducked; the ducked gains then hold for the whole
    // render.
    stop();
    const float left = preGainBooster ? preGainBooster->leftGain() : 1.0f;
    const float right = preGainBooster ? preGainBooster->rightGain() : 1.0f;
    // Whatever happens below, the fader gets its gains back.
    const GainRestore restore(configuration.duck3DB ? preGainBooster : nullptr, left, right);
    if (configuration.duck3DB && preGainBooster) {
        preGainBooster->setLeftGain(left * kDuckFactor);
        preGainBooster->setRightGain(right * kDuckFactor);
    }
    // Puts the player's edit start at 0, so the render begins at the start of the file.
    stopAndRewind();

    const double rate = Settings::sampleRate();
    const RenderFormat format = renderFormatFor(configuration.audioFormat, rate);
    const QString name = fileName + QLatin1Char('.') + format.extension;
    // Both the bare name and the name with its extension must pass. For example, "mix" becomes
    // "mix.m4a", while "a/b" is refused before any file is made.
    if (!platform::SafeFileName::isSafeComponent(fileName) ||
        !platform::SafeFileName::isSafeComponent(name)) {
        Console::print(
            QStringLiteral("Cannot render to \"%1\": the name must be one file name, without \"/\"")
                .arg(fileName));
        return std::nullopt;
    }
    // No folder means nothing has been created yet; restore still returns the gains.
    const std::optional<QString> privateFolder = platform::AppPaths::temporary();
    if (!privateFolder) {
        Console::print(QStringLiteral("Cannot render to \"%1\": the private temporary folder was refused").arg(name));
        return std::nullopt;
    }
    const QString folder = *privateFolder;
    const QString target = folder + QLatin1Char('/') + name;
    Console::print(QStringLiteral("Settings for the generated audio file: ") + format.description);

    // The render writes to this partial file, not to the target, so a failed render leaves nothing
    // at the final name, and every early return deletes the partial file.
    PartialFile partial(folder, format.extension);
    if (partial.path().isEmpty())
        return std::nullopt;
    audio::CodecFileFactory::Options options;
    options.wavEncoding = format.encoding;
    options.m4aBitRate = kM4aBitRate;
    // An injected renderFiles factory wins. Otherwise codecs are built with the format's WAV
    // encoding and the AAC bit rate. The same factory reopens the result below.
    const std::shared_ptr<graph::AudioFileFactory> files =
        parts_.renderFiles ? parts_.renderFiles : std::make_shared<audio::CodecFileFactory>(options);
    // Two channels at the graph's current sample rate, as the descriptions above state.
    const graph::AudioFileFormat fileFormat{rate, 2};
    std::string reason;
    auto writer = files->createWriter(partial.path().toStdString(), fileFormat, reason);
    if (!writer)
        return std::nullopt;
    Console::log(QStringLiteral("Start render for file: ") + formatNumber(0.0));

    // The render runs for the loaded file's length plus the caller's extra; for example, a 30 s
    // file with extraDuration 2 renders 32 s.
    const double renderDuration = duration() + extraDuration;
    QString error;
    // The prerender step calls play(), which starts the player from the position stopAndRewind()
    // set to 0. The progress callback only logs.
    const bool rendered = offlineRender(
        *writer, fileFormat, kRenderBlockFrames, renderDuration, [this] { play(); },
        [](double fraction) { Console::print(QStringLiteral("Render progress: ") + formatNumber(fraction)); },
        error);
    if (!rendered) {
        Console::print({QStringLiteral("Render failed:"), error});
        stopAndRewind();
        return std::nullopt;
    }
    Console::log(QStringLiteral("Render complete"));
    // The writer is closed and released before the rename, so the file is complete when it takes
    // the final name. A failed close or rename returns nothing, and partial removes the file.
    const bool closed = writer->close();
    writer.reset();
    stopAndRewind();
    // The engine is left stopped; playing live again needs reactivate().
    engine->stop();
    if (!closed || !partial.keepAs(target))
        return std::nullopt;

    // The result is reopened from its final path with the same factory and handed back together
    // with that path.
    auto reader = files->openReader(target.toStdString(), reason);
    if (!reader)
        return std::nullopt;
    return RenderedFile{target, std::move(reader)};
}

// ---------------------------------------------------------------------------------------------------------
// Session

void OVAudioEngine::setupSession()
{
    auto& session = parts_.session;
    QString error;
    if (session)
        session->setCategory(audio::SessionCategory::Playback, audio::SessionMode::Default, kCategoryOptions,
                             error); // refused: the session keeps what it had
    // A missing session is logged like a failed activation; setup carries on either way.
    if (!session || !session->setActive(true, error))
        Console::print(QStringLiteral("setting category or active state failed"));
    Console::print(QStringLiteral("Sesions set to include bluetooth"));
}

// Reapplies the session, then restarts the engine and ignores a start failure. Route changes and
// interruption ends come here, and so does playing live again after renderFile.
void OVAudioEngine::reactivate()
{
    Console::print(QStringLiteral("Reactivating engine"));
    setupSession();
    std::string ignored;
    engine->start(ignored);
}

// Both connections use context_ as the receiver, so resetting context_ in the destructor cuts
// them. With no session, nothing is connected.
void OVAudioEngine::registerNotifications()
{
    if (!parts_.session)
        return;
    QObject::connect(parts_.session.get(), &audio::AudioSession::interruption, context_.get(),
                     [this](audio::InterruptionType type) { handleInterruption(type); });
    QObject::connect(parts_.session.get(), &audio::AudioSession::routeChanged, context_.get(),
                     [this](audio::RouteChangeReason reason) { handleRouteChange(reason); });
}

void OVAudioEngine::handleRouteChange(audio::RouteChangeReason reason)
{
    engine->inputsChanged(); // before the restart below asks whether there is an input
    const auto value = static_cast<unsigned>(reason);
    // For example, a reason of 3 or more is only logged, and so is any change while no chain is
    // set up.
    const bool deviceChange = value < 3; // unknown, new device available, old device unavailable
    Console::print({QStringLiteral("Audio route changed:"), QString::number(value), boolText(deviceChange),
                    boolText(isLoaded)});
    if (!deviceChange || !isLoaded)
        return;
    // Stopping resets the position to 0; the engine then restarts on the new route, and
    // subscribers are told routeChanged.
    stop();
    reactivate();
    Console::print(QStringLiteral("Notify subscribers and restart engine"));
    notifySubscribers(OVAudioEngineEvent::routeChanged);
}

void OVAudioEngine::handleInterruption(audio::InterruptionType type)
{
    switch (type) {
    case audio::InterruptionType::Began:
        Console::print(QStringLiteral("Handling interrupt began"));
        // Stops only if the player is not already stopped; subscribers are told in either case.
        if (player && player->status() != graph::FilePlayer::Status::Stopped)
            stop();
        notifySubscribers(OVAudioEngineEvent::playbackInterrupted);
        break;
    case audio::InterruptionType::Ended:
        // The restart is queued rather than run inside the notice, and dropped if the engine is
        // gone by then.
        post([this] { reactivate(); });
        break;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Events

void OVAudioEngine::subscribe(OVAudioEngineEvent event, const QString& subscriberId,
                              std::function<void()> handler)
{
    // Handlers are kept by the hub bound to the dispatcher in the constructor.
    events_.subscribe(event, subscriberId, std::move(handler));
}

void OVAudioEngine::unsubscribe(const QString& subscriberId)
{
    events_.unsubscribe(subscriberId);
}

void OVAudioEngine::notifySubscribers(OVAudioEngineEvent event)
{
    // Every internal notice in this file goes through publish; the class comment says event
    // delivery is queued.
    events_.publish(event);
}

void OVAudioEngine::callSubscribers(OVAudioEngineEvent event)
{
    // Goes through the hub's deliver rather than publish; nothing in this file calls it.
    events_.deliver(event);
}

} // namespace OVBasePackage
