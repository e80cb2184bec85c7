#pragma once

#include <algorithm>
#include <cmath>

namespace platform {

// value on steps of `step` (0.1 for a label with one decimal, 1 for whole numbers), inside [low, high]: an
// end that is no step gives way to the nearest step inside. A step that is not a positive finite number only
// clamps.
inline double onLabelStep(double value, double step, double low, double high)
{
    const double lo = std::min(low, high), hi = std::max(low, high);
    value = std::clamp(value, lo, hi);
    if (!std::isfinite(step) || step <= 0.0)
        return value;
    // A step under one is taken as its inverse (ten for tenths), so that 0.3 is the double nearest 0.3 and
    // prints as the label does.
    const double perUnit = step < 1.0 ? std::round(1.0 / step) : 0.0;
    const double scale = perUnit > 0.0 ? perUnit : 1.0 / step;
    auto fromCount = [&](double count) { return perUnit > 0.0 ? count / perUnit : count * step; };
    double snapped = fromCount(std::round(value * scale));
    if (snapped > hi)
        snapped = fromCount(std::floor(hi * scale));
    if (snapped < lo)
        snapped = fromCount(std::ceil(lo * scale));
    return std::clamp(snapped, lo, hi); // a range narrower than one step keeps its own end
}

// How many steps of `step` make about a hundredth of [low, high] (at least one): an arrow key's move on a
// slider over a wide range.
inline int stepsInAHundredth(double low, double high, double step)
{
    const double steps = std::abs(high - low) / 100.0 / step;
    return std::isfinite(steps) ? static_cast<int>(std::clamp(std::round(steps), 1.0, 1e6)) : 1;
}

} // namespace platform
