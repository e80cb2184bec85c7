#pragma once

#include "platform/audio/audio_session.h"
#include "platform/core/main_queue.h"

#include <map>
#include <memory>

namespace platform::audio {

// An audio session whose route, inputs, failures and notices are scripted by a test. Notices are queued on
// the dispatcher (the main queue unless a test hands in its own), as the real session delivers them later
// too.
class FakeAudioSession final : public AudioSession
{
    Q_OBJECT

public:
    enum class Call {
        SetCategory,
        SetMode,
        SetPreferredSampleRate,
        SetPreferredIOBufferDuration,
        SetActive,
        SetPreferredInput,
    };

    explicit FakeAudioSession(Dispatcher& dispatcher = MainQueue::instance(), QObject* parent = nullptr);
    // A session routed to a pair of headphones with its input at inputSampleRate: what a run of the listening
    // engine over the offline device needs (the engine listens only with headphones).
    static std::shared_ptr<FakeAudioSession> withHeadphones(double inputSampleRate);

    // ---- scripting (main thread) ----
    void setRoute(const AudioRoute& route);                              // silently
    void changeRoute(const AudioRoute& route, RouteChangeReason reason); // and queue a notice
    void postRouteChange(RouteChangeReason reason);                      // a notice without a new route
    void setAvailableInputs(std::vector<AudioPort> inputs);
    void setInputSampleRate(double hz);
    void setOutputSampleRate(double hz);
    void beginInterruption();
    void endInterruption();
    // The next call of this kind fails with this error (once), leaving the settings as they were.
    void failNext(Call call, const QString& error);
    // Every call of this kind fails from now on; an empty error ends that.
    void failAlways(Call call, const QString& error);
    int callCount(Call call) const;

    // ---- AudioSession ----
    bool setCategory(SessionCategory category, SessionMode mode, unsigned options, QString& error) override;
    bool setMode(SessionMode mode, QString& error) override;
    bool setPreferredSampleRate(double hz, QString& error) override;
    bool setPreferredIOBufferDuration(double seconds, QString& error) override;
    bool setActive(bool active, QString& error) override;
    SessionCategory category() const override { return category_; }
    SessionMode mode() const override { return mode_; }
    unsigned categoryOptions() const override { return options_; }
    double preferredSampleRate() const override { return preferredRate_; }
    double preferredIOBufferDuration() const override { return preferredBuffer_; }
    bool isActive() const override { return active_; }
    double inputSampleRate() const override { return inputRate_; }
    double outputSampleRate() const override { return outputRate_; }
    AudioRoute currentRoute() const override { return route_; }
    std::vector<AudioPort> availableInputs() const override { return inputs_; }
    std::optional<AudioPort> preferredInput() const override { return preferred_; }
    bool setPreferredInput(const QString& uid, const QString& dataSource, QString& error) override;

private:
    bool begin(Call call, QString& error);

    Dispatcher* dispatcher_;
    SessionCategory category_ = SessionCategory::Playback;
    SessionMode mode_ = SessionMode::Default;
    unsigned options_ = 0;
    double preferredRate_ = 0.0;
    double preferredBuffer_ = 0.0;
    bool active_ = false;
    double inputRate_ = 48000.0;
    double outputRate_ = 48000.0;
    AudioRoute route_;
    std::vector<AudioPort> inputs_;
    std::optional<AudioPort> preferred_;
    std::map<Call, QString> failOnce_;
    std::map<Call, QString> failAlways_;
    std::map<Call, int> calls_;
};

} // namespace platform::audio
