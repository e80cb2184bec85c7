#pragma once

#include <cmath>

namespace platform::dsp {

// The dry and wet factors of a dry/wet mix (0 = dry, 1 = wet). A plain cross-fade loses up to 3 dB in the
// middle, since dry and reverberant sound add as powers; the factors here are the cross-fade scaled to
// constant power, (1 - m, m) / sqrt((1 - m)^2 + m^2). A mix of 0 gives exactly (1, 0), 1 exactly (0, 1).
struct MixGains
{
    float dry = 1.0f;
    float wet = 0.0f;

    static MixGains equalPower(double mix) noexcept
    {
        const double m = std::isfinite(mix) ? std::fmin(std::fmax(mix, 0.0), 1.0) : 0.0;
        const double norm = std::sqrt((1.0 - m) * (1.0 - m) + m * m);
        return {static_cast<float>((1.0 - m) / norm), static_cast<float>(m / norm)};
    }
};

} // namespace platform::dsp
