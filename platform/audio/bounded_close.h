#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace platform::audio {

// How long a device's close() waits for its library to let go of a stream or client whose server or hardware
// stopped answering; past that the close goes on in the background (closeWithin below).
inline constexpr auto kStalledCloseLimit = std::chrono::milliseconds(1500);
// How long a device's stop() waits for a callback that is under way.
inline constexpr auto kCallbackEndLimit = std::chrono::milliseconds(1000);

// main thread: runs close() on a thread of its own and waits for it at most `limit`. A library whose server
// or hardware stopped answering can keep its close waiting for good; the caller goes on after the limit, and
// close() (with whatever it holds: the state the library's callbacks point at) finishes in the background.
inline void closeWithin(std::chrono::milliseconds limit, std::function<void()> close)
{
    struct Done
    {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
    };
    auto done = std::make_shared<Done>();
    std::thread([done, close = std::move(close)] {
        close();
        std::lock_guard lock(done->mutex);
        done->done = true;
        done->cv.notify_all();
    }).detach();
    std::unique_lock lock(done->mutex);
    done->cv.wait_for(lock, limit, [&] { return done->done; });
}

} // namespace platform::audio
