#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

namespace testing_support {

// Runs the event loop until done() holds; false when milliseconds pass first.
template <typename Predicate> bool waitUntil(Predicate done, int milliseconds = 5000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// Runs the event loop for milliseconds (to see that nothing more happens).
inline void spin(int milliseconds)
{
    waitUntil([] { return false; }, milliseconds);
}

} // namespace testing_support
