#include "platform/dsp/costello_reverb.h"

#include "platform/dsp/denormals.h"
#include "platform/dsp/param.h"

#include <cmath>

namespace platform::dsp {

namespace {
// Base delays in seconds, mutually prime at common rates; each wanders by up to about 1 ms.
constexpr std::array<double, 8> kBaseSeconds{0.0663, 0.0707, 0.0813, 0.0897, 0.0941, 0.1031, 0.1107, 0.1197};
constexpr std::array<double, 8> kRateHz{0.31, 0.37, 0.41, 0.47, 0.53, 0.59, 0.61, 0.67};
constexpr double kDepthSeconds = 0.001;
} // namespace

void CostelloReverb::prepare(double sampleRate)
{
    sampleRate_ = sampleRate;
    for (std::size_t i = 0; i < kLines; ++i) {
        Line& line = lines_[i];
        line.baseSamples = kBaseSeconds[i] * sampleRate;
        line.depthSamples = kDepthSeconds * sampleRate;
        line.phaseStep = kRateHz[i] / sampleRate;
        line.delay.prepare(static_cast<std::size_t>(line.baseSamples + line.depthSamples) + 4);
    }
    for (auto& dc : dc_)
        dc.prepare(sampleRate);
    setCutoffHz(kDefaultCutoffHz);
    reset();
}

void CostelloReverb::reset() noexcept
{
    for (std::size_t i = 0; i < kLines; ++i) {
        lines_[i].delay.reset();
        lines_[i].filterState = 0.0f;
        lines_[i].phase = static_cast<double>(i) / kLines;
    }
    for (auto& dc : dc_)
        dc.reset();
}

void CostelloReverb::setFeedback(double feedback) noexcept
{
    feedback_ = static_cast<float>(clampParam(feedback, 0.0, 0.99, kDefaultFeedback));
}

void CostelloReverb::setCutoffHz(double cutoffHz) noexcept
{
    const double fc = clampCutoffHz(cutoffHz, sampleRate_);
    lowPassCoef_ = static_cast<float>(1.0 - std::exp(-2.0 * kPi * fc / sampleRate_));
}

void CostelloReverb::process(const float* inL, const float* inR, float* outL, float* outR,
                             int numFrames) noexcept
{
    ScopedNoDenormals noDenormals;
    std::array<float, kLines> out{};
    for (int n = 0; n < numFrames; ++n) {
        float junction = 0.0f;
        for (std::size_t i = 0; i < kLines; ++i) {
            Line& line = lines_[i];
            line.phase += line.phaseStep;
            if (line.phase >= 1.0)
                line.phase -= 1.0;
            const double tri = line.phase < 0.5 ? 4.0 * line.phase - 1.0 : 3.0 - 4.0 * line.phase;
            const float delayed = line.delay.tapFractional(line.baseSamples + tri * line.depthSamples);
            line.filterState = flushTiny(line.filterState + lowPassCoef_ * (delayed - line.filterState));
            out[i] = line.filterState * feedback_;
            junction += out[i];
        }
        junction *= 2.0f / kLines;
        const float l = inL[n];
        const float r = inR[n];
        float wetL = 0.0f, wetR = 0.0f;
        for (std::size_t i = 0; i < kLines; ++i) {
            const bool left = (i % 2) == 0;
            lines_[i].delay.push(junction - out[i] + (left ? l : r));
            (left ? wetL : wetR) += out[i];
        }
        outL[n] = dc_[0].process(wetL * 0.35f);
        outR[n] = dc_[1].process(wetR * 0.35f);
    }
}

} // namespace platform::dsp
