#pragma once

#include "platform/core/disk_work.h"

#include <future>

namespace testing_support {

// The disk of the app's file worker stands still from construction until release() (or destruction): the
// worker waits inside a call, as on a frozen file system, and what screens hand it queues behind. Main
// thread.
class HeldDiskWork
{
public:
    HeldDiskWork()
    {
        platform::DiskWork::post([answer = answer_.get_future().share()] { answer.wait(); });
    }
    ~HeldDiskWork() { release(); }
    HeldDiskWork(const HeldDiskWork&) = delete;
    HeldDiskWork& operator=(const HeldDiskWork&) = delete;

    void release()
    {
        if (!released_)
            answer_.set_value();
        released_ = true;
    }

private:
    std::promise<void> answer_;
    bool released_ = false;
};

} // namespace testing_support
