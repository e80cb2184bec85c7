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

    // Both channels of a block in one loop (two independent recursions), in place, times `gain`. The state
    // is flushed once at the end of the block instead of at every sample.
    static void processStereo(DcBlocker& left, DcBlocker& right, float* l, float* r, int numFrames,
                              float gain) noexcept
    {
        const float rl = left.r_, rr = right.r_;
        float xl = left.x1_, yl = left.y1_, xr = right.x1_, yr = right.y1_;
        for (int i = 0; i < numFrames; ++i) {
            yl = l[i] - xl + rl * yl;
            yr = r[i] - xr + rr * yr;
            xl = l[i];
            xr = r[i];
            l[i] = yl * gain;
            r[i] = yr * gain;
        }
        left.x1_ = xl;
        right.x1_ = xr;
        left.y1_ = flushTiny(yl);
        right.y1_ = flushTiny(yr);
    }

private:
    float r_ = 0.9995f, x1_ = 0.0f, y1_ = 0.0f;
};

} // namespace platform::dsp
