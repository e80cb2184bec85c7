#pragma once

#include "platform/dsp/denormals.h"

#include <cmath>

namespace platform::dsp {

// First-order DC-blocking high-pass for both channels of the listening path, y = x - x[n-1] + r y[n-1],
// with its state in double precision: it sits before gains of up to 200x, where a float recursion's
// rounding would come out as noise.
class StereoDcBlocker
{
public:
    static constexpr double kDefaultCornerHz = 3.0;

    void prepare(double sampleRate, double cornerHz = kDefaultCornerHz) noexcept
    {
        r_ = std::exp(-2.0 * 3.14159265358979323846 * cornerHz / sampleRate);
        reset();
    }
    void reset() noexcept { xl_ = yl_ = xr_ = yr_ = 0.0; }
    double pole() const noexcept { return r_; }
    // audio thread, noexcept: in place
    void process(float* left, float* right, int numFrames) noexcept
    {
        const double r = r_;
        double xl = xl_, yl = yl_, xr = xr_, yr = yr_;
        for (int i = 0; i < numFrames; ++i) {
            const double l = left[i], rr = right[i];
            yl = l - xl + r * yl;
            yr = rr - xr + r * yr;
            xl = l;
            xr = rr;
            left[i] = static_cast<float>(yl);
            right[i] = static_cast<float>(yr);
        }
        xl_ = xl;
        xr_ = xr;
        yl_ = flushTiny(yl);
        yr_ = flushTiny(yr);
    }

private:
    double r_ = 0.9993, xl_ = 0.0, yl_ = 0.0, xr_ = 0.0, yr_ = 0.0;
};

} // namespace platform::dsp
