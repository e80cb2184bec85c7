/*
 * Gain stages of the graph. Mixer scales the inputs the engine has already summed into io by one
 * smoothed volume. Fader scales its single input's left and right channels separately. Each reads
 * its atomic gains once per block on the audio thread and hands them to a smoother as a target.
 * prepare() seeds the smoother with the current gain, and reset() jumps straight to it.
 */
#include "platform/graph/mixer.h"

#include "platform/dsp/param.h"
#include "platform/graph/effect_node.h"

#include <algorithm>

namespace platform::graph {

namespace {
// Gains are finite and within +-1000 (60 dB); a NaN request keeps unity.
float safeGain(float gain) noexcept
{
    return static_cast<float>(dsp::clampParam(gain, -1000.0, 1000.0, 1.0));
}
} // namespace

Mixer::Mixer(std::vector<std::shared_ptr<Node>> inputs, float volume)
    : Node(std::move(inputs)), volume_(volume)
{
}

void Mixer::addInput(std::shared_ptr<Node> node)
{
    // Null and already present nodes are ignored, so they cause no recompile.
    if (!node || hasInput(node))
        return;
    auto inputs = connections();
    inputs.push_back(std::move(node));
    setInputs(std::move(inputs));
}

void Mixer::removeInput(const std::shared_ptr<Node>& node)
{
    if (!hasInput(node))
        return;
    auto inputs = connections();
    // Erases every copy of the node, including duplicates passed to the constructor, which does
    // not remove them.
    inputs.erase(std::remove(inputs.begin(), inputs.end(), node), inputs.end());
    setInputs(std::move(inputs));
}

bool Mixer::hasInput(const std::shared_ptr<Node>& node) const
{
    const auto& inputs = connections();
    return std::find(inputs.begin(), inputs.end(), node) != inputs.end();
}

void Mixer::prepare(double sampleRate)
{
    Node::prepare(sampleRate);
    gain_.prepare(sampleRate, kGainRampSeconds, safeGain(volume()));
}

void Mixer::reset() noexcept
{
    gain_.setImmediate(safeGain(volume()));
}

void Mixer::process(float* const* io, int numFrames) noexcept
{
    gain_.setTarget(safeGain(volume_.load(std::memory_order_acquire)));
    applyStereoGain(gain_, io, numFrames);
}

float Fader::clampGain(float gain)
{
    // For example, 500 gives 200, -300 gives -200 and NaN gives 1.
    return static_cast<float>(dsp::clampParam(gain, -kMaxGain, kMaxGain, 1.0));
}

// A null input is dropped by Node's constructor, which leaves the fader with no inputs.
Fader::Fader(std::shared_ptr<Node> input, float gain)
    : Node({std::move(input)}), left_(clampGain(gain)), right_(clampGain(gain))
{
}

void Fader::setGain(float gain)
{
    // These are two separate stores, so a block may see the new left gain with the old right one.
    setLeftGain(gain);
    setRightGain(gain);
}

void Fader::prepare(double sampleRate)
{
    Node::prepare(sampleRate);
    leftRamp_.prepare(sampleRate, kGainRampSeconds, leftGain());
    rightRamp_.prepare(sampleRate, kGainRampSeconds, rightGain());
}

void Fader::reset() noexcept
{
    leftRamp_.setImmediate(safeGain(leftGain()));
    rightRamp_.setImmediate(safeGain(rightGain()));
}

void Fader::process(float* const* io, int numFrames) noexcept
{
    leftRamp_.setTarget(left_.load(std::memory_order_acquire));
    rightRamp_.setTarget(right_.load(std::memory_order_acquire));
    leftRamp_.applyGain(io[0], numFrames);
    rightRamp_.applyGain(io[1], numFrames);
}

} // namespace platform::graph
