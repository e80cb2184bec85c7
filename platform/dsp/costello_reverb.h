#pragma once

#include "platform/dsp/dc_blocker.h"
#include "platform/dsp/delay_line.h"

#include <array>
#include <cstdint>

namespace platform::dsp {

// Eight-line feedback delay network with slowly wandering delay times and a one-pole low-pass in each
// loop; the lines meet in a lossless scattering junction. Wet output only.
class CostelloReverb
{
public:
    static constexpr double kDefaultFeedback = 0.6;
    static constexpr double kDefaultCutoffHz = 4000.0;

    void prepare(double sampleRate); // main thread
    void reset() noexcept;
    // audio thread: feedback clamped to [0, 0.99], cut-off inside (10 Hz, 0.45 x rate)
    void setFeedback(double feedback) noexcept;
    void setCutoffHz(double cutoffHz) noexcept;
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
    double sampleRate_ = 48000.0;
    float feedback_ = static_cast<float>(kDefaultFeedback);
    float lowPassCoef_ = 0.5f;
    std::array<Line, kLines> lines_;
    std::array<DcBlocker, 2> dc_;
};

} // namespace platform::dsp
