#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace testing_support {

// A "Name:   1234 kB" line of /proc/self/status (VmRSS: resident now, VmHWM: the peak), in KiB; -1 when
// missing.
inline long long statusKib(const char* name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(name) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Starts the process's peak (VmHWM) afresh from what it holds now, so that a test of a process that ran
// other work first sees its own peak; false where the system cannot.
inline bool resetPeakMemory()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

} // namespace testing_support
