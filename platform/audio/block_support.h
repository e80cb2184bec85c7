#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

namespace platform::audio {

// The most channels a device back-end opens each way.
inline constexpr int kMaxChannels = 32;

// The monotonic clock the back-ends stamp their callbacks with, in nanoseconds.
inline std::int64_t nowNs() noexcept
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// audio thread, noexcept: limits samples to [-1, 1] before they leave for the server; NaN becomes 0.
inline void clampSamples(float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i) {
        const float s = samples[i];
        samples[i] = std::isnan(s) ? 0.0f : std::clamp(s, -1.0f, 1.0f);
    }
}

} // namespace platform::audio
