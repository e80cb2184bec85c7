#pragma once

#include "platform/dsp/biquad.h"
#include "platform/graph/effect_node.h"

#include <atomic>

namespace platform::graph {

// A biquad effect whose coefficients follow three atomic parameters; they are recomputed on the audio thread
// at the start of a block when a parameter changed. The kernel clamps every value (cut-off inside
// (10 Hz, 0.45 x rate), Q >= 0.01, gain 0.001 to 10).
class BiquadFilterNode : public EffectNode
{
protected:
    BiquadFilterNode(std::shared_ptr<Node> input, float a, float b, float c);
    virtual dsp::BiquadCoefficients design(double sampleRate, float a, float b, float c) const noexcept = 0;
    void prepare(double sampleRate) override;
    void reset() noexcept override { biquad_.reset(); }
    void processEffect(float* const* io, int numFrames) noexcept override;

    std::atomic<float> a_, b_, c_;

private:
    float seenA_ = 0, seenB_ = 0, seenC_ = 0;
    dsp::Biquad biquad_;
};

// High- and low-pass share their parameters: cut-off frequency and resonance (the gain at the cut-off in dB).
class ResonantFilter : public BiquadFilterNode
{
public:
    void setCutoffFrequency(float hz) { a_.store(hz); }
    float cutoffFrequency() const { return a_.load(); }
    void setResonance(float db) { b_.store(db); }
    float resonance() const { return b_.load(); }

protected:
    ResonantFilter(std::shared_ptr<Node> input, float cutoffFrequency, float resonance)
        : BiquadFilterNode(std::move(input), cutoffFrequency, resonance, 0.0f)
    {
    }
};

class HighPassFilter final : public ResonantFilter
{
public:
    static constexpr float kDefaultCutoffHz = 100.0f;
    explicit HighPassFilter(std::shared_ptr<Node> input, float cutoffFrequency = kDefaultCutoffHz,
                            float resonance = 0.0f)
        : ResonantFilter(std::move(input), cutoffFrequency, resonance)
    {
    }

protected:
    dsp::BiquadCoefficients design(double rate, float a, float b, float) const noexcept override
    {
        return dsp::BiquadCoefficients::highPass(rate, a, b);
    }
};

class LowPassFilter final : public ResonantFilter
{
public:
    static constexpr float kDefaultCutoffHz = 10000.0f;
    explicit LowPassFilter(std::shared_ptr<Node> input, float cutoffFrequency = kDefaultCutoffHz,
                           float resonance = 0.0f)
        : ResonantFilter(std::move(input), cutoffFrequency, resonance)
    {
    }

protected:
    dsp::BiquadCoefficients design(double rate, float a, float b, float) const noexcept override
    {
        return dsp::BiquadCoefficients::lowPass(rate, a, b);
    }
};

// Peaking equaliser; gain is a linear factor (1 = flat).
class PeakingEqualizer final : public BiquadFilterNode
{
public:
    explicit PeakingEqualizer(std::shared_ptr<Node> input, float centerFrequency = 1000.0f, float gain = 1.0f,
                              float q = 0.707f)
        : BiquadFilterNode(std::move(input), centerFrequency, gain, q)
    {
    }
    void setCenterFrequency(float hz) { a_.store(hz); }
    float centerFrequency() const { return a_.load(); }
    void setGain(float linear) { b_.store(linear); }
    float gain() const { return b_.load(); }
    void setQ(float q) { c_.store(q); }
    float q() const { return c_.load(); }

protected:
    dsp::BiquadCoefficients design(double rate, float a, float b, float c) const noexcept override
    {
        return dsp::BiquadCoefficients::peaking(rate, a, c, b);
    }
};

} // namespace platform::graph
