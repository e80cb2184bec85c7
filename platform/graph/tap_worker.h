#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::graph {

// Something the tap worker visits every few milliseconds, on its own thread.
class Pollable
{
public:
    virtual ~Pollable() = default;
    virtual void poll() = 0;
};

// The layer's worker thread: drains tap rings into their handlers and delivers player completions, so the
// audio thread only ever stores into rings and atomics. Handlers run on this thread and must not add or
// remove pollables.
class TapWorker
{
public:
    static TapWorker& instance();
    void add(Pollable* p);    // any thread but the worker
    void remove(Pollable* p); // returns once p is not being polled and will not be again
    // Polls everything once now (tests and offline renders use it to flush).
    void pollNow();

private:
    TapWorker();
    ~TapWorker();
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Pollable*> items_;
    bool quit_ = false;
    std::thread thread_;
};

} // namespace platform::graph
