#include "platform/graph/filters.h"

#include "platform/dsp/param.h"

namespace platform::graph {

BiquadFilterNode::BiquadFilterNode(std::shared_ptr<Node> input, float a, float b, float c)
    : EffectNode(std::move(input)), a_(a), b_(b), c_(c)
{
}

void BiquadFilterNode::prepare(double sampleRate)
{
    EffectNode::prepare(sampleRate);
    seenA_ = a_.load();
    seenB_ = b_.load();
    seenC_ = c_.load();
    biquad_.setCoefficients(design(sampleRate, seenA_, seenB_, seenC_));
    biquad_.reset();
}

void BiquadFilterNode::processEffect(float* const* io, int numFrames) noexcept
{
    const float a = a_.load(std::memory_order_acquire);
    const float b = b_.load(std::memory_order_acquire);
    const float c = c_.load(std::memory_order_acquire);
    if (!dsp::exactlyEqual(a, seenA_) || !dsp::exactlyEqual(b, seenB_) || !dsp::exactlyEqual(c, seenC_)) {
        seenA_ = a;
        seenB_ = b;
        seenC_ = c;
        biquad_.setCoefficients(design(sampleRate(), a, b, c));
    }
    biquad_.process(io, kBusChannels, numFrames);
}

} // namespace platform::graph
