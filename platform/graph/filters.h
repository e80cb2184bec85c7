#pragma once

#include "platform/dsp/biquad.h"
#include "platform/graph/effect_node.h"

#include <atomic>
#include <cstdint>

namespace platform::graph {

// A biquad effect whose coefficients follow a named shape (dsp::PassShape, dsp::PeakingShape). Each kind
// keeps its parameters as named atomics and marks them changed; the audio thread then moves the shape to the
// new one over kGlideSeconds, evenly in octaves and dB, with new coefficients every kGlideStep samples and
// the coefficients themselves gliding in between, so a band dragged while listening does not click and
// every filter on the way is one of the family (a cut-off sweep never passes a peak the resonance does not
// ask for). After a reset (a restart from bypass) the filter starts on its current shape at once. The kernel
// clamps every value (cut-off inside (10 Hz, 0.45 x rate), Q >= 0.01, gain 0.001 to 10).
template <class Shape> class BiquadFilterNode : public EffectNode
{
public:
    static constexpr double kGlideSeconds = 0.01;
    static constexpr int kGlideStep = 16;

protected:
    explicit BiquadFilterNode(std::shared_ptr<Node> input) : EffectNode(std::move(input)) {}
    // any thread: the shape the parameters ask for now
    virtual Shape shape() const noexcept = 0;
    // audio thread (and main thread in prepare)
    virtual dsp::BiquadCoefficients design(double sampleRate, const Shape& shape) const noexcept = 0;
    // any thread, after storing a parameter
    void parametersChanged() noexcept { revision_.fetch_add(1, std::memory_order_acq_rel); }

    void prepare(double sampleRate) override;
    void reset() noexcept override;
    void processEffect(float* const* io, int numFrames) noexcept override;

private:
    std::atomic<std::uint32_t> revision_{0};
    // audio thread
    std::uint32_t seen_ = 0;
    bool jump_ = true; // no glide after a reset
    Shape from_{}, to_{}, now_{};
    int glideSamples_ = 480, glided_ = 0; // glided_ == glideSamples_: settled on to_
    dsp::Biquad biquad_;
};

// The parameters a filter is made with, by name: `{.cutoffHz = 400.0f, .resonanceDb = 0.6f}`.
struct ResonantFilterSettings
{
    float cutoffHz = 1000.0f;
    float resonanceDb = 0.0f;
};
struct PeakingEqualizerSettings
{
    float centreHz = 1000.0f;
    float gain = 1.0f; // linear
    float q = 0.707f;
};

// High- and low-pass share their parameters: cut-off frequency and resonance (the gain at the cut-off in dB).
class ResonantFilter : public BiquadFilterNode<dsp::PassShape>
{
public:
    using Settings = ResonantFilterSettings;
    // any thread
    void setCutoffFrequency(float hz) { store(cutoffHz_, hz); }
    float cutoffFrequency() const { return cutoffHz_.load(); }
    void setResonance(float db) { store(resonanceDb_, db); }
    float resonance() const { return resonanceDb_.load(); }

protected:
    ResonantFilter(std::shared_ptr<Node> input, const Settings& settings)
        : BiquadFilterNode(std::move(input)), cutoffHz_(settings.cutoffHz), resonanceDb_(settings.resonanceDb)
    {
    }
    dsp::PassShape shape() const noexcept override
    {
        return {.cutoffHz = cutoffHz_.load(std::memory_order_acquire),
                .resonanceDb = resonanceDb_.load(std::memory_order_acquire)};
    }

private:
    void store(std::atomic<float>& parameter, float value)
    {
        parameter.store(value, std::memory_order_release);
        parametersChanged();
    }
    std::atomic<float> cutoffHz_, resonanceDb_;
};

class HighPassFilter final : public ResonantFilter
{
public:
    static constexpr float kDefaultCutoffHz = 100.0f;
    explicit HighPassFilter(std::shared_ptr<Node> input,
                            const Settings& settings = {.cutoffHz = kDefaultCutoffHz})
        : ResonantFilter(std::move(input), settings)
    {
    }

protected:
    dsp::BiquadCoefficients design(double rate, const dsp::PassShape& shape) const noexcept override
    {
        return dsp::BiquadCoefficients::highPass(rate, shape);
    }
};

class LowPassFilter final : public ResonantFilter
{
public:
    static constexpr float kDefaultCutoffHz = 10000.0f;
    explicit LowPassFilter(std::shared_ptr<Node> input,
                           const Settings& settings = {.cutoffHz = kDefaultCutoffHz})
        : ResonantFilter(std::move(input), settings)
    {
    }

protected:
    dsp::BiquadCoefficients design(double rate, const dsp::PassShape& shape) const noexcept override
    {
        return dsp::BiquadCoefficients::lowPass(rate, shape);
    }
};

// Peaking equaliser; the gain is a linear factor (1 = flat).
class PeakingEqualizer final : public BiquadFilterNode<dsp::PeakingShape>
{
public:
    using Settings = PeakingEqualizerSettings;
    explicit PeakingEqualizer(std::shared_ptr<Node> input, const Settings& settings = {})
        : BiquadFilterNode(std::move(input)), centreHz_(settings.centreHz), gain_(settings.gain),
          q_(settings.q)
    {
    }
    // any thread
    void setCenterFrequency(float hz) { store(centreHz_, hz); }
    float centerFrequency() const { return centreHz_.load(); }
    void setGain(float linear) { store(gain_, linear); }
    float gain() const { return gain_.load(); }
    void setQ(float q) { store(q_, q); }
    float q() const { return q_.load(); }

protected:
    dsp::PeakingShape shape() const noexcept override
    {
        return {.centreHz = centreHz_.load(std::memory_order_acquire),
                .q = q_.load(std::memory_order_acquire),
                .linearGain = gain_.load(std::memory_order_acquire)};
    }
    dsp::BiquadCoefficients design(double rate, const dsp::PeakingShape& shape) const noexcept override
    {
        return dsp::BiquadCoefficients::peaking(rate, shape);
    }

private:
    void store(std::atomic<float>& parameter, float value)
    {
        parameter.store(value, std::memory_order_release);
        parametersChanged();
    }
    std::atomic<float> centreHz_, gain_, q_;
};

} // namespace platform::graph
