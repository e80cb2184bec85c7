#pragma once

#include "platform/audio/audio_session.h"

#include <QTimer>

#include <memory>

namespace platform::audio {

// The audio session over a PulseAudio server (or PipeWire's pulse server). It watches the server's sinks,
// sources and defaults from libpulse's own thread, merges each burst of server events into one refresh on the
// main thread (mergeMs later), and emits routeChanged() only when the route, the available inputs or their
// rates changed. The server going away empties the route (a notice); it is looked for again every
// reconnectMs, and its return is a notice too. Interruptions are the streams' business: the server asks a
// stream to pause, and the device tells it (DeviceNotice::InterruptionBegan).
//
// FirstLook::Wait takes the server's first answer in the constructor (up to kPulseAnswerSeconds, and as long
// again for each listing of a server that stops answering); FirstLook::Later returns at once and takes it on
// a thread of its own, for a caller that must not wait (the window): afterFirstLook() says when it is known.
class PulseSession final : public AudioSession
{
    Q_OBJECT

public:
    enum class FirstLook { Wait, Later };

    explicit PulseSession(QObject* parent = nullptr, int mergeMs = 50, int reconnectMs = 250,
                          FirstLook first = FirstLook::Wait);
    ~PulseSession() override;

    // main thread: done() on the main thread once the first look at the server has ended (the route as it
    // answered, or none when it did not answer in time); at once when it has already.
    void afterFirstLook(std::function<void()> done);

    // main thread: whether the server is reachable now
    bool isConnected() const;

    bool setCategory(SessionCategory category, SessionMode mode, unsigned options, QString& error) override;
    bool setMode(SessionMode mode, QString& error) override;
    bool setPreferredSampleRate(double hz, QString& error) override;
    bool setPreferredIOBufferDuration(double seconds, QString& error) override;
    bool setActive(bool active, QString& error) override;
    SessionCategory category() const override;
    SessionMode mode() const override;
    unsigned categoryOptions() const override;
    double preferredSampleRate() const override;
    double preferredIOBufferDuration() const override;
    bool isActive() const override;
    double inputSampleRate() const override;
    double outputSampleRate() const override;
    AudioRoute currentRoute() const override;
    std::vector<AudioPort> availableInputs() const override;
    std::optional<AudioPort> preferredInput() const override;
    bool setPreferredInput(const QString& uid, const QString& dataSource, QString& error) override;
    bool preferredInputCall(const QString& uid, const QString& dataSource,
                            std::function<bool(QString& error)>& call, QString& error) override;
    void preferredInputTaken(const QString& uid) override;

    struct Impl;

private:
    friend struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform::audio
