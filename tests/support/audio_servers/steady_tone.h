#pragma once

// What the loaded-recording test and benchmark share: a load of busy threads beside the audio, and a check
// that a recorded steady tone runs on without a splice. Header-only, so the benchmarks can use it without the
// test libraries.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <thread>
#include <vector>

#include <sched.h>

namespace audio_test {

// Two busy threads per core the process may run on (a build beside the app), spinning from construction until
// stop() or the end. A run pinned to a few cores of a larger machine loads those (the machine's count would
// put all of its cores' threads on them).
class BusyLoad
{
public:
    explicit BusyLoad(unsigned threadsPerCore = 2)
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        const unsigned cores =
            ::sched_getaffinity(0, sizeof(allowed), &allowed) == 0
                ? static_cast<unsigned>(std::max(1, CPU_COUNT(&allowed)))
                : std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < cores * threadsPerCore; ++i)
            threads_.emplace_back([this] {
                volatile unsigned long spin = 0;
                while (!stop_.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }
    ~BusyLoad() { stop(); }
    BusyLoad(const BusyLoad&) = delete;
    BusyLoad& operator=(const BusyLoad&) = delete;

    void stop()
    {
        stop_.store(true);
        for (auto& t : threads_)
            if (t.joinable())
                t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// Where a recorded sine of a known frequency breaks: its samples obey x[n+1] = 2 cos(w) x[n] - x[n-1], so
// a splice (frames lost, or silence put in) leaves a residual of the tone's own size there, while the
// codec's noise leaves a small one.
struct SpliceCheck
{
    double amplitude = 0.0;       // of the tone (its peak, from its RMS)
    std::vector<long> splices;    // frames where a residual above a tenth of the amplitude starts
    double largestResidual = 0.0; // relative to the amplitude
};

inline SpliceCheck findSplices(const std::vector<float>& x, double frequencyHz, double rate, long from,
                               long to)
{
    SpliceCheck check;
    if (to - from < 3)
        return check;
    double sum = 0.0;
    for (long i = from; i < to; ++i)
        sum += static_cast<double>(x[static_cast<std::size_t>(i)]) * x[static_cast<std::size_t>(i)];
    check.amplitude = std::sqrt(2.0 * sum / static_cast<double>(to - from));
    if (check.amplitude <= 0.0)
        return check;
    const double c = 2.0 * std::cos(2.0 * M_PI * frequencyHz / rate);
    long lastSplice = -1'000'000;
    for (long i = from + 1; i + 1 < to; ++i) {
        const auto at = [&](long k) { return static_cast<double>(x[static_cast<std::size_t>(k)]); };
        const double residual = std::fabs(at(i + 1) - c * at(i) + at(i - 1)) / check.amplitude;
        check.largestResidual = std::max(check.largestResidual, residual);
        // One splice is one entry, however many samples around it show it.
        if (residual > 0.1) {
            if (i - lastSplice > static_cast<long>(rate / 100.0))
                check.splices.push_back(i);
            lastSplice = i;
        }
    }
    return check;
}

} // namespace audio_test
