#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace platform::dsp {

// Circular delay line with a power-of-two buffer; sized once in prepare(), never grown afterwards.
//
// Clearing on the audio thread costs only what can be read: clearReadable(d) zeroes the newest d + 1
// samples, and the line remembers how far back its samples are known to be clean (cleared, or written
// since), so that a later longer tap first zeroes only the stretch it newly reaches (ensureClean). A kernel
// reports the samples it pushed with markWritten() once per block.
class DelayLine
{
public:
    // main thread: room for at least maxDelaySamples of delay; all clear
    void prepare(std::size_t maxDelaySamples)
    {
        std::size_t size = 1;
        while (size < maxDelaySamples + 4)
            size <<= 1;
        buffer_.assign(size, 0.0f);
        mask_ = size - 1;
        write_ = 0;
        clean_ = size;
    }
    std::size_t capacity() const noexcept { return buffer_.size() - 4; }

    // audio thread: forgets everything, then zeroes what a tap of up to `delay` can read
    void clearReadable(std::size_t delay) noexcept
    {
        clean_ = 0;
        ensureClean(delay);
    }
    // audio thread: a tap of up to `delay` (interpolated ones read one further) reads nothing stale
    void ensureClean(std::size_t delay) noexcept
    {
        const std::size_t want = std::min(delay + 2, buffer_.size());
        for (std::size_t back = clean_ + 1; back <= want; ++back)
            buffer_[(write_ - back) & mask_] = 0.0f;
        clean_ = std::max(clean_, want);
    }
    void markWritten(std::size_t samples) noexcept { clean_ = std::min(clean_ + samples, buffer_.size()); }

    void push(float x) noexcept
    {
        buffer_[write_] = x;
        write_ = (write_ + 1) & mask_;
    }
    // Sample written `delay` pushes ago (delay >= 1).
    float tap(std::size_t delay) const noexcept { return buffer_[(write_ - delay) & mask_]; }
    // Linear interpolation between whole-sample taps (delay >= 1).
    float tapFractional(double delay) const noexcept
    {
        const auto whole = static_cast<std::size_t>(delay);
        const auto frac = static_cast<float>(delay - static_cast<double>(whole));
        const float a = tap(whole);
        const float b = tap(whole + 1);
        return a + frac * (b - a);
    }

private:
    std::vector<float> buffer_;
    std::size_t mask_ = 0;
    std::size_t write_ = 0;
    std::size_t clean_ = 0; // the newest clean_ samples hold nothing stale
};

} // namespace platform::dsp
