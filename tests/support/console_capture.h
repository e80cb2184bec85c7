#pragma once

#include "platform/core/console.h"

#include <QStringList>

#include <mutex>

namespace testing_support {

// Collects console lines for the life of the object instead of printing them.
class ConsoleCapture
{
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    QStringList printed() const;
    QStringList logged() const;
    // Every line of either kind, in order.
    QStringList all() const;
    // Forgets what was captured, and the console's repeat windows: the next line of each kind is written.
    void clear();

private:
    mutable std::mutex mutex_;
    QStringList printed_, logged_, all_;
    platform::Console::Sink previous_;
};

} // namespace testing_support
