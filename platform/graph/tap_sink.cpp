#include "platform/graph/tap_sink.h"

#include <algorithm>

namespace platform::graph {

TapSink::TapSink(int bufferSize, double sampleRate, TapHandler handler)
    : bufferSize_(std::max(1, bufferSize)), sampleRate_(sampleRate), handler_(std::move(handler)),
      ring_(static_cast<std::size_t>(std::max(bufferSize_ * 8, 16384)) * kBusChannels), stamps_(256),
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
    if (sampleTime != expectedTime_) {
        const Stamp stamp{pushed_, sampleTime};
        if (!stamps_.pushAll(&stamp, 1)) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            return; // try again with the next block
        }
    }
    if (!ring_.pushAllInterleaved(channels[0], channels[1], static_cast<std::size_t>(numFrames))) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        expectedTime_ = -1; // the next block starts a new stretch
        return;
    }
    pushed_ += numFrames;
    expectedTime_ = sampleTime + numFrames;
}

void TapSink::poll()
{
    for (;;) {
        const auto want = static_cast<std::size_t>(bufferSize_ - filled_) * kBusChannels;
        const std::size_t readable = ring_.readable();
        if (readable == 0)
            return;
        if (filled_ == 0) {
            // The latest stamp at or before the next frame gives its time.
            for (;;) {
                if (!haveNext_)
                    haveNext_ = stamps_.popAll(&next_, 1);
                if (!haveNext_ || next_.frameIndex > popped_)
                    break;
                current_ = next_;
                haveNext_ = false;
            }
            blockStart_ = current_.sampleTime + (popped_ - current_.frameIndex);
        }
        const std::size_t got = ring_.popSome(scratch_.data(), std::min(want, readable));
        popped_ += static_cast<std::int64_t>(got / kBusChannels);
        const int frames = static_cast<int>(got / kBusChannels);
        for (int i = 0; i < frames; ++i) {
            block_[0][static_cast<std::size_t>(filled_ + i)] = scratch_[static_cast<std::size_t>(2 * i)];
            block_[1][static_cast<std::size_t>(filled_ + i)] = scratch_[static_cast<std::size_t>(2 * i + 1)];
        }
        filled_ += frames;
        if (filled_ < bufferSize_)
            return;
        filled_ = 0;
        const float* chans[kBusChannels] = {block_[0].data(), block_[1].data()};
        if (handler_)
            handler_(TapBuffer{chans, kBusChannels, bufferSize_, blockStart_, sampleRate_});
    }
}

} // namespace platform::graph
