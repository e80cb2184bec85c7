/*
 * Block level meters. rmsLevel sums squares in double and returns zero for an empty count;
 * peakLevel returns the largest absolute sample, or zero when empty.
 */
#pragma once

#include <algorithm>
#include <cmath>

namespace platform::dsp {

inline float rmsLevel(const float* x, int numFrames) noexcept
{
    if (numFrames <= 0)
        return 0.0f;
    double sum = 0.0;
    for (int i = 0; i < numFrames; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return static_cast<float>(std::sqrt(sum / numFrames));
}

inline float peakLevel(const float* x, int numFrames) noexcept
{
    float peak = 0.0f;
    for (int i = 0; i < numFrames; ++i)
        peak = std::max(peak, std::abs(x[i]));
    return peak;
}

} // namespace platform::dsp
