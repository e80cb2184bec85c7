/*
 * Runs an eight-line stereo delay network whose delay taps wander and whose loops are low-passed.
 * prepare sizes each line for its base delay plus wander depth, sets the smoothers straight to the
 * targets that updateTargets computes, then clears the lines. The setters recompute loop gain,
 * low-pass coefficient and output calibration only when a value changes, and the smoothers carry
 * these to process one sample at a time. Each sample, every line is read, filtered and scaled,
 * then mixed through the junction with the input and written back. The block's writes are reported
 * to the delay lines afterwards.
 */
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
// Output power for pink noise against OctaveBands' loop sum, measured once over the whole feedback range:
// four lines feed each output, and the longer the loops ring the more the sum falls short.
constexpr double kOutputPowerPerLoopPower = 3.62;
constexpr double kLongLoopExcess = 0.221;
} // namespace

double CostelloReverb::loopGain(double feedback) noexcept
{
    const double f = clampParam(feedback, 0.0, 1.2, kDefaultFeedback);
    // The value is first held to [0, 1.2]. For example, feedback 1.0 gives 0.8 + 0.2 × 0.14 / 0.4
    // = 0.87, and 1.2 gives kMaxLoopGain, 0.94.
    return f <= 0.8 ? f : 0.8 + (f - 0.8) * (kMaxLoopGain - 0.8) / 0.4;
}

void CostelloReverb::prepare(double sampleRate)
{
    sampleRate_ = sampleRate;
    for (std::size_t i = 0; i < kLines; ++i) {
        Line& line = lines_[i];
        line.baseSamples = kBaseSeconds[i] * sampleRate;
        line.depthSamples = kDepthSeconds * sampleRate;
        line.phaseStep = kRateHz[i] / sampleRate;
        // Room for the longest wander, base plus depth, with a few samples spare, since an
        // interpolated tap reads one sample beyond its whole delay.
        line.delay.prepare(static_cast<std::size_t>(line.baseSamples + line.depthSamples) + 4);
    }
    for (auto& dc : dc_)
        dc.prepare(sampleRate);
    bands_.prepare(sampleRate);
    loopGain_.prepare(sampleRate, kGlideSeconds, 0.0f);
    lowPassCoef_.prepare(sampleRate, kGlideSeconds, 0.0f);
    outputGain_.prepare(sampleRate, kGlideSeconds, 0.0f);
    // Targets are computed first, and each smoother then jumps to its target, so the first block
    // starts settled instead of gliding up from zero.
    updateTargets();
    loopGain_.setImmediate(loopGain_.target());
    lowPassCoef_.setImmediate(lowPassCoef_.target());
    outputGain_.setImmediate(outputGain_.target());
    reset();
}

void CostelloReverb::reset() noexcept
{
    for (std::size_t i = 0; i < kLines; ++i) {
        Line& line = lines_[i];
        line.delay.clearReadable(static_cast<std::size_t>(line.baseSamples + line.depthSamples) + 1);
        line.filterState = 0.0f;
        // Phases are spread evenly (0, 1/8, …, 7/8), so the eight wanders never move in step.
        line.phase = static_cast<double>(i) / kLines;
    }
    for (auto& dc : dc_)
        dc.reset();
}

void CostelloReverb::setFeedback(double feedback) noexcept
{
    if (exactlyEqual(feedback, feedback_))
        return;
    feedback_ = feedback;
    updateTargets();
}

void CostelloReverb::setCutoffHz(double cutoffHz) noexcept
{
    if (exactlyEqual(cutoffHz, cutoffHz_))
        return;
    cutoffHz_ = cutoffHz;
    updateTargets();
}

void CostelloReverb::updateTargets() noexcept
{
    const double g = loopGain(feedback_);
    const double fc = clampCutoffHz(cutoffHz_, sampleRate_);
    // One-pole coefficient at the clamped cut-off: at 4000 Hz and 48 kHz, 1 − exp(−0.524) ≈ 0.408.
    const double coef = 1.0 - std::exp(-2.0 * kPi * fc / sampleRate_);
    // y = coef x + (1 - coef) y[n-1], then the feedback
    const double loopPower = bands_.meanPassPower(
        [&](double c) { return g * g * OctaveBands::onePoleSquared(coef, 1.0 - coef, c); });
    loopGain_.setTarget(static_cast<float>(g));
    lowPassCoef_.setTarget(static_cast<float>(coef));
    // Without feedback only the first pass is heard, and the gain stays finite (at most +20 dB).
    const double outputPower = kOutputPowerPerLoopPower * loopPower * (1.0 + kLongLoopExcess * loopPower);
    // When the loop power is near zero, the cap of 10 keeps the output gain at most +20 dB.
    outputGain_.setTarget(static_cast<float>(std::min(10.0, 1.0 / std::sqrt(outputPower))));
}

void CostelloReverb::process(const float* inL, const float* inR, float* outL, float* outR,
                             int numFrames) noexcept
{
    ScopedNoDenormals noDenormals;
    std::array<float, kLines> out{};
    for (int n = 0; n < numFrames; ++n) {
        const float feedback = loopGain_.next();
        const float coef = lowPassCoef_.next();
        float junction = 0.0f;
        for (std::size_t i = 0; i < kLines; ++i) {
            Line& line = lines_[i];
            line.phase += line.phaseStep;
            if (line.phase >= 1.0)
                line.phase -= 1.0;
            // Triangle from −1 at phase 0 up to +1 at 0.5 and back down, so the tap moves between
            // base − depth and base + depth.
            const double tri = line.phase < 0.5 ? 4.0 * line.phase - 1.0 : 3.0 - 4.0 * line.phase;
            const float delayed = line.delay.tapFractional(line.baseSamples + tri * line.depthSamples);
            line.filterState = flushTiny(line.filterState + coef * (delayed - line.filterState));
            out[i] = line.filterState * feedback;
            junction += out[i];
        }
        // Scaled by 2/N, the sum minus each line's own output forms the orthogonal matrix
        // (2/N)·ones − I, so the junction neither adds nor loses energy.
        junction *= 2.0f / kLines;
        const float l = inL[n];
        const float r = inR[n];
        float wetL = 0.0f, wetR = 0.0f;
        for (std::size_t i = 0; i < kLines; ++i) {
            // Even lines take and feed the left channel, odd lines the right.
            const bool left = (i % 2) == 0;
            lines_[i].delay.push(junction - out[i] + (left ? l : r));
            (left ? wetL : wetR) += out[i];
        }
        const float gain = outputGain_.next();
        outL[n] = dc_[0].process(wetL * gain);
        outR[n] = dc_[1].process(wetR * gain);
    }
    // Reported once per block, so each line's clean span grows by the samples pushed.
    for (Line& line : lines_)
        line.delay.markWritten(static_cast<std::size_t>(numFrames));
}

} // namespace platform::dsp
