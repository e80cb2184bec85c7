#include "platform/dsp/fdn_reverb.h"

#include "platform/dsp/denormals.h"
#include "platform/dsp/mix.h"
#include "platform/dsp/param.h"

#include <cmath>
#include <cstdint>

namespace platform::dsp {

namespace {
// The network's output power for pink noise against OctaveBands' loop sum over its lines, measured once:
// four lines feed each output, and the Householder junction spreads each input over all eight.
constexpr double kFdnOutputPowerPerLoopPower = 3.04;
} // namespace

void FdnReverb::prepare(double sampleRate)
{
    sampleRate_ = sampleRate;
    for (Line& line : lines_)
        line.delay.prepare(static_cast<std::size_t>(sampleRate) + 8); // the longest allowed delay, 1 s
    for (auto& dc : dc_)
        dc.prepare(sampleRate);
    bands_.prepare(sampleRate);
    dry_.prepare(sampleRate, 0.02, 1.0f);
    wet_.prepare(sampleRate, 0.02, 0.0f);
    Parameters p = params_;
    params_.randomizeReflections = -1.0; // force a full update
    setParameters(p);
    dry_.setImmediate(dry_.target());
    wet_.setImmediate(wet_.target());
    idle_ = false;
}

void FdnReverb::reset() noexcept
{
    for (Line& line : lines_) {
        line.delay.clearReadable(line.length);
        line.state = 0.0f;
    }
    for (auto& dc : dc_)
        dc.reset();
}

FdnReverb::Parameters FdnReverb::clamped(const Parameters& requested) noexcept
{
    Parameters p;
    p.dryWetMixPercent = clampParam(requested.dryWetMixPercent, 0.0, 100.0, 100.0);
    p.gainDb = clampParam(requested.gainDb, -20.0, 20.0, 0.0);
    p.minDelaySeconds = clampParam(requested.minDelaySeconds, 0.0001, 1.0, 0.008);
    p.maxDelaySeconds = clampParam(requested.maxDelaySeconds, 0.0001, 1.0, 0.05);
    p.decayAt0HzSeconds = clampParam(requested.decayAt0HzSeconds, 0.001, 20.0, 1.0);
    p.decayAtNyquistSeconds = clampParam(requested.decayAtNyquistSeconds, 0.001, 20.0, 0.5);
    p.randomizeReflections = std::round(clampParam(requested.randomizeReflections, 1.0, 1000.0, 1.0));
    return p;
}

bool FdnReverb::sameLines(const Parameters& a, const Parameters& b) noexcept
{
    return exactlyEqual(a.minDelaySeconds, b.minDelaySeconds) &&
           exactlyEqual(a.maxDelaySeconds, b.maxDelaySeconds) &&
           exactlyEqual(a.decayAt0HzSeconds, b.decayAt0HzSeconds) &&
           exactlyEqual(a.decayAtNyquistSeconds, b.decayAtNyquistSeconds) &&
           exactlyEqual(a.randomizeReflections, b.randomizeReflections);
}

bool FdnReverb::reshapes(const Parameters& requested) const noexcept
{
    return !sameLines(clamped(requested), params_);
}

void FdnReverb::setParameters(const Parameters& requested) noexcept
{
    const Parameters p = clamped(requested);
    if (p == params_)
        return;
    const bool linesChanged = !sameLines(p, params_);
    params_ = p;
    if (linesChanged)
        updateLines();
    updateTargets();
}

void FdnReverb::updateTargets() noexcept
{
    const MixGains mix = MixGains::equalPower(params_.dryWetMixPercent / 100.0);
    dry_.setTarget(mix.dry);
    wet_.setTarget(static_cast<float>(mix.wet * calibration_ * std::pow(10.0, params_.gainDb / 20.0)));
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
    double loopPower = 0.0;
    for (std::size_t i = 0; i < kLines; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double random = static_cast<double>(seed >> 8) / static_cast<double>(1u << 24) - 0.5;
        const double position =
            std::clamp((static_cast<double>(i) + jitter * random) / (kLines - 1), 0.0, 1.0);
        const double seconds = lo * std::pow(ratio, position);
        Line& line = lines_[i];
        line.length = std::clamp<std::size_t>(static_cast<std::size_t>(std::lround(seconds * sampleRate_)), 1,
                                              line.delay.capacity());
        line.delay.ensureClean(line.length); // a longer line reaches no stale samples
        const double loopSeconds = static_cast<double>(line.length) / sampleRate_;
        const double gDc = std::pow(10.0, -3.0 * loopSeconds / params_.decayAt0HzSeconds);
        const double gNy = std::pow(10.0, -3.0 * loopSeconds / params_.decayAtNyquistSeconds);
        // One pole with H(1) = gDc and H(-1) = gNy; both gains lie in (0, 1), so |a1| < 1.
        const double a1 = (gDc - gNy) / (gDc + gNy);
        const double b0 = gDc * (1.0 - a1);
        line.a1 = static_cast<float>(a1);
        line.b0 = static_cast<float>(b0);
        loopPower += bands_.meanPassPower([&](double c) { return OctaveBands::onePoleSquared(b0, a1, c); });
    }
    // Decays of a few milliseconds leave almost nothing to scale up: at most +20 dB.
    calibration_ = std::min(10.0, 1.0 / std::sqrt(kFdnOutputPowerPerLoopPower * loopPower / kLines));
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
    const bool settledDry = !wet_.isSmoothing() && !dry_.isSmoothing() && exactlyEqual(wet_.current(), 0.0f);
    if (settledDry) {
        // What the lines hold will never be heard. They are cleared now, in a block that skips the network,
        // rather than when the wet signal comes back in a block that runs it.
        if (!idle_)
            reset();
        idle_ = true;
        return; // exactly dry
    }
    idle_ = false;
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
        const float dry = dry_.next(), wet = wet_.next();
        left[n] = dryL * dry + dc_[0].process(wetL) * wet;
        right[n] = dryR * dry + dc_[1].process(wetR) * wet;
    }
    for (Line& line : lines_)
        line.delay.markWritten(static_cast<std::size_t>(numFrames));
}

} // namespace platform::dsp
