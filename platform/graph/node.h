#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::graph {

class AudioEngine;
class TapSink;

// Every bus in the graph is stereo, planar 32-bit float.
constexpr int kBusChannels = 2;

// The largest tap block (about 22 s at 48 kHz) and the longest queue a tap may ask for (about 87 s): the
// queue and the blocks are allocated when the tap is installed, never on the audio thread.
constexpr int kMaxTapFrames = 1 << 20;
constexpr int kMaxTapQueueFrames = 1 << 22;

// Receives a node's output on the audio thread, after the node has processed a block.
class OutputSink
{
public:
    virtual ~OutputSink() = default;
    // audio thread, noexcept
    virtual void consume(const float* const* channels, int numFrames, std::int64_t sampleTime) noexcept = 0;
};

// One block handed to a tap handler, on the tap worker thread.
struct TapBuffer
{
    const float* const* channels = nullptr;
    int numChannels = kBusChannels;
    int numFrames = 0;
    std::int64_t sampleTime = 0; // engine sample time of the first frame
    double sampleRate = 0.0;
};
using TapHandler = std::function<void(const TapBuffer&)>;

// A node of the graph. Nodes are made on their inputs (shared, fixed for effects; a mixer's inputs change)
// and owned by shared pointers: the fields of whoever built the graph and the engine's compiled plan.
// Parameters are atomics that the audio thread reads once per block; every structural change (inputs,
// taps, sinks) makes the engine compile a new plan on the calling thread, which must be the main thread.
class Node : public std::enable_shared_from_this<Node>
{
public:
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // main thread
    const std::vector<std::shared_ptr<Node>>& connections() const { return inputs_; }
    // A tap on bus 0 (the only bus): the handler gets blocks of bufferSize frames (1 to kMaxTapFrames) on
    // the tap worker thread while the node renders. Frames wait in a queue of at least queueFrames (at most
    // kMaxTapQueueFrames; 0: eight blocks, 16384 frames at least) while the handler is busy. One tap per
    // bus; a second install fails.
    bool installTap(int bus, int bufferSize, TapHandler handler, std::string& error, int queueFrames = 0);
    void removeTap(int bus);
    bool hasTap() const { return tap_ != nullptr; }
    // Blocks the tap lost (its queue was full, or a block was cut by a break in the stream); each lost
    // stretch also shows as a jump in the sample times of the blocks delivered. 0 without a tap.
    std::uint64_t tapDroppedBlocks() const;
    bool isAttached() const; // part of the plan of an engine that exists
    double sampleRate() const { return preparedRate_; }
    // any thread: engine sample time just after the node's last rendered block, -1 before any
    std::int64_t lastRenderSampleTime() const { return lastRender_.load(std::memory_order_acquire); }

    // main thread: sinks of the layer's own taps (level meter, recorder)
    void addSink(std::shared_ptr<OutputSink> sink);
    void removeSink(const std::shared_ptr<OutputSink>& sink);

protected:
    explicit Node(std::vector<std::shared_ptr<Node>> inputs = {});

    // main thread: allocate and compute rate constants; also clears state
    virtual void prepare(double sampleRate);
    // audio thread, noexcept: clears filter history and tails, keeps parameters
    virtual void reset() noexcept {}
    // audio thread, noexcept: the summed inputs are in io; process in place
    virtual void process(float* const* io, int numFrames) noexcept = 0;
    // Offline rendering only, on the rendering thread before each block: a node that streams from a
    // worker fetches what the block needs here, since no audio deadline waits for it.
    virtual void pullAhead(int /*numFrames*/) noexcept {}

    void setInputs(std::vector<std::shared_ptr<Node>> inputs); // main thread; recompiles
    void structureChanged();
    // main thread: frees `garbage` once the audio thread cannot be looking at it any more
    void retire(std::shared_ptr<void> garbage);

private:
    friend class AudioEngine;
    std::vector<std::shared_ptr<Node>> inputs_;
    std::vector<std::shared_ptr<OutputSink>> sinks_;
    std::shared_ptr<TapSink> tap_;
    std::weak_ptr<AudioEngine> engine_;
    double preparedRate_ = 0.0;
    std::atomic<std::int64_t> lastRender_{-1};
};

// The engine's input: the capture device's signal (a mono device is copied to both channels).
class InputNode final : public Node
{
public:
    InputNode() = default;
    double inputSampleRate() const { return inputRate_; } // bus 0

protected:
    void process(float* const*, int) noexcept override {}

private:
    friend class AudioEngine;
    double inputRate_ = 0.0;
};

} // namespace platform::graph
