/*
 * Puts the user's files in place with POSIX calls, turning each failed call's errno into a message
 * of the form "path: what failed (system text)". moveIfFree builds on moveNoReplace and then syncs
 * the target's folder. copyContent writes through writeAll and syncs the copy before closing it.
 * createHiddenTemp makes an empty file under the unfinished pattern and hands back only its name.
 * An observer, held atomically, hears of each successful sync().
 */
#include "platform/core/durable_file.h"

#include "platform/core/unfinished_name.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

namespace platform {

namespace {

// Loaded once per successful sync, so an observer set from another thread applies from the next
// sync on.
std::atomic<DurableFile::SyncObserver> syncObserver{nullptr};

QString systemText(int errorNumber)
{
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

// write() until everything is out; false with errno set.
bool writeAll(int fd, const char* data, ssize_t size)
{
    // A short write moves data forward and shrinks size, and EINTR retries the same call: 100
    // bytes written as 60 and then 40 end with size 0.
    while (size > 0) {
        const ssize_t done = ::write(fd, data, static_cast<size_t>(size));
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
            return false;
        if (done == 0) { // nothing written and no reason: treat as a full file system
            errno = ENOSPC;
            return false;
        }
        data += done;
        size -= done;
    }
    return true;
}

} // namespace

bool DurableFile::isOutOfSpace(int errorNumber)
{
    return errorNumber == ENOSPC || errorNumber == EDQUOT || errorNumber == EFBIG;
}

bool DurableFile::sync(const QString& path, QString& error)
{
    // Opened read-only, since fsync needs no write access; this lets the same call flush a
    // folder's entries as well as a file's data.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error =
            path + QStringLiteral(": cannot open to save to disk (") + systemText(errno) + QLatin1Char(')');
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    // errno is kept before close(), which may change it, so the message names the fsync's reason.
    const int reason = errno;
    ::close(fd);
    if (!synced)
        error = path + QStringLiteral(": cannot save to disk (") + systemText(reason) + QLatin1Char(')');
    else if (const SyncObserver observer = syncObserver.load())
        observer(path);
    return synced;
}

void DurableFile::observeSyncs(SyncObserver observer)
{
    syncObserver.store(observer);
}

DurableFile::Outcome DurableFile::moveNoReplace(const QString& from, const QString& to, QString& error)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    // RENAME_NOREPLACE makes the check for an existing target and the move one step, so nothing
    // that appears at to in between is replaced.
    int moved = ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
    if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system without an exclusive rename: a hard link is just as exclusive (it fails when the
        // name exists), and the source's name goes once the target holds the file.
        moved = ::link(source.constData(), target.constData());
        if (moved == 0)
            ::unlink(source.constData());
    }
    if (moved == 0)
        return Outcome::done;
    // errno is read before the message is built; EEXIST from either renameat2 or link means taken.
    const int reason = errno;
    if (reason == EEXIST)
        return Outcome::taken;
    error = to + QStringLiteral(": cannot move the file there (") + systemText(reason) + QLatin1Char(')');
    errno = reason; // for callers that tell the reasons apart
    return Outcome::failed;
}

DurableFile::Outcome DurableFile::moveIfFree(const QString& from, const QString& to, QString& error)
{
    const Outcome outcome = moveNoReplace(from, to, error);
    if (outcome != Outcome::done)
        return outcome;
    // The folder holding to is synced so that its new entry reaches the disk; if that sync fails
    // the outcome is failed, even though the file has already moved.
    if (!sync(QFileInfo(to).path(), error))
        return Outcome::failed;
    return Outcome::done;
}

QString DurableFile::createHiddenTemp(const QString& finalPath, QString& error)
{
    std::string pattern = unfinishedPattern(QFile::encodeName(finalPath).toStdString());
    // mkostemps keeps the last kUnfinishedSuffix.size() characters of the pattern, fills in the
    // X's before them and writes the chosen name back into pattern.
    const int fd = ::mkostemps(pattern.data(), static_cast<int>(kUnfinishedSuffix.size()), O_CLOEXEC);
    if (fd < 0) {
        error = finalPath + QStringLiteral(": cannot create file (") + systemText(errno) + QLatin1Char(')');
        return {};
    }
    ::close(fd);
    return QFile::decodeName(QByteArray::fromStdString(pattern));
}

bool DurableFile::copyContent(const QString& from, const QString& to, bool& outOfSpace, QString& error)
{
    outOfSpace = false;
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (in < 0) {
        error = from + QStringLiteral(": cannot open (") + systemText(errno) + QLatin1Char(')');
        return false;
    }
    // There is no O_CREAT, so to must already exist, or the open fails.
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
    if (out < 0) {
        error = to + QStringLiteral(": cannot open (") + systemText(errno) + QLatin1Char(')');
        ::close(in);
        return false;
    }
    std::array<char, 1 << 16> buffer{};
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = from + QStringLiteral(": read failed (") + systemText(errno) + QLatin1Char(')');
            ok = false;
            break;
        }
        if (got == 0)
            break;
        // got is never more than the 64 KiB buffer, so each chunk read is written whole before the
        // next read.
        if (!writeAll(out, buffer.data(), got)) {
            outOfSpace = isOutOfSpace(errno);
            error = to + QStringLiteral(": write failed (") + systemText(errno) + QLatin1Char(')');
            ok = false;
            break;
        }
    }
    // The data reaches the disk before the file is closed; this is skipped once copying has
    // failed, so the first error stays.
    if (ok && ::fsync(out) != 0) {
        outOfSpace = isOutOfSpace(errno);
        error = to + QStringLiteral(": cannot save to disk (") + systemText(errno) + QLatin1Char(')');
        ok = false;
    }
    // close runs even after a failure, but its error counts only when nothing failed before, so
    // error keeps the first reason.
    if (::close(out) != 0 && ok) {
        outOfSpace = isOutOfSpace(errno);
        error = to + QStringLiteral(": cannot finish the file (") + systemText(errno) + QLatin1Char(')');
        ok = false;
    }
    ::close(in);
    return ok;
}

} // namespace platform
