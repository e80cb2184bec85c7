#include "platform/core/process_end.h"

#include "platform/core/console.h"
#include "platform/core/user_defaults.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <array>
#include <cerrno>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::array kEndingSignals{SIGTERM, SIGINT, SIGHUP};

// The handler's end of a socket pair whose other end the main thread's loop watches: writing a byte is all a
// signal handler may safely do.
int signalWriteFd = -1;
int signalReadFd = -1;
volatile std::sig_atomic_t endAsked = 0;

void onSignal(int number)
{
    if (endAsked != 0) {
        // Asked again while the first is still being answered (a window that does not answer): the process
        // ends at once, as without this handler.
        ::signal(number, SIG_DFL);
        ::raise(number);
        return;
    }
    endAsked = 1;
    const int saved = errno;
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t written = ::write(signalWriteFd, &byte, 1);
    errno = saved;
}

} // namespace

ProcessEnd::ProcessEnd()
{
    std::array<int, 2> fds{-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds.data()) != 0) {
        Console::print(QStringLiteral("The end of the session cannot be noticed (no socket pair); settings "
                                      "changed just before a logout may be lost. Quit Aurivander before "
                                      "logging out."));
        return;
    }
    signalWriteFd = fds[0];
    signalReadFd = fds[1];
    notifier_ = new QSocketNotifier(signalReadFd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ProcessEnd::signalled);
    struct sigaction action
    {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : kEndingSignals) {
        struct sigaction before
        {
        };
        // A signal the starter chose to ignore (SIGHUP under nohup) stays ignored.
        if (::sigaction(number, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            ::sigaction(number, &action, nullptr);
    }
}

ProcessEnd::~ProcessEnd()
{
    if (notifier_) {
        struct sigaction action
        {
        };
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        for (const int number : kEndingSignals) {
            struct sigaction current
            {
            };
            if (::sigaction(number, nullptr, &current) == 0 && current.sa_handler == onSignal)
                ::sigaction(number, &action, nullptr);
        }
        delete notifier_;
        ::close(signalWriteFd);
        ::close(signalReadFd);
        signalWriteFd = signalReadFd = -1;
    }
    UserDefaults::flushStandard();
}

void ProcessEnd::signalled()
{
    std::array<char, 16> bytes{};
    while (::read(signalReadFd, bytes.data(), bytes.size()) > 0) {
    }
    QCoreApplication::quit();
}

} // namespace platform
