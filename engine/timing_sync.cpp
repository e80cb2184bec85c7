/*
 * Starts a group of timelines together on one moment of the audio engine's clock, and aligns a
 * follower timeline with a running leader. Both paths take that moment from nextStartTime, which
 * is one I/O buffer past the output's last render. syncStart stops, positions and prepares every
 * timeline before it reads that moment. synchronize takes a given moment, or that same one.
 */
#include "engine/timing_sync.h"

#include "platform/graph/settings.h"

namespace OVBasePackage {

using platform::graph::AudioTime;

namespace {

// One I/O buffer after the output's last render, or after the engine's clock when the output has none.
std::optional<AudioTime> nextStartTime(const platform::graph::AudioEngine& engine)
{
    const double rate = engine.sampleRate();
    // The negated test also turns away a NaN rate, not only zero and negatives.
    if (!(rate > 0.0))
        return std::nullopt;
    const auto& output = engine.output();
    // A negative last render time means the output has not rendered yet, so the engine's own
    // sample time is used.
    const std::int64_t last =
        output && output->lastRenderSampleTime() >= 0 ? output->lastRenderSampleTime() : engine.sampleTime();
    return AudioTime{last, rate}.offset(platform::graph::Settings::ioBufferDuration());
}

} // namespace

std::optional<AudioTime> syncStart(const platform::graph::AudioEngine& engine,
                                   const std::vector<Timing*>& timings, double position)
{
    for (Timing* timing : timings) {
        timing->stop();
        timing->setPosition(position);
        timing->prepare();
    }
    const auto at = nextStartTime(engine);
    // Without a rate the timelines stay stopped at `position`, already prepared, and nothing
    // starts.
    if (!at)
        return std::nullopt;
    for (Timing* timing : timings)
        timing->start(at);
    return at;
}

void synchronize(const platform::graph::AudioEngine& engine, Timing& follower, const Timing& leader,
                 std::optional<AudioTime> at)
{
    follower.stop();
    // The follower stays stopped while the leader is not running.
    if (!leader.isStarted())
        return;
    const auto when = at ? at : nextStartTime(engine);
    if (!when)
        return;
    // The leader's position at `when`, not now, so both timelines run in step from that moment.
    follower.setPosition(leader.position(when));
    follower.start(when);
}

} // namespace OVBasePackage
