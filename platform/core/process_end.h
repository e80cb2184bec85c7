#pragma once

#include <QObject>

class QSocketNotifier;

namespace platform {

// How the app's process ends without losing what the person set. While it lives, SIGTERM (the session ending
// at logout), SIGINT and SIGHUP (unless ignored when the app was started) end the event loop as closing the
// window does, instead of ending the process where it stands (a second one ends it at once); when it goes
// (after the event loop, once the window has gone) it waits until every change of the user defaults is in
// their file. Make it on the main thread once the QCoreApplication exists, before anything else that should
// be undone at the end, so that it goes last. One at a time.
class ProcessEnd final : public QObject
{
public:
    ProcessEnd();
    ~ProcessEnd() override;
    ProcessEnd(const ProcessEnd&) = delete;
    ProcessEnd& operator=(const ProcessEnd&) = delete;

private:
    void signalled();

    QSocketNotifier* notifier_ = nullptr;
};

} // namespace platform
