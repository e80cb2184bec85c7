#pragma once

#include "platform/core/disk_work.h"
#include "tests/support/disk_watch/main_thread_disk_watch.h"
#include "tests/support/event_wait/event_wait.h"
#include "tests/support/main_thread_probe.h"

#include <QtGlobal>

#include <functional>
#include <future>
#include <string>
#include <vector>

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

// A click made while the file worker's disk stands still: holds the disk, runs click on the main thread and
// then the event loop for a while (nothing may come of the click's file work meanwhile), and keeps what the
// main thread did: its file-system calls (only those naming onlyUnder, when given: a desktop dialog keeps
// its own settings) and its longest gap. The disk stays held until release() or destruction. Main thread.
class HeldDiskClick
{
public:
    explicit HeldDiskClick(const std::function<void()>& click, const QString& onlyUnder = {})
    {
        MainThreadProbe probe;
        {
            MainThreadDiskWatch watch;
            click();
            spin(300);
            for (const std::string& call : watch.calls())
                if (onlyUnder.isEmpty() || call.find(onlyUnder.toStdString()) != std::string::npos)
                    calls.push_back(call);
        }
        longestGapMs = probe.longestGapMs();
    }

    void release() { disk_.release(); }

    std::vector<std::string> calls;
    qint64 longestGapMs = 0;

private:
    HeldDiskWork disk_; // held before the click: members are made before the body runs
};

} // namespace testing_support
