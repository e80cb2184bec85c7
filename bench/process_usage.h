#pragma once

// What a process costs, from /proc: for the benchmarks that set a program of ours beside a peer.
#include <QDir>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

namespace bench {

// CPU seconds (user + system) and wake-ups of a process, all threads.
struct Usage
{
    double cpuSeconds = 0.0;
    long long wakeups = 0;
};

inline Usage operator-(const Usage& a, const Usage& b)
{
    return {a.cpuSeconds - b.cpuSeconds, a.wakeups - b.wakeups};
}

inline Usage operator+(const Usage& a, const Usage& b)
{
    return {a.cpuSeconds + b.cpuSeconds, a.wakeups + b.wakeups};
}

// A wake-up is a thread that slept and was woken (a voluntary context switch); withPreempted counts the
// times a thread was preempted too. A pid that is not there (0) costs nothing.
inline Usage usageOf(long pid, bool withPreempted = false)
{
    Usage usage;
    if (pid <= 0)
        return usage;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close != std::string::npos) {
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        long long ticks = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i)
            if (i == 14 || i == 15)
                ticks += std::atoll(field.c_str());
        usage.cpuSeconds = static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream status(tasks.filePath(task).toStdString() + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                (withPreempted && line.rfind("nonvoluntary_ctxt_switches:", 0) == 0))
                usage.wakeups += std::atoll(line.c_str() + line.find(':') + 1);
    }
    return usage;
}

} // namespace bench
