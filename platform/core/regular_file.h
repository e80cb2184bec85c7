#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QFile;

namespace platform {

// Opening files that come from the user's folders without trusting what is there: only a regular file is
// opened, the check is made on the opened descriptor (so a name swapped between check and open cannot slip
// through), and the open never blocks (a FIFO or a device planted under a file's name would stop the main
// thread). Any thread.
class RegularFile
{
public:
    // Opens path for reading into file (following links). False, with the reason in error, when it cannot be
    // opened or is not a regular file.
    static bool open(QFile& file, const QString& path, QString& error);
    // The same as a descriptor in blocking mode, close-on-exec; -1 (reason in error) when it cannot be opened
    // or is not a regular file.
    static int openDescriptor(const QString& path, QString& error);
    // The whole file, when it is a regular file of at most maxBytes bytes; nothing (reason in error) else.
    // A file that grows beyond maxBytes while it is read is refused too.
    static std::optional<QByteArray> read(const QString& path, qint64 maxBytes, QString& error);
    // Whether path names a regular file (following links), checked on an opened descriptor.
    static bool isRegular(const QString& path);
};

} // namespace platform
