#include "platform/core/disk_work.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace platform {

namespace {

// Never destroyed: at the end of the process the worker may still wait on a disk, and joining it there would
// hold the process as long as the disk does.
struct Worker
{
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    std::atomic<int> pending{0};

    Worker()
    {
        std::thread([this] { run(); }).detach();
    }

    void run()
    {
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return !queue.empty(); });
                work = std::move(queue.front());
                queue.pop_front();
            }
            work();
            work = nullptr; // what the work held goes before it counts as ended
            pending.fetch_sub(1, std::memory_order_acq_rel);
        }
    }
};

Worker& worker()
{
    static Worker* const shared = new Worker;
    return *shared;
}

} // namespace

void DiskWork::post(std::function<void()> work)
{
    Worker& w = worker();
    w.pending.fetch_add(1, std::memory_order_acq_rel);
    {
        const std::lock_guard lock(w.mutex);
        w.queue.push_back(std::move(work));
    }
    w.wake.notify_one();
}

int DiskWork::pending()
{
    return worker().pending.load(std::memory_order_acquire);
}

} // namespace platform
