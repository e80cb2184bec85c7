#pragma once

#include "platform/core/main_queue.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <utility>

namespace platform {

// File work a screen hands off so that the window never waits on a disk: one worker thread runs it in the
// order handed over (a rename and a later delete of the same file happen in that order), and each answer is
// queued back to the main thread for a context that may have gone by then. The worker lives as long as the
// process; a disk that never answers holds it and nothing else.
class DiskWork
{
public:
    // any thread
    static void post(std::function<void()> work);

    // Runs work on the worker and then done(result) on the main thread, unless context has gone by then
    // (null: the application). any thread
    template <typename Work, typename Done> static void run(const QObject* context, Work work, Done done)
    {
        QPointer<const QObject> alive(context ? context : QCoreApplication::instance());
        post([alive, work = std::move(work), done = std::move(done)]() mutable {
            auto result = std::make_shared<decltype(work())>(work());
            MainQueue::post(alive, [alive, done = std::move(done), result]() mutable {
                if (alive)
                    done(std::move(*result));
            });
        });
    }

    // Work handed over and not yet ended (its answer may still be queued). any thread
    static int pending();
};

} // namespace platform
