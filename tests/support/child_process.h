#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace testing_support {

// Another program run by a test (a server tool, a probe). Started with posix_spawn rather than QProcess:
// QProcess starts its child with vfork (clone with CLONE_VM), so the child runs Qt's code on the test's own
// memory until it execs, and in a ThreadSanitizer build that leaves the sanitizer's view of the test's locks
// corrupt (it then reports races on data held under one std::mutex). posix_spawn's child runs only libc
// until it execs. Main thread only; the object kills and reaps a child still running when it goes.
class ChildProcess
{
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts the program (looked up on PATH). With captureOutput its stdout and stderr are collected (see
    // output()); otherwise they go to /dev/null.
    bool start(const QString& program, const QStringList& args, bool captureOutput = false);
    // False once the child has ended (or never started).
    bool running();
    // Waits until the child has ended, at most timeoutMs; on time-out it is killed and false is returned.
    bool waitForFinished(int timeoutMs);
    // Waits until the child's output (captureOutput) holds text, at most timeoutMs: the way to know that a
    // server is ready is what it prints once it is. False when the child ended or the time ran out first.
    bool waitForOutput(const QByteArray& text, int timeoutMs);
    // The exit code of a child that ended by itself, else -1.
    int exitCode() const { return exitCode_; }
    // The running child's process id (for signals), else -1.
    pid_t pid() const { return pid_; }
    QString output() const { return QString::fromUtf8(output_); }

private:
    void readOutput(int waitMs);
    void reap(int options);

    pid_t pid_ = -1;
    int outputFd_ = -1;
    int exitCode_ = -1;
    QByteArray output_;
};

// Stops a process (SIGSTOP) and returns once every thread of it has stopped, at most timeoutMs (false then,
// or when it cannot be signalled). A stop signal is taken by one thread, which then stops the others: until
// it has, they run on, and a worker could still answer what the test expects to go unanswered.
bool stopProcess(pid_t pid, int timeoutMs = 5000);

} // namespace testing_support
