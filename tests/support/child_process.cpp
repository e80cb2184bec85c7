/*
 * Runs a test's helper program with posix_spawn and tracks it through pid_. start() builds a
 * null-ended argv from byte arrays it keeps alive, and can send stdout and stderr into one pipe
 * whose read end becomes outputFd_. running(), waitForFinished() and waitForOutput() all poll:
 * reap(WNOHANG) notices that the child has ended and records its exit code, and readOutput()
 * drains the pipe into output_ in slices of at most 10 ms. stopProcess() sends SIGSTOP, then reads
 * /proc until no thread of the process is still running.
 */
#include "tests/support/child_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testing_support {

// A child still running is killed and then reaped with a blocking waitpid, so it leaves no zombie
// behind; the pipe is closed after that.
ChildProcess::~ChildProcess()
{
    if (running()) {
        ::kill(pid_, SIGKILL);
        reap(0);
    }
    if (outputFd_ >= 0)
        ::close(outputFd_);
}

bool ChildProcess::start(const QString& program, const QStringList& args, bool captureOutput)
{
    // While a child is tracked, a second start is refused. Once reap has cleared pid_, the object
    // can start again, and output_ and exitCode_ are reset below.
    if (pid_ > 0)
        return false;
    // words owns the bytes that argv points into, so it must outlive the posix_spawnp call;
    // argv[0] is the program name that PATH is searched for.
    std::vector<QByteArray> words{program.toLocal8Bit()};
    for (const QString& arg : args)
        words.push_back(arg.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int pipeFds[2] = {-1, -1};
    // O_CLOEXEC keeps both pipe ends out of the exec'd child; the dup2 actions below give it
    // stdout and stderr as new descriptors without that flag.
    if (captureOutput && ::pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (captureOutput) {
        // Both streams share one pipe, so output_ holds them interleaved in the order they were
        // written.
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end whether or not the spawn worked; otherwise read() would
    // never see end of file after the child exits.
    if (captureOutput)
        ::close(pipeFds[1]);
    if (failed != 0) {
        if (captureOutput)
            ::close(pipeFds[0]);
        return false;
    }
    pid_ = pid;
    outputFd_ = captureOutput ? pipeFds[0] : -1;
    exitCode_ = -1;
    output_.clear();
    return true;
}

bool ChildProcess::running()
{
    // This check does not block; reap clears pid_ once the child has ended and collects its exit
    // code at the same time.
    reap(WNOHANG);
    return pid_ > 0;
}

bool ChildProcess::waitForFinished(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (running()) {
        // This is the time left: for example, timeoutMs 1000 with 995 ms elapsed leaves 5, so
        // readOutput waits at most 5 ms.
        const auto left = static_cast<int>(timeoutMs - timer.elapsed());
        if (left <= 0) {
            ::kill(pid_, SIGKILL);
            reap(0);
            return false;
        }
        readOutput(std::min(left, 10));
    }
    readOutput(0); // what is left in the pipe after the end
    return true;
}

bool ChildProcess::waitForOutput(const QByteArray& text, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!output_.contains(text)) {
        const auto left = static_cast<int>(timeoutMs - timer.elapsed());
        // outputFd_ is -1 when output was not captured or after the pipe reached end of file, so
        // the text can no longer arrive.
        if (outputFd_ < 0 || left <= 0)
            return false;
        readOutput(std::min(left, 10));
    }
    return true;
}

void ChildProcess::readOutput(int waitMs)
{
    // With no pipe, this only sleeps, so the callers' loops still pace themselves.
    if (outputFd_ < 0) {
        if (waitMs > 0)
            ::usleep(static_cast<useconds_t>(waitMs) * 1000u);
        return;
    }
    pollfd fd{outputFd_, POLLIN, 0};
    // After the first read, waitMs becomes 0: the loop drains what is already buffered without
    // waiting again.
    while (::poll(&fd, 1, waitMs) > 0) {
        char buffer[4096];
        const ssize_t got = ::read(outputFd_, buffer, sizeof buffer);
        // Zero means end of file, when every write end is closed. A read error is treated the same
        // way, and the pipe is closed for good.
        if (got <= 0) {
            ::close(outputFd_);
            outputFd_ = -1;
            return;
        }
        output_.append(buffer, static_cast<qsizetype>(got));
        waitMs = 0;
    }
}

void ChildProcess::reap(int options)
{
    if (pid_ <= 0)
        return;
    int status = 0;
    pid_t ended = -1;
    do {
        // The call is retried on EINTR, so a signal that arrives during a blocking wait does not
        // leave the child unreaped.
        ended = ::waitpid(pid_, &status, options);
    } while (ended < 0 && errno == EINTR);
    // With WNOHANG, 0 means the child has not ended yet.
    if (ended == 0)
        return; // still running
    // Only a normal exit gives a code; a death by signal or a waitpid error gives -1. pid_ is
    // cleared in every case, so running() then returns false.
    exitCode_ = ended == pid_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
}

namespace {

// True when every thread of the process is stopped (state T, or t under a tracer; threads that ended are
// left out), read from /proc/PID/task/*/stat: the state follows the command name's closing parenthesis.
bool allThreadsStopped(pid_t pid)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    const QStringList threads = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // If there is no task folder, for example because the process is already gone, the process
    // counts as not stopped.
    if (threads.isEmpty())
        return false;
    for (const QString& thread : threads) {
        QFile stat(tasks + QLatin1Char('/') + thread + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue; // ended meanwhile
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0 || close + 2 >= line.size())
            return false;
        // close + 2 skips the parenthesis and the space after it: for "12 (app) T 1 ...", this
        // gives 'T'.
        const char state = line.at(close + 2);
        // Z and X are threads that have ended, so they do not hold up the wait.
        if (state != 'T' && state != 't' && state != 'Z' && state != 'X')
            return false;
    }
    return true;
}

} // namespace

bool stopProcess(pid_t pid, int timeoutMs)
{
    // kill fails for a pid that is gone or cannot be signalled, and then nothing is waited for.
    if (pid <= 0 || ::kill(pid, SIGSTOP) != 0)
        return false;
    QElapsedTimer timer;
    timer.start();
    while (!allThreadsStopped(pid)) {
        if (timer.elapsed() >= timeoutMs)
            return false;
        // The threads are checked again every half millisecond until they are all stopped or
        // timeoutMs has passed.
        QThread::usleep(500);
    }
    return true;
}

} // namespace testing_support
