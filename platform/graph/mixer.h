#pragma once

#include "platform/dsp/smoother.h"
#include "platform/graph/node.h"

#include <atomic>

namespace platform::graph {

// Sums its inputs and scales them by a smoothed volume (1 = unity, passes samples unchanged).
class Mixer final : public Node
{
public:
    explicit Mixer(std::vector<std::shared_ptr<Node>> inputs = {}, float volume = 1.0f);

    // main thread
    void addInput(std::shared_ptr<Node> node);
    void removeInput(const std::shared_ptr<Node>& node);
    bool hasInput(const std::shared_ptr<Node>& node) const;
    // any thread
    void setVolume(float volume) { volume_.store(volume, std::memory_order_release); }
    float volume() const { return volume_.load(std::memory_order_acquire); }

protected:
    void prepare(double sampleRate) override;
    void reset() noexcept override; // the volume jumps to its target: no ramp carries over a reset
    void process(float* const* io, int numFrames) noexcept override;

private:
    std::atomic<float> volume_;
    dsp::Smoother gain_;
};

// A gain stage with separate left and right gains; setting `gain` sets both. Gains are held within
// +-kMaxGain (a NaN keeps unity): the most the booster may amplify.
class Fader final : public Node
{
public:
    static constexpr float kMaxGain = 200.0f;
    static float clampGain(float gain);

    explicit Fader(std::shared_ptr<Node> input, float gain = 1.0f);

    // any thread
    void setGain(float gain);
    float gain() const { return leftGain(); }
    void setLeftGain(float gain) { left_.store(clampGain(gain), std::memory_order_release); }
    void setRightGain(float gain) { right_.store(clampGain(gain), std::memory_order_release); }
    float leftGain() const { return left_.load(std::memory_order_acquire); }
    float rightGain() const { return right_.load(std::memory_order_acquire); }

protected:
    void prepare(double sampleRate) override;
    void reset() noexcept override; // the gains jump to their targets: no ramp carries over a reset
    void process(float* const* io, int numFrames) noexcept override;

private:
    std::atomic<float> left_, right_;
    dsp::Smoother leftRamp_, rightRamp_;
};

} // namespace platform::graph
