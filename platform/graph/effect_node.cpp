#include "platform/graph/effect_node.h"

#include "platform/dsp/param.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::graph {

void EffectNode::prepare(double sampleRate)
{
    Node::prepare(sampleRate);
    shareStep_ = 1.0f / static_cast<float>(std::max(1.0, std::round(kSwitchFadeSeconds * sampleRate)));
    for (auto& channel : dry_)
        channel.assign(kFadeChunk, 0.0f);
    share_ = isStarted() ? 1.0f : 0.0f;
    clear_ = false;
    refreshing_ = false;
}

void EffectNode::process(float* const* io, int numFrames) noexcept
{
    const bool bypassed = bypassed_.load(std::memory_order_acquire);
    if (!refreshing_ && !bypassed && share_ > 0.0f && wantsFreshTail())
        refreshing_ = true;
    if (refreshing_ && dsp::exactlyEqual(share_, 0.0f)) {
        // Faded out to the input: the old tail goes, and the new shape starts from silence.
        reset();
        clear_ = true;
        refreshing_ = false;
    }
    if (!refreshing_)
        takeParameters();
    const float target = bypassed || refreshing_ ? 0.0f : 1.0f;
    if (dsp::exactlyEqual(share_, target)) {
        if (target > 0.0f) {
            processEffect(io, numFrames);
        } else if (!clear_) {
            // Bypassed and faded out: the input passes untouched. The tail is cleared now, in a block that
            // does no other work, rather than when the node starts again.
            reset();
            clear_ = true;
        }
        return;
    }
    if (dsp::exactlyEqual(share_, 0.0f) && !clear_)
        reset(); // a fresh start: no old tail
    clear_ = false;
    for (int done = 0; done < numFrames; done += kFadeChunk) {
        const int n = std::min(kFadeChunk, numFrames - done);
        float* part[kBusChannels] = {io[0] + done, io[1] + done};
        processFading(part, n, target);
    }
}

void EffectNode::processFading(float* const* io, int numFrames, float target) noexcept
{
    if (dsp::exactlyEqual(share_, target)) { // the fade ended in an earlier chunk of this block
        if (target > 0.0f)
            processEffect(io, numFrames);
        return;
    }
    const auto bytes = static_cast<std::size_t>(numFrames) * sizeof(float);
    for (int ch = 0; ch < kBusChannels; ++ch)
        std::memcpy(dry_[static_cast<std::size_t>(ch)].data(), io[ch], bytes);
    processEffect(io, numFrames);
    const float step = target > share_ ? shareStep_ : -shareStep_;
    float share = share_;
    for (int i = 0; i < numFrames; ++i) {
        share = std::clamp(share + step, 0.0f, 1.0f);
        for (int ch = 0; ch < kBusChannels; ++ch) {
            const float dry = dry_[static_cast<std::size_t>(ch)][static_cast<std::size_t>(i)];
            io[ch][i] = dry + share * (io[ch][i] - dry);
        }
    }
    share_ = share;
}

} // namespace platform::graph
