#pragma once

#include "tests/support/event_wait/condition_wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QThread>

namespace testing_support {

// The one way tests wait: for a condition, never for a time that happened to be long enough (with the event
// loop here; waitWithoutEvents() in condition_wait.h without it).

// Runs the event loop until done() holds; false when milliseconds pass first. done() may read what other
// threads change (frames rendered, a file written): those raise no event here, so between looks the loop
// rests a millisecond instead of spinning. done() runs once per look: it may act (retry an open).
template <typename Predicate> bool waitUntil(Predicate done, int milliseconds = 5000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// Runs what the main queue holds (posted work, window-system events, due timers), and what that work queues
// in turn, until a pass delivers nothing (work of other threads not posted yet is not waited for). Returns
// how many events ran.
inline int drainEvents()
{
    struct Counter final : QObject
    {
        bool eventFilter(QObject*, QEvent*) override
        {
            ++seen;
            return false;
        }
        int seen = 0;
    } counter;
    QCoreApplication::instance()->installEventFilter(&counter);
    // Bounded: work that queues itself again for ever would otherwise keep the test here.
    for (int pass = 0, before = -1; pass < 1000 && before != counter.seen; ++pass) {
        before = counter.seen;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    QCoreApplication::instance()->removeEventFilter(&counter);
    return counter.seen;
}

// Runs the event loop for milliseconds: only for tests whose point is that nothing happens in that time.
inline void spin(int milliseconds)
{
    waitUntil([] { return false; }, milliseconds);
}

} // namespace testing_support
