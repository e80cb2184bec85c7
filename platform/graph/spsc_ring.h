#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

namespace platform::graph {

// Single-producer single-consumer ring. The producer (audio thread) and the consumer (a worker) each touch
// only their own index; capacity is fixed at construction, so neither side allocates.
template <typename T> class SpscQueue
{
public:
    explicit SpscQueue(std::size_t capacity) : buffer_(roundUp(capacity)), mask_(buffer_.size() - 1) {}

    std::size_t capacity() const noexcept { return buffer_.size(); }
    // consumer side
    std::size_t readable() const noexcept
    {
        return write_.load(std::memory_order_acquire) - read_.load(std::memory_order_relaxed);
    }

    // producer, noexcept: writes all of `n` or nothing; false when there is no room
    bool push(const T* data, std::size_t n) noexcept
    {
        const std::size_t w = write_.load(std::memory_order_relaxed);
        const std::size_t r = read_.load(std::memory_order_acquire);
        if (buffer_.size() - (w - r) < n)
            return false;
        for (std::size_t i = 0; i < n; ++i)
            buffer_[(w + i) & mask_] = data[i];
        write_.store(w + n, std::memory_order_release);
        return true;
    }
    // producer: interleaves two planar channels into the ring
    bool pushInterleaved(const T* left, const T* right, std::size_t frames) noexcept
    {
        const std::size_t w = write_.load(std::memory_order_relaxed);
        const std::size_t r = read_.load(std::memory_order_acquire);
        if (buffer_.size() - (w - r) < 2 * frames)
            return false;
        for (std::size_t i = 0; i < frames; ++i) {
            buffer_[(w + 2 * i) & mask_] = left[i];
            buffer_[(w + 2 * i + 1) & mask_] = right[i];
        }
        write_.store(w + 2 * frames, std::memory_order_release);
        return true;
    }
    // consumer: up to n values
    std::size_t pop(T* out, std::size_t n) noexcept
    {
        const std::size_t r = read_.load(std::memory_order_relaxed);
        const std::size_t avail = write_.load(std::memory_order_acquire) - r;
        const std::size_t count = std::min(n, avail);
        for (std::size_t i = 0; i < count; ++i)
            out[i] = buffer_[(r + i) & mask_];
        read_.store(r + count, std::memory_order_release);
        return count;
    }

    // consumer: drops up to n values
    std::size_t discard(std::size_t n) noexcept
    {
        const std::size_t r = read_.load(std::memory_order_relaxed);
        const std::size_t count = std::min(n, write_.load(std::memory_order_acquire) - r);
        read_.store(r + count, std::memory_order_release);
        return count;
    }
    // consumer: up to `frames` interleaved pairs into two planar channels; returns frames
    std::size_t popInterleaved(T* left, T* right, std::size_t frames) noexcept
    {
        const std::size_t r = read_.load(std::memory_order_relaxed);
        const std::size_t count = std::min(frames, (write_.load(std::memory_order_acquire) - r) / 2);
        for (std::size_t i = 0; i < count; ++i) {
            left[i] = buffer_[(r + 2 * i) & mask_];
            right[i] = buffer_[(r + 2 * i + 1) & mask_];
        }
        read_.store(r + 2 * count, std::memory_order_release);
        return count;
    }

private:
    static std::size_t roundUp(std::size_t n)
    {
        std::size_t size = 2;
        while (size < n)
            size <<= 1;
        return size;
    }
    std::vector<T> buffer_;
    std::size_t mask_;
    alignas(64) std::atomic<std::size_t> write_{0};
    alignas(64) std::atomic<std::size_t> read_{0};
};

using SpscRing = SpscQueue<float>;

} // namespace platform::graph
