#include "platform/core/regular_file.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

int RegularFile::openDescriptor(const QString& path, QString& error)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = S_ISDIR(info.st_mode) ? QStringLiteral("is a folder") : QStringLiteral("is not a regular file");
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool RegularFile::open(QFile& file, const QString& path, QString& error)
{
    const int fd = openDescriptor(path, error);
    if (fd < 0)
        return false;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        error = file.errorString();
        ::close(fd);
        return false;
    }
    return true;
}

std::optional<QByteArray> RegularFile::read(const QString& path, qint64 maxBytes, QString& error)
{
    QFile file;
    if (!open(file, path, error))
        return std::nullopt;
    if (file.size() > maxBytes) {
        error = QStringLiteral("is larger than %1 bytes").arg(maxBytes);
        return std::nullopt;
    }
    // Read what the file holds and one byte more, which tells a file that grew while it was read (read on
    // then, up to one byte past the bound). A buffer of the bound's size for every small file would cost a
    // large allocation each time.
    qint64 want = std::min(file.size(), maxBytes) + 1;
    QByteArray bytes = file.read(want);
    while (bytes.size() == want && bytes.size() <= maxBytes) {
        const QByteArray more = file.read(std::min<qint64>(qint64(64) << 10, maxBytes + 1 - bytes.size()));
        if (more.isEmpty())
            break;
        bytes += more;
        want = bytes.size();
    }
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return std::nullopt;
    }
    if (bytes.size() > maxBytes) {
        error = QStringLiteral("is larger than %1 bytes").arg(maxBytes);
        return std::nullopt;
    }
    return bytes;
}

bool RegularFile::isRegular(const QString& path)
{
    QString error;
    const int fd = openDescriptor(path, error);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace platform
