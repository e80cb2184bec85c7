#include "platform/dsp/fdn_reverb.h"

#include "platform/dsp/denormals.h"
#include "platform/dsp/param.h"

#include <cmath>
#include <cstdint>

namespace platform::dsp {

void FdnReverb::prepare(double sampleRate)
{
    sampleRate_ = sampleRate;
    for (Line& line : lines_)
        line.delay.prepare(static_cast<std::size_t>(sampleRate) + 8); // the longest allowed delay, 1 s
    for (auto& dc : dc_)
        dc.prepare(sampleRate);
    mix_.prepare(sampleRate, 0.02, static_cast<float>(params_.dryWetMixPercent / 100.0));
    Parameters p = params_;
    params_.randomizeReflections = -1.0; // force a full update
    setParameters(p);
    mix_.setImmediate(static_cast<float>(params_.dryWetMixPercent / 100.0));
    reset();
}

void FdnReverb::reset() noexcept
{
    for (Line& line : lines_) {
        line.delay.reset();
        line.state = 0.0f;
    }
    for (auto& dc : dc_)
        dc.reset();
}

void FdnReverb::setParameters(const Parameters& requested) noexcept
{
    Parameters p;
    p.dryWetMixPercent = clampParam(requested.dryWetMixPercent, 0.0, 100.0, 100.0);
    p.gainDb = clampParam(requested.gainDb, -20.0, 20.0, 0.0);
    p.minDelaySeconds = clampParam(requested.minDelaySeconds, 0.0001, 1.0, 0.008);
    p.maxDelaySeconds = clampParam(requested.maxDelaySeconds, 0.0001, 1.0, 0.05);
    p.decayAt0HzSeconds = clampParam(requested.decayAt0HzSeconds, 0.001, 20.0, 1.0);
    p.decayAtNyquistSeconds = clampParam(requested.decayAtNyquistSeconds, 0.001, 20.0, 0.5);
    p.randomizeReflections = std::round(clampParam(requested.randomizeReflections, 1.0, 1000.0, 1.0));
    if (p == params_)
        return;
    const bool linesChanged = !exactlyEqual(p.minDelaySeconds, params_.minDelaySeconds) ||
                              !exactlyEqual(p.maxDelaySeconds, params_.maxDelaySeconds) ||
                              !exactlyEqual(p.decayAt0HzSeconds, params_.decayAt0HzSeconds) ||
                              !exactlyEqual(p.decayAtNyquistSeconds, params_.decayAtNyquistSeconds) ||
                              !exactlyEqual(p.randomizeReflections, params_.randomizeReflections);
    params_ = p;
    mix_.setTarget(static_cast<float>(p.dryWetMixPercent / 100.0));
    // Four lines feed each output; 1/2 keeps the wet level near the dry one.
    wetGain_ = static_cast<float>(0.5 * std::pow(10.0, p.gainDb / 20.0));
    if (linesChanged)
        updateLines();
}

void FdnReverb::updateLines() noexcept
{
    const double lo = std::min(params_.minDelaySeconds, params_.maxDelaySeconds);
    const double hi = std::max(params_.minDelaySeconds, params_.maxDelaySeconds);
    const double ratio = hi / lo;
    // Jitter within each line's slot grows with the number of reflection patterns asked for; the pattern
    // is a fixed function of that number, so the same settings always sound the same.
    const double jitter = std::min(1.0, std::log10(params_.randomizeReflections) / 3.0);
    std::uint32_t seed = 0x9e3779b9u ^ static_cast<std::uint32_t>(params_.randomizeReflections);
    for (std::size_t i = 0; i < kLines; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double random = static_cast<double>(seed >> 8) / static_cast<double>(1u << 24) - 0.5;
        const double position =
            std::clamp((static_cast<double>(i) + jitter * random) / (kLines - 1), 0.0, 1.0);
        const double seconds = lo * std::pow(ratio, position);
        Line& line = lines_[i];
        line.length = std::clamp<std::size_t>(static_cast<std::size_t>(std::lround(seconds * sampleRate_)), 1,
                                              line.delay.capacity());
        const double loopSeconds = static_cast<double>(line.length) / sampleRate_;
        const double gDc = std::pow(10.0, -3.0 * loopSeconds / params_.decayAt0HzSeconds);
        const double gNy = std::pow(10.0, -3.0 * loopSeconds / params_.decayAtNyquistSeconds);
        // One pole with H(1) = gDc and H(-1) = gNy; both gains lie in (0, 1), so |a1| < 1.
        const double a1 = (gDc - gNy) / (gDc + gNy);
        line.a1 = static_cast<float>(a1);
        line.b0 = static_cast<float>(gDc * (1.0 - a1));
    }
}

std::array<double, FdnReverb::kLines> FdnReverb::lineSeconds() const noexcept
{
    std::array<double, kLines> out{};
    for (std::size_t i = 0; i < kLines; ++i)
        out[i] = static_cast<double>(lines_[i].length) / sampleRate_;
    return out;
}

void FdnReverb::process(float* left, float* right, int numFrames) noexcept
{
    if (!mix_.isSmoothing() && exactlyEqual(mix_.current(), 0.0f)) {
        if (!wetIdle_) {
            reset();
            wetIdle_ = true;
        }
        return; // exactly dry
    }
    wetIdle_ = false;
    ScopedNoDenormals noDenormals;
    std::array<float, kLines> out{};
    for (int n = 0; n < numFrames; ++n) {
        float sum = 0.0f;
        for (std::size_t i = 0; i < kLines; ++i) {
            Line& line = lines_[i];
            line.state = flushTiny(line.b0 * line.delay.tap(line.length) + line.a1 * line.state);
            out[i] = line.state;
            sum += out[i];
        }
        sum *= 2.0f / kLines;
        const float dryL = left[n];
        const float dryR = right[n];
        float wetL = 0.0f, wetR = 0.0f;
        for (std::size_t i = 0; i < kLines; ++i) {
            const bool isLeft = (i % 2) == 0;
            const float sign = (i / 2) % 2 == 0 ? 1.0f : -1.0f;
            lines_[i].delay.push(out[i] - sum + sign * (isLeft ? dryL : dryR));
            (isLeft ? wetL : wetR) += sign * out[i];
        }
        const float mix = mix_.next();
        left[n] = dryL * (1.0f - mix) + dc_[0].process(wetL * wetGain_) * mix;
        right[n] = dryR * (1.0f - mix) + dc_[1].process(wetR * wetGain_) * mix;
    }
}

} // namespace platform::dsp
