#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

namespace platform::audio {

// A single-producer, single-consumer ring of floats, sized once before either side runs. push() and pop()
// never allocate, lock or wait: they move what fits and return how many samples moved.
class SpscRing
{
public:
    // main thread, before the producer and consumer start
    void reset(std::size_t capacity)
    {
        buffer_.assign(capacity + 1, 0.0f);
        head_.store(0, std::memory_order_relaxed);
        tail_.store(0, std::memory_order_relaxed);
    }

    std::size_t capacity() const { return buffer_.empty() ? 0 : buffer_.size() - 1; }

    // producer thread, noexcept
    std::size_t push(const float* data, std::size_t count) noexcept
    {
        const std::size_t size = buffer_.size();
        const std::size_t head = head_.load(std::memory_order_relaxed);
        const std::size_t tail = tail_.load(std::memory_order_acquire); // pairs with pop's release
        const std::size_t free = size == 0 ? 0 : (tail + size - head - 1) % size;
        const std::size_t n = count < free ? count : free;
        for (std::size_t i = 0; i < n; ++i)
            buffer_[(head + i) % size] = data[i];
        head_.store((head + n) % (size == 0 ? 1 : size), std::memory_order_release);
        return n;
    }

    // consumer thread, noexcept
    std::size_t pop(float* data, std::size_t count) noexcept
    {
        const std::size_t size = buffer_.size();
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        const std::size_t head = head_.load(std::memory_order_acquire); // pairs with push's release
        const std::size_t used = size == 0 ? 0 : (head + size - tail) % size;
        const std::size_t n = count < used ? count : used;
        for (std::size_t i = 0; i < n; ++i)
            data[i] = buffer_[(tail + i) % size];
        tail_.store((tail + n) % (size == 0 ? 1 : size), std::memory_order_release);
        return n;
    }

    // consumer thread, noexcept: drops up to count of the oldest samples
    std::size_t discard(std::size_t count) noexcept
    {
        const std::size_t size = buffer_.size();
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        const std::size_t head = head_.load(std::memory_order_acquire);
        const std::size_t used = size == 0 ? 0 : (head + size - tail) % size;
        const std::size_t n = count < used ? count : used;
        tail_.store((tail + n) % (size == 0 ? 1 : size), std::memory_order_release);
        return n;
    }

    // either side
    std::size_t available() const noexcept
    {
        const std::size_t size = buffer_.size();
        if (size == 0)
            return 0;
        return (head_.load(std::memory_order_acquire) + size - tail_.load(std::memory_order_acquire)) % size;
    }

private:
    std::vector<float> buffer_;
    std::atomic<std::size_t> head_{0};
    std::atomic<std::size_t> tail_{0};
};

} // namespace platform::audio
