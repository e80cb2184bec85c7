#pragma once

#include "platform/dsp/denormals.h"

#include <cmath>

namespace platform::dsp {

// One-pole DC blocker, y[n] = x[n] - x[n-1] + r y[n-1], corner near 5 Hz.
class DcBlocker
{
public:
    void prepare(double sampleRate) noexcept
    {
        r_ = static_cast<float>(std::exp(-2.0 * 3.14159265358979323846 * 5.0 / sampleRate));
        reset();
    }
    void reset() noexcept { x1_ = y1_ = 0.0f; }
    float process(float x) noexcept
    {
        const float y = x - x1_ + r_ * y1_;
        x1_ = x;
        y1_ = flushTiny(y);
        return y;
    }

private:
    float r_ = 0.9995f, x1_ = 0.0f, y1_ = 0.0f;
};

} // namespace platform::dsp
