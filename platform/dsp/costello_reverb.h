#pragma once

#include "platform/dsp/dc_blocker.h"
#include "platform/dsp/delay_line.h"
#include "platform/dsp/octave_bands.h"
#include "platform/dsp/smoother.h"

#include <array>
#include <cstdint>

namespace platform::dsp {

// Eight-line feedback delay network with slowly wandering delay times and a one-pole low-pass in each
// loop; the lines meet in a lossless scattering junction. Wet output only, scaled so that pink noise comes
// out at the level it went in, whatever the feedback and cut-off. Feedback and cut-off glide to new values
// over kGlideSeconds, so turning them while listening does not click.
class CostelloReverb
{
public:
    static constexpr double kDefaultFeedback = 0.6;
    static constexpr double kDefaultCutoffHz = 4000.0;
    static constexpr double kGlideSeconds = 0.02;
    // The loop gain never reaches 1: feedback up to 0.8 is taken as it is, and 0.8 to 1.2 is pressed into
    // 0.8 to kMaxLoopGain, so that every value up to 1.2 rings differently and none rings on for ever.
    static constexpr double kMaxLoopGain = 0.94;

    void prepare(double sampleRate); // main thread
    // audio thread: clears the tail, touching only what the lines can read
    void reset() noexcept;
    // audio thread: cheap when the value did not change
    void setFeedback(double feedback) noexcept;
    void setCutoffHz(double cutoffHz) noexcept;
    // The loop gain a requested feedback gives.
    static double loopGain(double feedback) noexcept;
    void process(const float* inL, const float* inR, float* outL, float* outR, int numFrames) noexcept;

private:
    static constexpr int kLines = 8;
    struct Line
    {
        DelayLine delay;
        double baseSamples = 0.0;
        double depthSamples = 0.0;
        double phase = 0.0; // triangle LFO, 0..1
        double phaseStep = 0.0;
        float filterState = 0.0f;
    };
    void updateTargets() noexcept;

    double sampleRate_ = 48000.0;
    double feedback_ = kDefaultFeedback, cutoffHz_ = kDefaultCutoffHz; // as last requested
    Smoother loopGain_, lowPassCoef_, outputGain_;
    OctaveBands bands_;
    std::array<Line, kLines> lines_;
    std::array<DcBlocker, 2> dc_;
};

} // namespace platform::dsp
