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
    // A new tail for a new shape. A reverb's tail holds the energy its old decay built up; heard through the
    // gain a new decay calibrates its output with, an old long tail swells far above both the old and the
    // new steady sound. So when the parameters asked for would give the effect another tail while it
    // sounds, the node fades to its input as a bypass does, clears the effect, has it take the new
    // parameters and fades it back in: the sound never passes above the louder of the effect's old output
    // and its input, and the new tail builds up from silence.
    // audio thread: whether the parameters asked for now would give the effect another tail
    virtual bool wantsFreshTail() const noexcept { return false; }
    // audio thread (and main thread in prepare): the effect takes the parameters asked for now; held back
    // while the node fades out for a fresh tail
    virtual void takeParameters() noexcept {}

private:
    void process(float* const* io, int numFrames) noexcept final;
    void processFading(float* const* io, int numFrames, float target) noexcept;

    static constexpr int kFadeChunk = 256;
    std::atomic<bool> bypassed_{false};
    // audio thread: the effect's share of the output, 0 (bypassed, idle) to 1 (started)
    float share_ = 1.0f;
    float shareStep_ = 1.0f / 480.0f;
    bool clear_ = false;      // reset since the effect last ran
    bool refreshing_ = false; // fading out for a fresh tail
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
