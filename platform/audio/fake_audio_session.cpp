/*
 * A test double for the audio session whose state lives in plain fields that the scripting setters
 * change silently. changeRoute, postRouteChange, the interruption calls and a successful
 * setPreferredInput instead queue a signal on the dispatcher. Every overriding setter first passes
 * through begin(), which counts the call and may fail it with a scripted error before any field
 * changes. Queued signals carry a QPointer, so a session destroyed before the dispatcher runs them
 * emits nothing.
 */
#include "platform/audio/fake_audio_session.h"

#include <QPointer>

namespace platform::audio {

FakeAudioSession::FakeAudioSession(Dispatcher& dispatcher, QObject* parent)
    : AudioSession(parent), dispatcher_(&dispatcher)
{
}

std::shared_ptr<FakeAudioSession> FakeAudioSession::withHeadphones(double inputSampleRate)
{
    // Built with the default arguments: the main queue as dispatcher and no QObject parent.
    auto session = std::make_shared<FakeAudioSession>();
    AudioRoute route;
    route.outputs.push_back({PortType::Headphones, QStringLiteral("Headphones"), {}, 2, {}, {}});
    session->setRoute(route);
    session->setInputSampleRate(inputSampleRate);
    return session;
}

void FakeAudioSession::setRoute(const AudioRoute& route)
{
    route_ = route;
}

void FakeAudioSession::changeRoute(const AudioRoute& route, RouteChangeReason reason)
{
    route_ = route;
    postRouteChange(reason);
}

void FakeAudioSession::postRouteChange(RouteChangeReason reason)
{
    // The route is already stored; the notice arrives only when the dispatcher runs, as listeners
    // of the real session would see it.
    dispatcher_->post([self = QPointer<FakeAudioSession>(this), reason] {
        if (self)
            emit self->routeChanged(reason);
    });
}

void FakeAudioSession::setAvailableInputs(std::vector<AudioPort> inputs)
{
    inputs_ = std::move(inputs);
}

void FakeAudioSession::setInputSampleRate(double hz)
{
    inputRate_ = hz;
}

void FakeAudioSession::setOutputSampleRate(double hz)
{
    outputRate_ = hz;
}

void FakeAudioSession::beginInterruption()
{
    dispatcher_->post([self = QPointer<FakeAudioSession>(this)] {
        if (self)
            emit self->interruption(InterruptionType::Began);
    });
}

void FakeAudioSession::endInterruption()
{
    dispatcher_->post([self = QPointer<FakeAudioSession>(this)] {
        if (self)
            emit self->interruption(InterruptionType::Ended);
    });
}

void FakeAudioSession::failNext(Call call, const QString& error)
{
    failOnce_[call] = error;
}

void FakeAudioSession::failAlways(Call call, const QString& error)
{
    // An empty error removes the standing failure, so later calls succeed again unless a one-shot
    // failure is pending.
    if (error.isEmpty())
        failAlways_.erase(call);
    else
        failAlways_[call] = error;
}

int FakeAudioSession::callCount(Call call) const
{
    auto found = calls_.find(call);
    return found == calls_.end() ? 0 : found->second;
}

bool FakeAudioSession::begin(Call call, QString& error)
{
    // Counted before any failure is checked, so failed calls show up in callCount too. A one-shot
    // failure wins over a standing one and is used up: after failNext(SetMode, "a") and
    // failAlways(SetMode, "b"), the first setMode fails with "a" and the later ones with "b".
    ++calls_[call];
    if (auto once = failOnce_.find(call); once != failOnce_.end()) {
        error = once->second;
        failOnce_.erase(once);
        return false;
    }
    if (auto always = failAlways_.find(call); always != failAlways_.end()) {
        error = always->second;
        return false;
    }
    return true;
}

bool FakeAudioSession::setCategory(SessionCategory category, SessionMode mode, unsigned options,
                                   QString& error)
{
    if (!begin(Call::SetCategory, error))
        return false;
    category_ = category;
    mode_ = mode;
    options_ = options;
    return true;
}

bool FakeAudioSession::setMode(SessionMode mode, QString& error)
{
    if (!begin(Call::SetMode, error))
        return false;
    mode_ = mode;
    return true;
}

bool FakeAudioSession::setPreferredSampleRate(double hz, QString& error)
{
    if (!begin(Call::SetPreferredSampleRate, error))
        return false;
    preferredRate_ = hz;
    return true;
}

bool FakeAudioSession::setPreferredIOBufferDuration(double seconds, QString& error)
{
    if (!begin(Call::SetPreferredIOBufferDuration, error))
        return false;
    preferredBuffer_ = seconds;
    return true;
}

bool FakeAudioSession::setActive(bool active, QString& error)
{
    if (!begin(Call::SetActive, error))
        return false;
    active_ = active;
    return true;
}

bool FakeAudioSession::setPreferredInput(const QString& uid, const QString& dataSource, QString& error)
{
    if (!begin(Call::SetPreferredInput, error))
        return false;
    // The first available input whose uid matches is taken. A non-empty dataSource overrides its
    // selectedDataSource. The route's inputs become that single port, and an Override notice is
    // queued.
    for (const AudioPort& port : inputs_) {
        if (port.uid != uid)
            continue;
        AudioPort chosen = port;
        if (!dataSource.isEmpty())
            chosen.selectedDataSource = dataSource;
        preferred_ = chosen;
        route_.inputs = {chosen};
        postRouteChange(RouteChangeReason::Override);
        return true;
    }
    // An unknown uid still counts as a call but changes neither the preferred input nor the route.
    error = QStringLiteral("no such input: %1").arg(uid);
    return false;
}

} // namespace platform::audio
