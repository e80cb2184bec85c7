#pragma once

#include "platform/dsp/param.h"

#include <algorithm>
#include <cmath>

namespace platform::dsp {

// Linear ramp towards a target over a fixed time, one step per sample. Reaches the target exactly, so a
// settled gain of 1 passes samples bit for bit.
class Smoother
{
public:
    // main thread (or audio thread before the first block): sets the ramp length and jumps to `value`
    void prepare(double sampleRate, double rampSeconds, float value) noexcept
    {
        rampSamples_ = std::max(1, static_cast<int>(std::lround(sampleRate * rampSeconds)));
        setImmediate(value);
    }
    void setImmediate(float value) noexcept
    {
        current_ = target_ = value;
        remaining_ = 0;
    }
    // audio thread: a new target starts a new ramp from where the value is now
    void setTarget(float value) noexcept
    {
        if (exactlyEqual(value, target_)) // exact: only a changed parameter restarts the ramp
            return;
        target_ = value;
        remaining_ = rampSamples_;
        step_ = (target_ - current_) / static_cast<float>(remaining_);
    }
    bool isSmoothing() const noexcept { return remaining_ > 0; }
    float current() const noexcept { return current_; }
    float target() const noexcept { return target_; }
    float next() noexcept
    {
        if (remaining_ > 0) {
            current_ = --remaining_ == 0 ? target_ : current_ + step_;
        }
        return current_;
    }
    // Multiplies a block by the ramp (or the settled gain; a settled 1 leaves it untouched).
    void applyGain(float* x, int numFrames) noexcept
    {
        int i = 0;
        for (; i < numFrames && remaining_ > 0; ++i)
            x[i] *= next();
        if (exactlyEqual(current_, 1.0f))
            return;
        for (; i < numFrames; ++i)
            x[i] *= current_;
    }

private:
    float current_ = 0.0f, target_ = 0.0f, step_ = 0.0f;
    int remaining_ = 0;
    int rampSamples_ = 1;
};

} // namespace platform::dsp
