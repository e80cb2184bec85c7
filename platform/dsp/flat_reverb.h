#pragma once

#include "platform/dsp/delay_line.h"
#include "platform/dsp/smoother.h"

#include <array>

namespace platform::dsp {

// Flat-frequency-response reverb: one all-pass loop per channel whose loop gain gives the requested decay
// to -60 dB. The loop duration is fixed when the kernel is prepared. Wet output only; an all-pass passes
// every frequency at its own level, so pink noise keeps its loudness and no DC builds up. A new duration
// glides the loop gain over kGlideSeconds.
class FlatReverb
{
public:
    static constexpr double kDefaultReverbDuration = 0.5;
    static constexpr double kGlideSeconds = 0.02;

    // main thread: loop duration clamped to [1 ms, 1 s]
    void prepare(double sampleRate, double loopDurationSeconds);
    // audio thread: clears the tail (one loop's worth of samples)
    void reset() noexcept;
    // audio thread: reverb duration clamped to [loop duration, 100 s]; cheap when it did not change
    void setReverbDuration(double seconds) noexcept;
    double loopGain() const noexcept { return gain_.target(); }
    void process(const float* inL, const float* inR, float* outL, float* outR, int numFrames) noexcept;

private:
    double loopSeconds_ = 0.1;
    double duration_ = -1.0; // as last requested
    std::size_t loopSamples_ = 4800;
    Smoother gain_;
    std::array<DelayLine, 2> lines_;
};

} // namespace platform::dsp
