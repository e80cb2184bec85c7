/*
 * Keeps a start and stop timeline on one node's render clock, for callers on any thread. While
 * started, the position is the time elapsed since baseTime_; while stopped, it rests at idleTime_.
 * Both fields are touched only under mutex_.
 */
#include "engine/node_timing.h"

#include "platform/graph/settings.h"

namespace OVBasePackage {

using platform::graph::AudioTime;

NodeTiming::NodeTiming(const std::shared_ptr<platform::graph::Node>& node) : node_(node) {}

std::optional<AudioTime> NodeTiming::now() const
{
    const auto node = node_.lock();
    // A node that is gone, one that has not rendered yet, or one reporting no positive rate gives
    // no time.
    if (!node || node->lastRenderSampleTime() < 0 || !(node->sampleRate() > 0.0))
        return std::nullopt;
    return AudioTime{node->lastRenderSampleTime(), node->sampleRate()};
}

double NodeTiming::idleTime() const
{
    std::lock_guard lock(mutex_);
    return idleTime_;
}

std::optional<AudioTime> NodeTiming::baseTime() const
{
    std::lock_guard lock(mutex_);
    return baseTime_;
}

bool NodeTiming::isStarted() const
{
    std::lock_guard lock(mutex_);
    return baseTime_.has_value();
}

void NodeTiming::start(std::optional<AudioTime> at)
{
    const auto last = now();
    std::lock_guard lock(mutex_);
    // Already running, or the node has not rendered: nothing changes.
    if (baseTime_ || !last)
        return;
    // Position 0 goes idleTime_ before at, so the timeline resumes where it rested: idle 3 s with
    // at 10 s puts the base at 7 s.
    if (at)
        baseTime_ = at->offset(-idleTime_).extrapolated(*last);
    // With no time, or one that cannot be placed, it starts from position 0, one I/O buffer after
    // the last render.
    if (!baseTime_)
        baseTime_ = last->offset(platform::graph::Settings::ioBufferDuration());
}

void NodeTiming::stopLocked()
{
    if (!baseTime_)
        return;
    // Without a render time, idleTime_ keeps its old value.
    if (const auto t = now())
        if (const auto elapsed = baseTime_->secondsUntil(*t))
            idleTime_ = *elapsed;
    baseTime_.reset();
}

void NodeTiming::stop()
{
    std::lock_guard lock(mutex_);
    stopLocked();
}

void NodeTiming::setPosition(double seconds)
{
    std::lock_guard lock(mutex_);
    stopLocked();
    idleTime_ = seconds;
}

double NodeTiming::position(std::optional<AudioTime> at) const
{
    const auto t = at ? at : now();
    std::lock_guard lock(mutex_);
    if (baseTime_ && t)
        if (const auto elapsed = baseTime_->secondsUntil(*t))
            return *elapsed;
    return idleTime_;
}

std::optional<AudioTime> NodeTiming::audioTime(double position) const
{
    std::lock_guard lock(mutex_);
    if (!baseTime_)
        return std::nullopt;
    return baseTime_->offset(position);
}

} // namespace OVBasePackage
