#pragma once

#include <algorithm>
#include <cmath>
#include <functional>

namespace platform::dsp {

// Clamps a parameter into [lo, hi]; a NaN or infinite request falls back to `fallback`, so no caller can
// push a non-finite value into a kernel.
inline double clampParam(double value, double lo, double hi, double fallback) noexcept
{
    if (!std::isfinite(value))
        return fallback;
    return std::clamp(value, lo, hi);
}

// The cut-off range every filter and reverb obeys: inside (10 Hz, 0.45 x rate).
inline double clampCutoffHz(double freqHz, double sampleRate) noexcept
{
    return clampParam(freqHz, 10.0, 0.45 * sampleRate, 1000.0);
}

// Exact comparison, on purpose: for "has this parameter changed" and "is this gain settled at 1". The one way
// the code compares floating-point values exactly (-Wfloat-equal flags `==`).
inline bool exactlyEqual(double a, double b) noexcept
{
    return std::equal_to<double>()(a, b);
}

constexpr double kMinQ = 0.01;
constexpr double kPi = 3.14159265358979323846;

} // namespace platform::dsp
