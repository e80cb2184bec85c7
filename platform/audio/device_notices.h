#pragma once

#include "platform/audio/audio_device.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include <sys/eventfd.h>
#include <unistd.h>

namespace platform::audio {

// A descriptor that turns readable when a device posts a notice, so the main loop can wait on it instead of
// polling a device that has nothing to do (AudioDevice::noticeWakeFd()). Shared by a device and every state
// of it a library may still call into, so a late notice never writes to a descriptor that was closed.
class NoticeWake
{
public:
    NoticeWake() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~NoticeWake()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    NoticeWake(const NoticeWake&) = delete;
    NoticeWake& operator=(const NoticeWake&) = delete;

    int fd() const { return fd_; }
    // any thread, noexcept: never blocks (the counter saturates long before a device posts that much)
    void ring() noexcept
    {
        const std::uint64_t one = 1;
        if (fd_ >= 0 && ::write(fd_, &one, sizeof one) < 0) {
        }
    }
    // main thread: the descriptor is quiet again until the next ring
    void clear() noexcept
    {
        std::uint64_t count = 0;
        if (fd_ >= 0 && ::read(fd_, &count, sizeof count) < 0) {
        }
    }

private:
    int fd_;
};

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
        if (wake_)
            wake_->ring();
        return true;
    }

    // before any post: who is woken when a notice comes
    void setWake(std::shared_ptr<NoticeWake> wake) { wake_ = std::move(wake); }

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
    std::shared_ptr<NoticeWake> wake_;
};

} // namespace platform::audio
