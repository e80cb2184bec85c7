#pragma once

#include "engine/timing.h"
#include "platform/graph/audio_engine.h"

#include <optional>
#include <vector>

namespace OVBasePackage {

// Starts several timelines together: each is stopped, set to `position` and prepared, then all start at one
// I/O buffer after the engine output's last render (after the engine's clock when the output has not
// rendered). Returns that start time; none when the engine has no clock yet. Same thread as the timelines'.
std::optional<platform::graph::AudioTime> syncStart(const platform::graph::AudioEngine& engine,
                                                    const std::vector<Timing*>& timings, double position);

// Stops `follower`; when `leader` runs, starts it at `at` (or one I/O buffer from the engine's last render)
// at the leader's position of that moment.
void synchronize(const platform::graph::AudioEngine& engine, Timing& follower, const Timing& leader,
                 std::optional<platform::graph::AudioTime> at);

} // namespace OVBasePackage
