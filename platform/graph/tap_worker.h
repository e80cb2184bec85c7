#pragma once

#include <atomic>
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
    // main thread: an engine starts or stops rendering (on its audio thread, or offline on the caller's).
    // While none renders nothing fills or drains the pollables' rings: after one more visit the worker sleeps
    // until a start or a wake(), so an app at rest does not wake for it.
    static void renderingStarted();
    static void renderingStopped();
    // any thread but the worker: something a pollable does on its visit is wanted now (a player asked to
    // play reads ahead before any engine renders it)
    static void wake();
    static constexpr int kBusyMs = 5;

private:
    TapWorker();
    ~TapWorker();
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Pollable*> items_;
    bool quit_ = false;
    bool woken_ = false; // a wake() came since the last visit began
    static std::atomic<int> rendering_;
    std::thread thread_;
};

} // namespace platform::graph
