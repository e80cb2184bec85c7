#pragma once

#include "platform/dsp/delay_line.h"

#include <array>

namespace platform::dsp {

// Flat-frequency-response reverb: one all-pass loop per channel whose loop gain gives the requested decay
// to -60 dB. The loop duration is fixed when the kernel is prepared. Wet output only (an all-pass is already
// flat, so no DC builds up).
class FlatReverb
{
public:
    static constexpr double kDefaultReverbDuration = 0.5;

    // main thread: loop duration clamped to [1 ms, 1 s]
    void prepare(double sampleRate, double loopDurationSeconds);
    void reset() noexcept;
    // audio thread: reverb duration clamped to [loop duration, 100 s]
    void setReverbDuration(double seconds) noexcept;
    double loopGain() const noexcept { return gain_; }
    void process(const float* inL, const float* inR, float* outL, float* outR, int numFrames) noexcept;

private:
    double loopSeconds_ = 0.1;
    std::size_t loopSamples_ = 4800;
    float gain_ = 0.0f;
    std::array<DelayLine, 2> lines_;
};

} // namespace platform::dsp
