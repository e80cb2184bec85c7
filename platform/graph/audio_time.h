#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

namespace platform::graph {

// A moment on an engine's render clock: a sample time (frames since the engine's start) at a sample rate.
// The render clock is the only clock the graph keeps; "now" for a node is its last rendered sample time.
struct AudioTime
{
    std::int64_t sampleTime = 0;
    double sampleRate = 0.0;

    bool isValid() const { return sampleRate > 0.0 && std::isfinite(sampleRate); }
    // This time moved by `seconds`, to the nearest frame.
    AudioTime offset(double seconds) const
    {
        return {sampleTime + static_cast<std::int64_t>(std::llround(seconds * sampleRate)), sampleRate};
    }
    // Seconds from this time to `later` (negative when it lies before); none across different clocks.
    std::optional<double> secondsUntil(const AudioTime& later) const
    {
        if (!isValid() || !later.isValid() || std::abs(later.sampleRate - sampleRate) > 1e-9)
            return std::nullopt;
        return static_cast<double>(later.sampleTime - sampleTime) / sampleRate;
    }
    // This time expressed against an anchor of the same clock: a sample time needs no extrapolation, so it is
    // itself when the clocks agree and none otherwise.
    std::optional<AudioTime> extrapolated(const AudioTime& anchor) const
    {
        if (!isValid() || !anchor.isValid() || std::abs(anchor.sampleRate - sampleRate) > 1e-9)
            return std::nullopt;
        return *this;
    }
};

} // namespace platform::graph
