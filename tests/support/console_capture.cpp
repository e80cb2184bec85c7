/*
 * Routes console lines into three lists while the object lives: the sink installed by the
 * constructor files each line by kind and also appends it to all_, under mutex_, which the getters
 * also take.
 */
#include "tests/support/console_capture.h"

namespace testing_support {

ConsoleCapture::ConsoleCapture()
{
    // setSink returns the sink it replaced; the destructor puts that one back.
    previous_ = platform::Console::setSink([this](platform::Console::Kind kind, const QString& line) {
        std::lock_guard lock(mutex_);
        (kind == platform::Console::Kind::Print ? printed_ : logged_).append(line);
        all_.append(line);
    });
}

ConsoleCapture::~ConsoleCapture()
{
    platform::Console::setSink(previous_);
}

QStringList ConsoleCapture::printed() const
{
    std::lock_guard lock(mutex_);
    return printed_;
}

QStringList ConsoleCapture::logged() const
{
    std::lock_guard lock(mutex_);
    return logged_;
}

QStringList ConsoleCapture::all() const
{
    std::lock_guard lock(mutex_);
    return all_;
}

void ConsoleCapture::clear()
{
    {
        std::lock_guard lock(mutex_);
        printed_.clear();
        logged_.clear();
        all_.clear();
    }
    // This is called after the lock is released.
    platform::Console::forgetRepeats();
}

} // namespace testing_support
