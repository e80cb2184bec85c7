#pragma once

#include <algorithm>
#include <cmath>

namespace platform::audio {

// audio thread, noexcept: limits samples to [-1, 1] before they leave for the server; NaN becomes 0.
inline void clampSamples(float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i) {
        const float s = samples[i];
        samples[i] = std::isnan(s) ? 0.0f : std::clamp(s, -1.0f, 1.0f);
    }
}

} // namespace platform::audio
