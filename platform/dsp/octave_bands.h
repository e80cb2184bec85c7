#pragma once

#include <algorithm>
#include <array>
#include <cmath>

namespace platform::dsp {

// Ten octave bands from 31.25 Hz to 16 kHz, in which pink noise has equal power: the yardstick for the
// level a reverb adds. A feedback loop whose gain per pass is g(w) adds g^2 / (1 - g^2) of the input's power
// (the sum over all passes); its mean over the bands is the reverb's power gain for pink noise, up to a
// constant each kernel measures once.
class OctaveBands
{
public:
    static constexpr int kCount = 10;

    // main thread: band centres above 0.45 x rate are moved down to it
    void prepare(double sampleRate) noexcept
    {
        for (int k = 0; k < kCount; ++k) {
            const double hz = std::min(31.25 * std::pow(2.0, k), 0.45 * sampleRate);
            cosW_[static_cast<std::size_t>(k)] = std::cos(2.0 * 3.14159265358979323846 * hz / sampleRate);
        }
    }
    // Mean over the bands of g^2 / (1 - g^2), where gainSquared(cos w) gives g^2 (kept below 0.9999).
    template <class GainSquared> double meanPassPower(const GainSquared& gainSquared) const noexcept
    {
        double sum = 0.0;
        for (double c : cosW_) {
            const double g2 = std::min(gainSquared(c), 0.9999);
            sum += g2 / (1.0 - g2);
        }
        return sum / kCount;
    }
    // |H|^2 at cos w of the one-pole y = b0 x + a1 y[n-1].
    static double onePoleSquared(double b0, double a1, double cosW) noexcept
    {
        return b0 * b0 / (1.0 - 2.0 * a1 * cosW + a1 * a1);
    }

private:
    std::array<double, kCount> cosW_{};
};

} // namespace platform::dsp
