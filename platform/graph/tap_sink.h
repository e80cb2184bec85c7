#pragma once

#include "platform/dsp/spsc_ring.h"
#include "platform/graph/node.h"
#include "platform/graph/tap_worker.h"

#include <array>
#include <atomic>
#include <vector>

namespace platform::graph {

// A node's output handed from the audio thread through a ring to the tap worker, which calls the handler
// with blocks of exactly bufferSize frames, each of frames contiguous in time. A full ring drops the block and
// counts it; the frames of a block cut short by such a break are dropped and counted too, so that the handler
// sees every loss as a jump in sampleTime.
class TapSink final : public OutputSink, public Pollable
{
public:
    // main thread; registers with the worker. The ring holds at least queueFrames (capped at
    // kMaxTapQueueFrames), eight blocks and 16384 frames.
    TapSink(int bufferSize, double sampleRate, TapHandler handler, std::int64_t queueFrames = 0);
    ~TapSink() override;                                            // main thread; unregisters

    // main thread: no handler call runs after this returns (the plan may still hold the sink a while)
    void detach();

    void consume(const float* const* channels, int numFrames, std::int64_t sampleTime) noexcept override;
    void poll() override;
    std::uint64_t droppedBlocks() const { return dropped_.load(); }

private:
    int bufferSize_;
    double sampleRate_;
    TapHandler handler_;
    // Where the frames belong in time: a stamp is pushed whenever the stream is not contiguous.
    struct Stamp
    {
        std::int64_t frameIndex = 0; // frames pushed before the stamped one
        std::int64_t sampleTime = 0;
    };
    dsp::SpscRing<float> ring_;
    dsp::SpscRing<Stamp> stamps_;
    // audio thread
    std::int64_t pushed_ = 0;
    std::int64_t expectedTime_ = -1;
    std::atomic<std::uint64_t> dropped_{0};
    // worker side
    std::vector<float> scratch_;
    std::array<std::vector<float>, kBusChannels> block_;
    int filled_ = 0;
    std::int64_t blockStart_ = 0;
    std::int64_t popped_ = 0;
    Stamp current_;
    bool haveNext_ = false;
    Stamp next_;
};

} // namespace platform::graph
