#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

namespace platform::dsp {

// A single-producer, single-consumer ring of values. The producer and the consumer each touch only their own
// index, and nothing but reset() allocates, so either side may be the audio thread. The name of each call
// says what a short ring does to it:
//   pushAll / popAll    move all of n values or none (false when there is not room or not enough)
//   pushSome / popSome  move what fits (or what is there) and return how many moved
// The capacity is at least what was asked for (a power of two). Allocator places the values (a ring that
// holds a minute of audio may want large pages).
template <typename T, typename Allocator = std::allocator<T>> class SpscRing
{
public:
    SpscRing() = default;
    explicit SpscRing(std::size_t capacity) { reset(capacity); }
    SpscRing(const SpscRing&) = delete;
    SpscRing& operator=(const SpscRing&) = delete;

    // main thread, while neither side runs: a ring of at least `capacity` values, empty
    void reset(std::size_t capacity)
    {
        std::size_t size = 2;
        while (size < capacity)
            size <<= 1;
        buffer_.assign(size, T{});
        mask_ = size - 1;
        write_.store(0, std::memory_order_relaxed);
        read_.store(0, std::memory_order_relaxed);
    }

    std::size_t capacity() const noexcept { return buffer_.size(); }
    // either side: values queued (the producer may add more meanwhile, the consumer take some)
    std::size_t readable() const noexcept
    {
        return write_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire);
    }
    std::size_t writable() const noexcept { return capacity() - readable(); }

    // producer, noexcept
    bool pushAll(const T* data, std::size_t n) noexcept
    {
        if (room() < n)
            return false;
        write(data, n);
        return true;
    }
    std::size_t pushSome(const T* data, std::size_t n) noexcept
    {
        n = std::min(n, room());
        write(data, n);
        return n;
    }
    // producer, noexcept: two planar channels interleaved into the ring, all `frames` pairs or none
    bool pushAllInterleaved(const T* left, const T* right, std::size_t frames) noexcept
    {
        if (room() < 2 * frames)
            return false;
        const std::size_t w = write_.load(std::memory_order_relaxed);
        for (std::size_t i = 0; i < frames; ++i) {
            buffer_[(w + 2 * i) & mask_] = left[i];
            buffer_[(w + 2 * i + 1) & mask_] = right[i];
        }
        write_.store(w + 2 * frames, std::memory_order_release);
        return true;
    }

    // consumer, noexcept
    bool popAll(T* out, std::size_t n) noexcept
    {
        if (queued() < n)
            return false;
        read(out, n);
        return true;
    }
    std::size_t popSome(T* out, std::size_t n) noexcept
    {
        n = std::min(n, queued());
        read(out, n);
        return n;
    }
    // consumer, noexcept: up to `frames` interleaved pairs into two planar channels; returns the frames
    std::size_t popSomeInterleaved(T* left, T* right, std::size_t frames) noexcept
    {
        const std::size_t r = read_.load(std::memory_order_relaxed);
        const std::size_t count = std::min(frames, queued() / 2);
        for (std::size_t i = 0; i < count; ++i) {
            left[i] = buffer_[(r + 2 * i) & mask_];
            right[i] = buffer_[(r + 2 * i + 1) & mask_];
        }
        read_.store(r + 2 * count, std::memory_order_release);
        return count;
    }
    // consumer, noexcept: drops up to n of the oldest values; returns how many
    std::size_t discardSome(std::size_t n) noexcept
    {
        const std::size_t r = read_.load(std::memory_order_relaxed);
        n = std::min(n, queued());
        read_.store(r + n, std::memory_order_release);
        return n;
    }

private:
    // producer: free room (the consumer's index acquired: what it read is no longer needed)
    std::size_t room() const noexcept
    {
        return buffer_.size() -
               (write_.load(std::memory_order_relaxed) - read_.load(std::memory_order_acquire));
    }
    // consumer: values written (the producer's index acquired: what it wrote is visible)
    std::size_t queued() const noexcept
    {
        return write_.load(std::memory_order_acquire) - read_.load(std::memory_order_relaxed);
    }
    void write(const T* data, std::size_t n) noexcept
    {
        const std::size_t w = write_.load(std::memory_order_relaxed);
        for (std::size_t i = 0; i < n; ++i)
            buffer_[(w + i) & mask_] = data[i];
        write_.store(w + n, std::memory_order_release);
    }
    void read(T* out, std::size_t n) noexcept
    {
        const std::size_t r = read_.load(std::memory_order_relaxed);
        for (std::size_t i = 0; i < n; ++i)
            out[i] = buffer_[(r + i) & mask_];
        read_.store(r + n, std::memory_order_release);
    }

    std::vector<T, Allocator> buffer_;
    std::size_t mask_ = 0;
    alignas(64) std::atomic<std::size_t> write_{0}; // values ever written; only the producer stores it
    alignas(64) std::atomic<std::size_t> read_{0};  // values ever read; only the consumer stores it
};

} // namespace platform::dsp
