#pragma once

#include "platform/dsp/costello_reverb.h"
#include "platform/dsp/fdn_reverb.h"
#include "platform/dsp/flat_reverb.h"
#include "platform/dsp/room_reverb.h"
#include "platform/dsp/smoother.h"
#include "platform/graph/effect_node.h"

#include <array>
#include <atomic>
#include <vector>

namespace platform::graph {

// The system reverb: a medium room mixed with the dry signal by one smoothed dry/wet mix (0 to 1), at
// constant power (dsp::MixGains), so that every mix keeps the loudness of the dry signal.
class SystemReverb final : public EffectNode
{
public:
    explicit SystemReverb(std::shared_ptr<Node> input, float dryWetMix = 0.5f);
    void setDryWetMix(float mix) { mix_.store(mix); }
    float dryWetMix() const { return mix_.load(); }

protected:
    void prepare(double sampleRate) override;
    void reset() noexcept override { room_.reset(); }
    void processEffect(float* const* io, int numFrames) noexcept override;

private:
    std::atomic<float> mix_;
    dsp::Smoother dryRamp_, wetRamp_;
    dsp::RoomReverb room_;
    std::array<std::vector<float>, kBusChannels> wet_;
};

// Eight-line delay network reverb, wet only, at the loudness of its input. The loop gain stays below 1
// (dsp::CostelloReverb::loopGain), the cut-off of the loop low-pass inside (10 Hz, 0.45 x rate); both glide.
class CostelloReverb final : public EffectNode
{
public:
    explicit CostelloReverb(
        std::shared_ptr<Node> input,
        float feedback = static_cast<float>(dsp::CostelloReverb::kDefaultFeedback),
        float cutoffFrequency = static_cast<float>(dsp::CostelloReverb::kDefaultCutoffHz));
    void setFeedback(float feedback) { feedback_.store(feedback); }
    float feedback() const { return feedback_.load(); }
    void setCutoffFrequency(float hz) { cutoff_.store(hz); }
    float cutoffFrequency() const { return cutoff_.load(); }

protected:
    void prepare(double sampleRate) override;
    void reset() noexcept override { kernel_.reset(); }
    void processEffect(float* const* io, int numFrames) noexcept override;
    bool wantsFreshTail() const noexcept override;
    void takeParameters() noexcept override;

private:
    std::atomic<float> feedback_, cutoff_;
    float takenFeedback_ = 0.0f, takenCutoff_ = 0.0f; // audio thread: what the kernel has
    dsp::CostelloReverb kernel_;
};

// All-pass loop reverb with a flat frequency response, wet only. The loop duration is fixed at creation.
class FlatFrequencyResponseReverb final : public EffectNode
{
public:
    explicit FlatFrequencyResponseReverb(
        std::shared_ptr<Node> input,
        float reverbDuration = static_cast<float>(dsp::FlatReverb::kDefaultReverbDuration),
        float loopDuration = 0.1f);
    void setReverbDuration(float seconds) { duration_.store(seconds); }
    float reverbDuration() const { return duration_.load(); }
    float loopDuration() const { return loop_; }

protected:
    void prepare(double sampleRate) override;
    void reset() noexcept override { kernel_.reset(); }
    void processEffect(float* const* io, int numFrames) noexcept override;
    bool wantsFreshTail() const noexcept override;
    void takeParameters() noexcept override;

private:
    std::atomic<float> duration_;
    float takenDuration_ = 0.0f; // audio thread: what the kernel has
    const float loop_;
    dsp::FlatReverb kernel_;
};

// The second-generation reverb unit: seven parameters addressed by id as the platform publishes them.
// The unit clamps what it is sent; a dry/wet mix of 0 passes the signal dry, bit for bit.
class Reverb2Unit final : public EffectNode
{
public:
    enum Parameter : int {
        DryWetMix = 0,          // percent
        Gain = 1,               // dB
        MinDelayTime = 2,       // s
        MaxDelayTime = 3,       // s
        DecayTimeAt0Hz = 4,     // s
        DecayTimeAtNyquist = 5, // s
        RandomizeReflections = 6,
    };
    static constexpr int kParameterCount = 7;

    explicit Reverb2Unit(std::shared_ptr<Node> input);
    // any thread; an unknown id is ignored
    void setParameter(int id, float value);
    float parameter(int id) const;

protected:
    void prepare(double sampleRate) override;
    void reset() noexcept override { kernel_.reset(); }
    void processEffect(float* const* io, int numFrames) noexcept override;
    // Other lines or decays while the network holds a tail; a new mix or gain glides instead.
    bool wantsFreshTail() const noexcept override;
    void takeParameters() noexcept override { kernel_.setParameters(current()); }

private:
    dsp::FdnReverb::Parameters current() const noexcept;
    std::array<std::atomic<float>, kParameterCount> params_;
    dsp::FdnReverb kernel_;
};

} // namespace platform::graph
