#pragma once

#include "platform/dsp/stereo_dc_blocker.h"
#include "platform/graph/node.h"

namespace platform::graph {

// Takes out DC and the slowest drifts (a first-order high-pass at a few hertz), always on. The listening
// path runs through one before the booster: at 200x even a small offset of the microphone would reach the
// output clamp.
class DcBlockingFilter final : public Node
{
public:
    explicit DcBlockingFilter(std::shared_ptr<Node> input) : Node({std::move(input)}) {}

protected:
    void prepare(double sampleRate) override
    {
        Node::prepare(sampleRate);
        blocker_.prepare(sampleRate);
    }
    void reset() noexcept override { blocker_.reset(); }
    void process(float* const* io, int numFrames) noexcept override
    {
        blocker_.process(io[0], io[1], numFrames);
    }

private:
    dsp::StereoDcBlocker blocker_;
};

} // namespace platform::graph
