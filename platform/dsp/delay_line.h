#pragma once

#include <cstddef>
#include <vector>

namespace platform::dsp {

// Circular delay line with a power-of-two buffer; sized once in prepare(), never grown afterwards.
class DelayLine
{
public:
    // main thread: room for at least maxDelaySamples of delay
    void prepare(std::size_t maxDelaySamples)
    {
        std::size_t size = 1;
        while (size < maxDelaySamples + 4)
            size <<= 1;
        buffer_.assign(size, 0.0f);
        mask_ = size - 1;
        write_ = 0;
    }
    void reset() noexcept { std::fill(buffer_.begin(), buffer_.end(), 0.0f); }
    std::size_t capacity() const noexcept { return buffer_.size() - 4; }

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
};

} // namespace platform::dsp
