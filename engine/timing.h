#pragma once

#include "platform/graph/audio_time.h"

#include <optional>

namespace OVBasePackage {

// A timeline that runs against a render clock: positions in seconds, mapped to and from audio times while it
// runs. Stopped, it rests at one position.
class Timing
{
public:
    virtual ~Timing() = default;
    virtual bool isStarted() const = 0;
    bool isNotStarted() const { return !isStarted(); }
    // Starts running; with a time, the current position falls on that time.
    virtual void start(std::optional<platform::graph::AudioTime> at) = 0;
    virtual void stop() = 0;
    virtual void setPosition(double seconds) = 0;
    // The position at an audio time (now when none is given).
    virtual double position(std::optional<platform::graph::AudioTime> at) const = 0;
    // The audio time of a position; none while stopped.
    virtual std::optional<platform::graph::AudioTime> audioTime(double position) const = 0;
    // Readies a timeline before a synchronised start; most need nothing.
    virtual void prepare() {}
};

} // namespace OVBasePackage
