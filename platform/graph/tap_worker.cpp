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
    items_.erase(std::remove(items_.begin(), items_.end(), p), items_.end());
}

void TapWorker::pollNow()
{
    std::lock_guard lock(mutex_);
    for (Pollable* p : items_)
        p->poll();
}

void TapWorker::run()
{
    std::unique_lock lock(mutex_);
    while (!quit_) {
        for (Pollable* p : items_)
            p->poll();
        wake_.wait_for(lock, std::chrono::milliseconds(5));
    }
}

} // namespace platform::graph
