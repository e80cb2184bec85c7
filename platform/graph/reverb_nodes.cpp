/*
 * Implements the reverb effect nodes on top of their dsp kernels, each processing its two bus
 * channels in place. User-facing parameters live in atomics that any thread may set, and the audio
 * thread reads them. SystemReverb reads its mix on every block and glides its dry and wet gains
 * toward it. The other three nodes hand their parameters to the kernel only in takeParameters() or
 * prepare(). The Costello and flat-response nodes also keep what they gave the kernel, so
 * wantsFreshTail() can spot a change. Each prepare() calls EffectNode::prepare first, then
 * prepares its kernel at the rate.
 */
#include "platform/graph/reverb_nodes.h"

#include "platform/dsp/mix.h"
#include "platform/dsp/param.h"

#include <algorithm>

namespace platform::graph {

namespace {
// Frames mixed per pass: the wet scratch buffers are this long, so processEffect() never needs
// more room and never allocates on the audio thread.
constexpr int kScratchFrames = 1024;
} // namespace

SystemReverb::SystemReverb(std::shared_ptr<Node> input, float dryWetMix)
    : EffectNode(std::move(input)), mix_(dryWetMix)
{
}

void SystemReverb::prepare(double sampleRate)
{
    EffectNode::prepare(sampleRate);
    room_.prepare(sampleRate);
    // Starts both ramps at the gains of the mix set now, so the first block after prepare does not
    // glide in from other gains.
    const auto mix = dsp::MixGains::equalPower(dsp::clampParam(dryWetMix(), 0.0, 1.0, 0.5));
    dryRamp_.prepare(sampleRate, kGainRampSeconds, mix.dry);
    wetRamp_.prepare(sampleRate, kGainRampSeconds, mix.wet);
    // The scratch is sized here, off the audio thread, and only reused while processing.
    for (auto& ch : wet_)
        ch.assign(kScratchFrames, 0.0f);
}

void SystemReverb::processEffect(float* const* io, int numFrames) noexcept
{
    // Read once per block; a changed mix only moves the ramps' targets, and they glide there over
    // kGainRampSeconds.
    const auto mix = dsp::MixGains::equalPower(dsp::clampParam(mix_.load(), 0.0, 1.0, 0.5));
    dryRamp_.setTarget(mix.dry);
    wetRamp_.setTarget(mix.wet);
    // Works in slices of at most kScratchFrames because that is all wet_ holds: 2500 frames go as
    // 1024, 1024 and 452.
    for (int done = 0; done < numFrames; done += kScratchFrames) {
        const int n = std::min(kScratchFrames, numFrames - done);
        float* l = io[0] + done;
        float* r = io[1] + done;
        // The room writes only into the scratch, leaving the dry signal in l and r to be mixed
        // below.
        room_.process(l, r, wet_[0].data(), wet_[1].data(), n);
        const float* wl = wet_[0].data();
        const float* wr = wet_[1].data();
        if (!dryRamp_.isSmoothing() && !wetRamp_.isSmoothing()) { // settled: the same factors all through
            const float dry = dryRamp_.current(), wet = wetRamp_.current();
            for (int i = 0; i < n; ++i) {
                l[i] = l[i] * dry + wl[i] * wet;
                r[i] = r[i] * dry + wr[i] * wet;
            }
            continue;
        }
        // Still gliding: every frame takes the ramps' next step, so the gains change sample by
        // sample inside the slice.
        for (int i = 0; i < n; ++i) {
            const float dry = dryRamp_.next(), wet = wetRamp_.next();
            l[i] = l[i] * dry + wl[i] * wet;
            r[i] = r[i] * dry + wr[i] * wet;
        }
    }
}

CostelloReverb::CostelloReverb(std::shared_ptr<Node> input, float feedback, float cutoffFrequency)
    : EffectNode(std::move(input)), feedback_(feedback), cutoff_(cutoffFrequency)
{
}

void CostelloReverb::prepare(double sampleRate)
{
    EffectNode::prepare(sampleRate);
    kernel_.prepare(sampleRate);
    // Gives the kernel the values set now and records them, so wantsFreshTail() answers false
    // until a setter changes one.
    takeParameters();
}

bool CostelloReverb::wantsFreshTail() const noexcept
{
    // True once either atomic differs from what takeParameters() last gave the kernel.
    return !dsp::exactlyEqual(feedback_.load(), takenFeedback_) ||
           !dsp::exactlyEqual(cutoff_.load(), takenCutoff_);
}

void CostelloReverb::takeParameters() noexcept
{
    takenFeedback_ = feedback_.load();
    takenCutoff_ = cutoff_.load();
    kernel_.setFeedback(takenFeedback_);
    kernel_.setCutoffHz(takenCutoff_);
}

void CostelloReverb::processEffect(float* const* io, int numFrames) noexcept
{
    // In place: the kernel reads and writes the same left and right channels.
    kernel_.process(io[0], io[1], io[0], io[1], numFrames);
}

FlatFrequencyResponseReverb::FlatFrequencyResponseReverb(std::shared_ptr<Node> input, float reverbDuration,
                                                         float loopDuration)
    : EffectNode(std::move(input)), duration_(reverbDuration), loop_(loopDuration)
{
}

void FlatFrequencyResponseReverb::prepare(double sampleRate)
{
    EffectNode::prepare(sampleRate);
    // The fixed loop duration reaches the kernel only here; the reverb duration follows through
    // takeParameters().
    kernel_.prepare(sampleRate, loop_);
    takeParameters();
}

bool FlatFrequencyResponseReverb::wantsFreshTail() const noexcept
{
    return !dsp::exactlyEqual(duration_.load(), takenDuration_);
}

void FlatFrequencyResponseReverb::takeParameters() noexcept
{
    takenDuration_ = duration_.load();
    kernel_.setReverbDuration(takenDuration_);
}

void FlatFrequencyResponseReverb::processEffect(float* const* io, int numFrames) noexcept
{
    kernel_.process(io[0], io[1], io[0], io[1], numFrames);
}

Reverb2Unit::Reverb2Unit(std::shared_ptr<Node> input) : EffectNode(std::move(input))
{
    // Seeds every parameter from the kernel's defaults, so parameter() answers those before
    // anything is set.
    const dsp::FdnReverb::Parameters defaults;
    params_[DryWetMix] = static_cast<float>(defaults.dryWetMixPercent);
    params_[Gain] = static_cast<float>(defaults.gainDb);
    params_[MinDelayTime] = static_cast<float>(defaults.minDelaySeconds);
    params_[MaxDelayTime] = static_cast<float>(defaults.maxDelaySeconds);
    params_[DecayTimeAt0Hz] = static_cast<float>(defaults.decayAt0HzSeconds);
    params_[DecayTimeAtNyquist] = static_cast<float>(defaults.decayAtNyquistSeconds);
    params_[RandomizeReflections] = static_cast<float>(defaults.randomizeReflections);
}

void Reverb2Unit::setParameter(int id, float value)
{
    // Ids outside 0 to 6 are dropped; the release store pairs with the acquire loads in current().
    if (id >= 0 && id < kParameterCount)
        params_[static_cast<std::size_t>(id)].store(value, std::memory_order_release);
}

float Reverb2Unit::parameter(int id) const
{
    // An unknown id reads as 0.
    return id >= 0 && id < kParameterCount ? params_[static_cast<std::size_t>(id)].load() : 0.0f;
}

dsp::FdnReverb::Parameters Reverb2Unit::current() const noexcept
{
    dsp::FdnReverb::Parameters p;
    p.dryWetMixPercent = params_[DryWetMix].load(std::memory_order_acquire);
    p.gainDb = params_[Gain].load(std::memory_order_acquire);
    p.minDelaySeconds = params_[MinDelayTime].load(std::memory_order_acquire);
    p.maxDelaySeconds = params_[MaxDelayTime].load(std::memory_order_acquire);
    p.decayAt0HzSeconds = params_[DecayTimeAt0Hz].load(std::memory_order_acquire);
    p.decayAtNyquistSeconds = params_[DecayTimeAtNyquist].load(std::memory_order_acquire);
    p.randomizeReflections = params_[RandomizeReflections].load(std::memory_order_acquire);
    return p;
}

void Reverb2Unit::prepare(double sampleRate)
{
    EffectNode::prepare(sampleRate);
    // The kernel holds the current parameters before it is prepared at the rate.
    kernel_.setParameters(current());
    kernel_.prepare(sampleRate);
}

bool Reverb2Unit::wantsFreshTail() const noexcept
{
    // Only while the network holds a tail and the current values would reshape it; otherwise no
    // fresh tail is asked for.
    return kernel_.holdsTail() && kernel_.reshapes(current());
}

void Reverb2Unit::processEffect(float* const* io, int numFrames) noexcept
{
    kernel_.process(io[0], io[1], numFrames);
}

} // namespace platform::graph
