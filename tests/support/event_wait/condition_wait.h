#pragma once

#include <chrono>
#include <thread>

namespace testing_support {

// Waits until done() holds without running any event loop (queued work stays queued; usable where there is
// no Qt at all), looking every fifth of a millisecond; false when milliseconds pass first.
template <typename Predicate> bool waitWithoutEvents(Predicate done, int milliseconds = 5000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

} // namespace testing_support
