#pragma once

#include "platform/dsp/smoother.h"
#include "platform/graph/node.h"

#include <array>
#include <atomic>
#include <vector>

namespace platform::graph {

// A node with one fixed input that can be started (played) or bypassed (stopped). A bypassed node passes
// its input untouched; a node counts as started when it is not bypassed. The switch itself cross-fades
// between the input and the effect over kSwitchFadeSeconds, so starting or bypassing while listening does
// not click; once faded out the node does no work. Starting again after a full fade-out begins from a
// cleared state, so no old tail comes back.
class EffectNode : public Node
{
public:
    static constexpr double kSwitchFadeSeconds = 0.01;

    // main thread (any thread is safe: one atomic store)
    void start() { bypassed_.store(false, std::memory_order_release); }
    void play() { start(); }
    void stop() { bypass(); }
    void bypass() { bypassed_.store(true, std::memory_order_release); }
    bool isStarted() const { return !bypassed_.load(std::memory_order_acquire); }
    bool isBypassed() const { return !isStarted(); }

protected:
    explicit EffectNode(std::shared_ptr<Node> input) : Node({std::move(input)}) {}

    void prepare(double sampleRate) override;
    // audio thread, noexcept: only called while started or fading
    virtual void processEffect(float* const* io, int numFrames) noexcept = 0;

private:
    void process(float* const* io, int numFrames) noexcept final;
    void processFading(float* const* io, int numFrames, float target) noexcept;

    static constexpr int kFadeChunk = 256;
    std::atomic<bool> bypassed_{false};
    // audio thread: the effect's share of the output, 0 (bypassed, idle) to 1 (started)
    float share_ = 1.0f;
    float shareStep_ = 1.0f / 480.0f;
    bool clear_ = false; // reset since the effect last ran
    std::array<std::vector<float>, kBusChannels> dry_;
};

// audio thread: one ramp for both channels
inline void applyStereoGain(dsp::Smoother& gain, float* const* io, int numFrames) noexcept
{
    if (!gain.isSmoothing()) {
        gain.applyGain(io[0], numFrames);
        gain.applyGain(io[1], numFrames);
        return;
    }
    for (int i = 0; i < numFrames; ++i) {
        const float g = gain.next();
        io[0][i] *= g;
        io[1][i] *= g;
    }
}

// Gains ramp over 20 ms: a 200x step does not click.
constexpr double kGainRampSeconds = 0.02;

} // namespace platform::graph
