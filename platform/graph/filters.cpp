/*
 * Runs a biquad whose coefficients follow the shape the node asks for. When a new parameter
 * revision is seen, they glide there in fixed steps; after prepare() or reset() they jump straight
 * to the current shape.
 */
#include "platform/graph/filters.h"

#include <algorithm>
#include <cmath>

namespace platform::graph {

template <class Shape> void BiquadFilterNode<Shape>::prepare(double sampleRate)
{
    EffectNode::prepare(sampleRate);
    // At 48 kHz 0.01 s gives 480 samples; the minimum of 1 keeps the glide fraction from dividing
    // by zero.
    glideSamples_ = std::max(1, static_cast<int>(std::lround(kGlideSeconds * sampleRate)));
    // Changes stored before prepare() become the starting shape instead of being glided to.
    seen_ = revision_.load(std::memory_order_acquire);
    from_ = to_ = now_ = shape();
    glided_ = glideSamples_;
    biquad_.setCoefficients(design(sampleRate, now_));
    biquad_.reset();
    jump_ = false;
}

template <class Shape> void BiquadFilterNode<Shape>::reset() noexcept
{
    biquad_.reset();
    jump_ = true;
}

template <class Shape> void BiquadFilterNode<Shape>::processEffect(float* const* io, int numFrames) noexcept
{
    // The revision is read before shape(), so a parameter stored after this read bumps it again
    // and is picked up in the next block.
    const std::uint32_t revision = revision_.load(std::memory_order_acquire);
    if (jump_) {
        seen_ = revision;
        from_ = to_ = now_ = shape();
        glided_ = glideSamples_;
        biquad_.setCoefficients(design(sampleRate(), now_));
        jump_ = false;
    } else if (revision != seen_) {
        seen_ = revision;
        from_ = now_; // from wherever an earlier glide has got to
        to_ = shape();
        glided_ = 0;
    }
    int done = 0;
    // E.g. 480 samples in steps of 16 take 30 steps; the first ends at fraction 16/480 and the
    // last lands exactly on to_.
    while (glided_ < glideSamples_ && done < numFrames) {
        // The coefficients glide within each step towards the design at the step's end.
        const int n = std::min({kGlideStep, glideSamples_ - glided_, numFrames - done});
        glided_ += n;
        now_ =
            glided_ == glideSamples_ ? to_ : from_.towards(to_, static_cast<double>(glided_) / glideSamples_);
        biquad_.glideTo(design(sampleRate(), now_), n);
        float* part[kBusChannels] = {io[0] + done, io[1] + done};
        biquad_.process(part, kBusChannels, n);
        done += n;
    }
    // Once the glide has settled, the rest of the block runs on fixed coefficients.
    if (done < numFrames) {
        float* part[kBusChannels] = {io[0] + done, io[1] + done};
        biquad_.process(part, kBusChannels, numFrames - done);
    }
}

// The template's members are defined in this file, so only these two shapes can be used.
template class BiquadFilterNode<dsp::PassShape>;
template class BiquadFilterNode<dsp::PeakingShape>;

} // namespace platform::graph
