/*
 * Maps slider positions to booster gains in two straight pieces, snaps gains to the numbers a
 * thumb can show, and steps between those numbers. With a maximum of 100, unity is at 20 and each
 * position above it adds 2.4875.
 */
#include "screens/gain_model.h"

#include <algorithm>
#include <cmath>

namespace Aurivander::GainModel {

namespace {
double unityPosition(double maximum)
{
    // A maximum of 100 gives 20 and a maximum of 7 gives 1; below 5 this is 0, and gain() would
    // divide by it.
    return std::floor(maximum / 5.0);
}
double slope(double maximum)
{
    // For a maximum of 100: (200 - 1) / (100 - 20) = 2.4875, so position 100 gives 200.
    return (kMaximumGain - 1.0) / (maximum - unityPosition(maximum));
}
// Key steps are numbered: 0..10 are 0.0x..1.0x, 10 + k is (1 + k)x.
constexpr int kTenthSteps = 10;
constexpr int kLastStep = kTenthSteps + static_cast<int>(kMaximumGain) - 1;
} // namespace

double gain(double position, double maximum)
{
    const double n = unityPosition(maximum);
    if (position < n)
        return position / n;
    return slope(maximum) * (position - n) + 1.0;
}

double position(double gain, double maximum)
{
    const double n = unityPosition(maximum);
    if (gain <= 1.0)
        return gain * n;
    return n + (gain - 1.0) / slope(maximum);
}

double snappedGain(double gain)
{
    if (std::isnan(gain))
        return kDefaultGain;
    const double clamped = std::clamp(gain, 0.0, kMaximumGain);
    // Below 1 the thumb shows tenths: 0.96 shows "1.0x" and is 1.
    const double tenths = std::round(clamped * kTenthSteps) / kTenthSteps;
    // 0.94 gives 0.9; 1.4 rounds to tenths as 1.4, which is not below 1, so it becomes 1.
    return tenths < 1.0 ? tenths : std::round(clamped);
}

std::optional<double> acceptedGain(double gain)
{
    if (!std::isfinite(gain) || gain < 0.0 || gain > kMaximumGain)
        return std::nullopt;
    return snappedGain(gain);
}

double sanitizedGain(double stored)
{
    return acceptedGain(stored).value_or(kDefaultGain);
}

double snappedPosition(double position, double maximum)
{
    return GainModel::position(snappedGain(gain(position, maximum)), maximum);
}

double steppedGain(double gain, int steps)
{
    const double shown = snappedGain(gain);
    // Step index: 0.5 is step 5, 1 is step 10 and 13 is step 22. From 0.9, two steps up gives step
    // 11, which is 2.
    const long from = shown < 1.0 ? std::lround(shown * kTenthSteps) : std::lround(shown) + kTenthSteps - 1;
    const long to = std::clamp(from + steps, 0L, static_cast<long>(kLastStep));
    if (to <= kTenthSteps)
        return static_cast<double>(to) / kTenthSteps;
    return static_cast<double>(to - kTenthSteps + 1);
}

QString gainText(double gain)
{
    // floor(gain) is used so that gains below 1, including 0.96, get one decimal and "1.0x".
    const int decimals = std::floor(gain) < 1.0 ? 1 : 0;
    return QString::number(gain, 'f', decimals) + QLatin1Char('x');
}

QString caption(const QString& side, double gain)
{
    return side + QStringLiteral(": ") + gainText(gain);
}

} // namespace Aurivander::GainModel
