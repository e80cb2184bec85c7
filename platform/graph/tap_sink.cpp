#include "platform/graph/tap_sink.h"

#include <algorithm>

namespace platform::graph {

TapSink::TapSink(int bufferSize, double sampleRate, TapHandler handler, std::int64_t queueFrames)
    : bufferSize_(std::clamp(bufferSize, 1, kMaxTapFrames)), sampleRate_(sampleRate), handler_(std::move(handler)),
      ring_(static_cast<std::size_t>(std::max({std::int64_t{bufferSize_} * 8, std::int64_t{16384},
                                               std::min(queueFrames, std::int64_t{kMaxTapQueueFrames})})) *
            kBusChannels),
      stamps_(256),
      scratch_(static_cast<std::size_t>(bufferSize_) * kBusChannels)
{
    for (auto& ch : block_)
        ch.assign(static_cast<std::size_t>(bufferSize_), 0.0f);
    TapWorker::instance().add(this);
}

TapSink::~TapSink()
{
    TapWorker::instance().remove(this);
}

void TapSink::detach()
{
    TapWorker::instance().remove(this);
    handler_ = nullptr;
}

void TapSink::consume(const float* const* channels, int numFrames, std::int64_t sampleTime) noexcept
{
    // Room is checked first: a block that will not fit pushes no stamp either, so a long stall fills neither
    // ring with stamps for frames that never come. Only this thread adds, so the room can only grow.
    if (ring_.writable() < static_cast<std::size_t>(numFrames) * kBusChannels) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        expectedTime_ = -1; // the next block starts a new stretch
        return;
    }
    if (sampleTime != expectedTime_) {
        const Stamp stamp{pushed_, sampleTime};
        if (!stamps_.pushAll(&stamp, 1)) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            return; // try again with the next block
        }
    }
    ring_.pushAllInterleaved(channels[0], channels[1], static_cast<std::size_t>(numFrames));
    pushed_ += numFrames;
    expectedTime_ = sampleTime + numFrames;
}

void TapSink::poll()
{
    for (;;) {
        const std::size_t readable = ring_.readable();
        if (readable == 0)
            return;
        // Every stamp up to the next frame: a stamp inside a block marks a break in the stream (frames the
        // ring had no room for, or a clock that jumped). The frames of the block before the break are
        // dropped and counted, so that a block never spans a break and its time holds for all its frames.
        for (;;) {
            if (!haveNext_)
                haveNext_ = stamps_.popAll(&next_, 1);
            if (!haveNext_ || next_.frameIndex > popped_)
                break;
            if (filled_ > 0 && next_.sampleTime != blockStart_ + filled_) {
                dropped_.fetch_add(1, std::memory_order_relaxed);
                filled_ = 0;
            }
            current_ = next_;
            haveNext_ = false;
        }
        if (filled_ == 0)
            blockStart_ = current_.sampleTime + (popped_ - current_.frameIndex);
        // Up to the end of the block, and never past the next stamp.
        auto wantFrames = static_cast<std::int64_t>(bufferSize_ - filled_);
        if (haveNext_)
            wantFrames = std::min(wantFrames, next_.frameIndex - popped_);
        const auto want = static_cast<std::size_t>(wantFrames) * kBusChannels;
        const std::size_t got = ring_.popSome(scratch_.data(), std::min(want, readable));
        popped_ += static_cast<std::int64_t>(got / kBusChannels);
        const int frames = static_cast<int>(got / kBusChannels);
        for (int i = 0; i < frames; ++i) {
            block_[0][static_cast<std::size_t>(filled_ + i)] = scratch_[static_cast<std::size_t>(2 * i)];
            block_[1][static_cast<std::size_t>(filled_ + i)] = scratch_[static_cast<std::size_t>(2 * i + 1)];
        }
        filled_ += frames;
        if (filled_ < bufferSize_)
            continue; // more in the ring, or a stamp next, or nothing (then the loop returns)
        filled_ = 0;
        const float* chans[kBusChannels] = {block_[0].data(), block_[1].data()};
        if (handler_)
            handler_(TapBuffer{chans, kBusChannels, bufferSize_, blockStart_, sampleRate_});
    }
}

} // namespace platform::graph
