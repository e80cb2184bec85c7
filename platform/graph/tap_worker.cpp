/*
 * A single process-wide worker thread visits every registered Pollable while holding one mutex.
 * Because add, remove and pollNow take the same mutex, none of them can run during a visit. While
 * the static rendering count is above zero, the worker revisits every kBusyMs. When the count is
 * zero, it sleeps until a wake(), a rendering start or quit.
 */
#include "platform/graph/tap_worker.h"

#include <algorithm>
#include <chrono>

namespace platform::graph {

TapWorker& TapWorker::instance()
{
    static TapWorker worker;
    return worker;
}

TapWorker::TapWorker() : thread_([this] { run(); }) {}

TapWorker::~TapWorker()
{
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    // quit_ is set under the mutex, so run sees it at its next wait or loop check, and the join
    // waits for any visit in progress to finish.
    thread_.join();
}

void TapWorker::add(Pollable* p)
{
    std::lock_guard lock(mutex_);
    items_.push_back(p);
}

void TapWorker::remove(Pollable* p)
{
    std::lock_guard lock(mutex_);
    // The worker holds this mutex for a whole visit, so once remove returns, p is neither mid-poll
    // nor in the list.
    items_.erase(std::remove(items_.begin(), items_.end(), p), items_.end());
}

void TapWorker::pollNow()
{
    std::lock_guard lock(mutex_);
    for (Pollable* p : items_)
        p->poll();
}

std::atomic<int> TapWorker::rendering_{0};

void TapWorker::renderingStarted()
{
    // Only the first of overlapping renders wakes the worker: a count going from 0 to 1 wakes it,
    // but 1 to 2 does not, since the worker is already looping on its timeout.
    if (rendering_.fetch_add(1) == 0)
        wake();
}

void TapWorker::renderingStopped()
{
    rendering_.fetch_sub(1); // the worker visits once more within kBusyMs (what the render left), then sleeps
}

void TapWorker::wake()
{
    TapWorker& worker = instance();
    std::lock_guard lock(worker.mutex_);
    worker.woken_ = true;
    worker.wake_.notify_all();
}

void TapWorker::run()
{
    std::unique_lock lock(mutex_);
    while (!quit_) {
        // wake() needs the mutex, so it can only land while the worker waits. Clearing the flag
        // here means this visit serves that wake, and the predicate wait below blocks until a new
        // one arrives.
        woken_ = false;
        for (Pollable* p : items_)
            p->poll();
        if (rendering_.load() > 0)
            wake_.wait_for(lock, std::chrono::milliseconds(kBusyMs));
        else
            wake_.wait(lock, [this] { return quit_ || woken_ || rendering_.load() > 0; });
    }
}

} // namespace platform::graph
