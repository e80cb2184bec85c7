#pragma once

#include "platform/audio/audio_device.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace platform::audio {

// The notices a device has not handed out yet, in the order they came. Any thread may post (the server's
// threads, libpulse's loop, the main thread); only the main thread takes. Posting never allocates, locks or
// waits, so a server callback can post; when the queue is full the notice is dropped, except that loss is
// also kept in the device's own deviceLost().
class DeviceNotices
{
public:
    // any thread, noexcept: false when the queue was full
    bool post(DeviceNotice notice) noexcept
    {
        std::uint32_t w = write_.load(std::memory_order_relaxed);
        do {
            if (w - read_.load(std::memory_order_acquire) >= kSlots)
                return false;
        } while (
            !write_.compare_exchange_weak(w, w + 1, std::memory_order_acq_rel, std::memory_order_relaxed));
        slots_[w % kSlots].store(static_cast<std::uint8_t>(notice), std::memory_order_release);
        return true;
    }

    // main thread: the oldest notice, None when there is none (or its poster has not finished writing it)
    DeviceNotice take() noexcept
    {
        const std::uint32_t r = read_.load(std::memory_order_relaxed);
        auto& slot = slots_[r % kSlots];
        const std::uint8_t value = slot.load(std::memory_order_acquire);
        if (value == 0)
            return DeviceNotice::None;
        slot.store(0, std::memory_order_relaxed);
        read_.store(r + 1, std::memory_order_release);
        return static_cast<DeviceNotice>(value);
    }

    // main thread, while nobody posts: forgets what was not taken
    void clear() noexcept
    {
        while (take() != DeviceNotice::None) {
        }
    }

private:
    static constexpr std::uint32_t kSlots = 32;
    std::array<std::atomic<std::uint8_t>, kSlots> slots_{};
    std::atomic<std::uint32_t> write_{0};
    std::atomic<std::uint32_t> read_{0};
};

} // namespace platform::audio
