#include "engine/recording_conversions.h"

#include "engine/recording.h"
#include "platform/audio/codec_file_factory.h"
#include "platform/core/app_paths.h"
#include "platform/core/console.h"
#include "platform/core/durable_file.h"
#include "platform/core/unfinished_name.h"
#include "platform/graph/node_recorder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Aurivander {

using platform::Console;
using platform::DurableFile;

namespace {

// How long going away waits for cancelled conversions to end. A conversion checks for cancelling between
// blocks, so this is only reached by a converter that does not.
constexpr std::chrono::seconds kCancelBound{5};

// How many names a finished file tries before it gives up (each taken by a file that appeared meanwhile).
constexpr int kPlacementAttempts = 1000;

// The name to try for a finished file on attempt n: the reserved name itself first, then the following
// numbers of its dated series (2025-03-14.m4a, 2025-03-14_1.m4a, …; 2025-03-14_2.m4a goes on with _3).
QString candidateName(const QString& reserved, int attempt)
{
    const QString extension = QFileInfo(reserved).suffix();
    const QString stem = fileStem(reserved);
    if (attempt == 0)
        return reserved;
    static const QRegularExpression numbered(QStringLiteral("^(.*)_([0-9]{1,9})$"));
    const QRegularExpressionMatch match = numbered.match(stem);
    const QString base = match.hasMatch() ? match.captured(1) : stem;
    const int first = match.hasMatch() ? match.captured(2).toInt() : 0;
    return base + QLatin1Char('_') + QString::number(first + attempt) + QLatin1Char('.') + extension;
}

// Whether a stem's recording exists with either extension (a dated name is taken by both).
bool stemTaken(const QString& folder, const QString& name)
{
    const QString prefix = folder + QLatin1Char('/') + fileStem(name) + QLatin1Char('.');
    return QFileInfo::exists(prefix + QStringLiteral("m4a")) ||
           QFileInfo::exists(prefix + QStringLiteral("caf"));
}

// What conversions of older versions of the app left unfinished: "." + a final name ending in ".m4a" or
// ".caf" + "." + six letters or digits, or such a name's own unfinished file. Other programs make such names
// too (a copy tool's temporary file, a user's hidden file), so they are only ever pointed out.
bool isOlderUnfinishedOutputName(const QString& name)
{
    static const QRegularExpression hidden(QStringLiteral("^\\.(.+)\\.[A-Za-z0-9]{6}$"));
    const QRegularExpressionMatch match = hidden.match(name);
    if (!match.hasMatch())
        return false;
    const QString inner = match.captured(1);
    return inner.endsWith(QStringLiteral(".m4a")) || inner.endsWith(QStringLiteral(".caf")) ||
           isOlderUnfinishedOutputName(inner);
}

// Removes the outputs that conversions cut short left in folder: regular files under the unfinished name
// only the app gives (see unfinished_name.h). Only the names are read, and only hidden ones are looked at
// further, so a folder of thousands of recordings is passed over quickly.
void removeUnfinishedOutputs(const QString& folder)
{
    const int folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = folderFd < 0 ? nullptr : ::fdopendir(folderFd);
    if (!dir) {
        if (folderFd >= 0)
            ::close(folderFd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.')
            continue;
        const QString name = QFile::decodeName(entry->d_name);
        struct stat info = {};
        if (platform::isUnfinishedName(entry->d_name)) {
            if (::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(info.st_mode) && ::unlinkat(folderFd, entry->d_name, 0) == 0)
                Console::print({QStringLiteral("Removed an unfinished conversion:"), name});
        } else if (isOlderUnfinishedOutputName(name)) {
            Console::print(
                {QStringLiteral("Left in the documents folder (named like an unfinished conversion, "
                                "but nothing shows it is one):"),
                 name});
        }
    }
    ::closedir(dir); // closes folderFd
}

// The software entry of the CAF file open as fd: its information chunk, which comes before the audio. Only
// the chunks before the audio are read, and a bounded number of them. Nothing when there is none.
std::optional<QByteArray> softwareOf(int fd)
{
    std::int64_t offset = 8; // past the file header
    for (int chunk = 0; chunk < 16; ++chunk) {
        unsigned char head[12];
        if (::pread(fd, head, sizeof head, offset) != static_cast<ssize_t>(sizeof head))
            return std::nullopt;
        std::uint64_t size = 0;
        for (int i = 4; i < 12; ++i)
            size = (size << 8) | head[i];
        if (std::memcmp(head, "data", 4) == 0 || size > (std::uint64_t(1) << 20))
            return std::nullopt;
        if (std::memcmp(head, "info", 4) == 0) {
            QByteArray body(static_cast<qsizetype>(size), Qt::Uninitialized);
            if (::pread(fd, body.data(), body.size(), offset + 12) != static_cast<ssize_t>(body.size()))
                return std::nullopt;
            // A count, then key and value pairs, each ending in NUL.
            const QList<QByteArray> fields = body.mid(4).split('\0');
            for (qsizetype i = 0; i + 1 < fields.size(); i += 2)
                if (fields[i] == "software")
                    return fields[i + 1];
            return std::nullopt;
        }
        offset += 12 + static_cast<std::int64_t>(size);
    }
    return std::nullopt;
}

// Why the CAF file open as fd under name is not the recorder's own output, empty when it is: its software
// entry must be the recorder's mark for that very name. A copy of a raw file carries the mark of the file it
// was copied from, and is left alone, so that a recording is never recovered twice.
QString markProblem(int fd, const QByteArray& name)
{
    std::optional<QByteArray> software = softwareOf(fd);
    // The audio library writes its own name after the creator, in parentheses; the recorder's file names
    // have none.
    if (const qsizetype library = software ? software->indexOf(" (") : -1; library >= 0)
        software->truncate(library);
    const QByteArray creator = QByteArray(platform::graph::NodeRecorder::kFileCreator) + ' ';
    if (!software || !software->startsWith(creator))
        return QStringLiteral("audio, but not written by this app's recorder");
    if (*software != QByteArray::fromStdString(platform::graph::NodeRecorder::fileMark(name.toStdString())))
        return QStringLiteral("a copy of the raw file ") + QString::fromUtf8(software->mid(creator.size()));
    return {};
}

// Opens the entry name of the raw folder (open as folderFd) when it is audio this app's recorder wrote: a
// regular file of this user's with one name, reached without following a link, with the header the recorder
// writes (a CAF file, version 1, whose first chunk describes linear PCM) and its mark. The checks are made
// on the opened file, which is what is then converted, so a name swapped between check and open cannot slip
// through. The descriptor, or -1 with the reason in why.
// "caff", version 1, no flags, then the first chunk's type.
constexpr unsigned char kCafStart[] = {'c', 'a', 'f', 'f', 0, 1, 0, 0, 'd', 'e', 's', 'c'};

int openRecorderOutput(int folderFd, const QByteArray& name, QDateTime& modified, QString& why)
{
    const int fd =
        ::openat(folderFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        why = errno == ELOOP ? QStringLiteral("a link") : QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    struct stat info = {};
    std::array<unsigned char, 32> head{};
    if (::fstat(fd, &info) != 0)
        why = QString::fromLocal8Bit(std::strerror(errno));
    else if (!S_ISREG(info.st_mode))
        why = QStringLiteral("not a regular file");
    else if (info.st_uid != ::getuid())
        why = QStringLiteral("owned by another user");
    else if (info.st_nlink != 1)
        why = QStringLiteral("a file with more than one name");
    else if (::pread(fd, head.data(), head.size(), 0) != static_cast<ssize_t>(head.size()) ||
             std::memcmp(head.data(), kCafStart, sizeof kCafStart) != 0 ||
             std::memcmp(head.data() + 28, "lpcm", 4) != 0)
        why = QStringLiteral("not raw audio of a recording");
    else
        why = markProblem(fd, name);
    if (!why.isEmpty()) {
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    modified = QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec);
    return fd;
}

// The note a conversion leaves beside its raw file while it puts the finished file in place: which file
// (device, inode, size) holds the raw file's audio. A start that finds the note and that file among the
// recordings knows the raw file was converted already.
constexpr char kNoteHeading[] = "Aurivander: the recording of this raw file was put in place as";

QString notePath(const QString& raw)
{
    const QFileInfo info(raw);
    return info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".converted");
}

struct PlacedFile
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
};

bool writeNote(const QString& raw, const PlacedFile& file, QString& error, bool& outOfSpace)
{
    const QString path = notePath(raw);
    const QByteArray text = QByteArray(kNoteHeading) + '\n' + QByteArray::number(quint64(file.device)) + ' ' +
                            QByteArray::number(quint64(file.inode)) + ' ' +
                            QByteArray::number(qint64(file.size)) + '\n';
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    const bool written =
        fd >= 0 && ::write(fd, text.constData(), size_t(text.size())) == text.size() && ::fsync(fd) == 0;
    const int reason = errno;
    if (fd >= 0)
        ::close(fd);
    if (!written) {
        outOfSpace = DurableFile::isOutOfSpace(reason);
        error = path + QStringLiteral(": cannot write (") + QString::fromLocal8Bit(std::strerror(reason)) +
                QLatin1Char(')');
        return false;
    }
    return DurableFile::sync(QFileInfo(path).path(), error);
}

// The placed file a note of the raw folder (open as folderFd) names, when it is a note this app wrote.
std::optional<PlacedFile> readNote(int folderFd, const QByteArray& name)
{
    const int fd = ::openat(folderFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info = {};
    char buffer[256] = {};
    const ssize_t got =
        ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? ::read(fd, buffer, sizeof buffer - 1) : -1;
    ::close(fd);
    const QList<QByteArray> lines = got > 0 ? QByteArray(buffer, got).split('\n') : QList<QByteArray>{};
    if (lines.size() < 2 || lines[0] != kNoteHeading)
        return std::nullopt;
    const QList<QByteArray> fields = lines[1].split(' ');
    bool ok[3] = {};
    if (fields.size() != 3)
        return std::nullopt;
    PlacedFile placed{dev_t(fields[0].toULongLong(&ok[0])), ino_t(fields[1].toULongLong(&ok[1])),
                      off_t(fields[2].toLongLong(&ok[2]))};
    if (!ok[0] || !ok[1] || !ok[2])
        return std::nullopt;
    return placed;
}

// The name of the finished recording in folder that is the placed file, if any (its entries only, read
// without opening any of them).
std::optional<QString> findPlaced(const QString& folder, const PlacedFile& placed)
{
    const int folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = folderFd < 0 ? nullptr : ::fdopendir(folderFd);
    if (!dir) {
        if (folderFd >= 0)
            ::close(folderFd);
        return std::nullopt;
    }
    std::optional<QString> found;
    while (const dirent* entry = ::readdir(dir)) {
        struct stat info = {};
        if (entry->d_ino == placed.inode && entry->d_name[0] != '.' &&
            ::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
            info.st_dev == placed.device && info.st_ino == placed.inode && info.st_size == placed.size) {
            found = QFile::decodeName(entry->d_name);
            break;
        }
    }
    ::closedir(dir);
    return found;
}

bool isNoteName(const QString& name)
{
    return name.startsWith(QLatin1Char('.')) && name.endsWith(QStringLiteral(".converted"));
}

// Removes path when it still names the file open as fd (a file put there meanwhile stays).
bool removeIfSame(const QString& path, int fd)
{
    struct stat opened = {};
    struct stat named = {};
    const QByteArray native = QFile::encodeName(path);
    if (::fstat(fd, &opened) != 0 || ::lstat(native.constData(), &named) != 0 ||
        opened.st_dev != named.st_dev || opened.st_ino != named.st_ino)
        return false;
    return ::unlink(native.constData()) == 0;
}

} // namespace

QString listText(const QStringList& names)
{
    QStringList quoted;
    for (const QString& name : names)
        quoted.append(QLatin1Char('"') + name + QLatin1Char('"'));
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// The names the running conversions hold, shared with their workers. A worker looks at the disk with the
// mutex released: the main thread, which takes it too, never waits on a disk.
struct RecordingConversions::Claims
{
    std::mutex mutex;
    std::map<const void*, QString> names; // by conversion

    void set(const void* job, const QString& name)
    {
        const std::lock_guard lock(mutex);
        names[job] = name;
    }
    void erase(const void* job)
    {
        const std::lock_guard lock(mutex);
        names.erase(job);
    }
    // Whether another conversion holds name's stem; with claim, name becomes job's when none does.
    bool heldByAnother(const void* job, const QString& name, bool claim)
    {
        const std::lock_guard lock(mutex);
        const QString stem = fileStem(name);
        for (const auto& [other, held] : names)
            if (other != job && fileStem(held) == stem)
                return true;
        if (claim)
            names[job] = name;
        return false;
    }
};

namespace {

// A worker thread that says when it has done its last act, so that the main thread joins it without waiting
// longer than it chooses.
struct EndingThread
{
    std::thread thread;
    std::mutex mutex;
    std::condition_variable endedChanged;
    bool ended = false; // guarded by mutex: the worker has done its last act

    void markEnded()
    {
        {
            const std::lock_guard lock(mutex);
            ended = true;
        }
        endedChanged.notify_all();
    }

    // Main thread: joins the worker once it has ended, waiting no later than deadline. False (and the
    // worker left to end on its own, holding only its own state) when it has not.
    bool join(std::chrono::steady_clock::time_point deadline)
    {
        if (!thread.joinable())
            return true;
        std::unique_lock lock(mutex);
        if (!endedChanged.wait_until(lock, deadline, [this] { return ended; })) {
            lock.unlock();
            thread.detach();
            return false;
        }
        lock.unlock();
        thread.join();
        return true;
    }
};

} // namespace

// One conversion. The worker thread fills in the outcome; the main thread reads it only after the worker
// has posted its completion.
struct RecordingConversions::Job : EndingThread
{
    QString raw;
    QString output;
    QString fallback;         // the raw audio under the recording's name, should the conversion fail
    QString name;             // the output's last path component (main thread)
    bool nameChecked = false; // main thread: the worker has found name free on the disk
    QDateTime started;
    std::function<void()> completion;
    RawReady rawReady;
    std::optional<QString> error;
    QString placed;          // the name the finished file got (the next free one when a file took name)
    QString keptBecause;     // why the raw file stays (neither the output nor the fallback could be made)
    bool outOfSpace = false; // the fallback copy, or the note beside the raw file, found no room
    std::atomic<bool> cancel{false};
    bool cancelled = false; // the raw file stays for the next start

    // Worker thread, first: the first name of the series from the reserved one that neither a file in the
    // documents folder nor another conversion holds, which from then on is this conversion's. The main
    // thread reserved its name without looking at the disk.
    QString resolveName(Claims& claims) const
    {
        const QFileInfo wanted(output);
        for (int attempt = 0; attempt < kPlacementAttempts; ++attempt) {
            const QString candidate = candidateName(wanted.fileName(), attempt);
            if (claims.heldByAnother(this, candidate, false) || stemTaken(wanted.path(), candidate))
                continue;
            if (!claims.heldByAnother(this, candidate, true))
                return candidate;
        }
        return wanted.fileName(); // placing it finds the next free name, or says there is none
    }

    int rawFd = -1;    // the raw file, open for the whole conversion: what is converted, copied and removed
    bool died = false; // a test's kill point was reached: nothing more touches the disk

    ~Job()
    {
        if (rawFd >= 0)
            ::close(rawFd);
    }

    bool dies(Step step)
    {
        if (!died && stepHookForTests && stepHookForTests(step))
            died = true;
        return died;
    }

    // Worker thread: the conversion and, when it fails, the fallback copy. Each writes a hidden file of its
    // own that goes to the recording's name only when complete and on the disk, never over a file that
    // appeared there (it takes the next free name). Both read the raw file through the descriptor it was
    // checked with. The raw file goes only once its audio is safe under a recording's name; a cancelled
    // conversion, or one whose fallback found no room, keeps it for the next start.
    void run(const Converter& convert)
    {
        if (rawReady && !rawReady(cancel)) {
            error = QStringLiteral("cancelled while the recording was still being written");
            cancelled = true;
            return;
        }
        if (rawReady && !QFileInfo::exists(raw)) {
            error = QStringLiteral("the recording's file could not be made; there is nothing to convert");
            return; // nothing to keep either
        }
        if (rawFd < 0 && !openRaw())
            return;
        const QString source = QStringLiteral("/proc/self/fd/") + QString::number(rawFd);
        QString reason;
        bool kept = writeAndPlace(output, reason,
                                  [&](const QString& temp) { return convert(source, temp, reason, cancel); });
        if (died)
            return;
        if (!kept) {
            error = reason;
            cancelled = cancel.load();
            if (cancelled)
                return;
            QString copyReason;
            kept = writeAndPlace(fallback, copyReason, [&](const QString& temp) {
                return DurableFile::copyContent(source, temp, outOfSpace, copyReason);
            });
            if (died)
                return;
            if (!kept)
                keptBecause = copyReason;
        }
        if (!kept || dies(Step::placed))
            return;
        removeIfSame(raw, rawFd);
        if (dies(Step::rawRemoved))
            return;
        QFile::remove(notePath(raw));
    }

    // The raw file of a recording that just ended, as the recorder left it.
    bool openRaw()
    {
        rawFd = ::open(QFile::encodeName(raw).constData(),
                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        struct stat info = {};
        if (rawFd >= 0 && (::fstat(rawFd, &info) != 0 || !S_ISREG(info.st_mode))) {
            ::close(rawFd);
            rawFd = -1;
            errno = EINVAL;
        }
        if (rawFd < 0) {
            error = raw + QStringLiteral(": cannot open (") + QString::fromLocal8Bit(std::strerror(errno)) +
                    QLatin1Char(')');
            return false;
        }
        const int flags = ::fcntl(rawFd, F_GETFL);
        if (flags >= 0)
            ::fcntl(rawFd, F_SETFL, flags & ~O_NONBLOCK);
        return true;
    }

    // Makes a hidden file beside finalPath, has write fill it, and moves it to finalPath's name or the next
    // free one. The hidden file, and the note beside the raw file, never outlive this unless the process
    // dies in between (the next start clears them).
    template <typename Write> bool writeAndPlace(const QString& finalPath, QString& reason, Write write)
    {
        const QString temp = DurableFile::createHiddenTemp(finalPath, reason);
        if (temp.isEmpty())
            return false;
        const bool placedNow = write(temp) && place(temp, QFileInfo(finalPath), reason);
        if (!placedNow && !died) {
            QFile::remove(temp);
            QFile::remove(notePath(raw));
        }
        return placedNow;
    }

    bool place(const QString& temp, const QFileInfo& wanted, QString& reason)
    {
        if (!DurableFile::sync(temp, reason))
            return false;
        // Before the move, the note of which file will hold the audio: a start after a death between the
        // move and the raw file's removal then knows the raw file is converted already.
        struct stat info = {};
        if (::stat(QFile::encodeName(temp).constData(), &info) != 0) {
            reason = temp + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        if (dies(Step::written) ||
            !writeNote(raw, {info.st_dev, info.st_ino, info.st_size}, reason, outOfSpace) ||
            dies(Step::noted))
            return false;
        const QString folder = wanted.path();
        for (int attempt = 0; attempt < kPlacementAttempts; ++attempt) {
            const QString candidate = candidateName(wanted.fileName(), attempt);
            if (attempt > 0 && stemTaken(folder, candidate))
                continue;
            switch (DurableFile::moveIfFree(temp, folder + QLatin1Char('/') + candidate, reason)) {
            case DurableFile::Outcome::done:
                placed = candidate;
                return true;
            case DurableFile::Outcome::taken:
                continue;
            case DurableFile::Outcome::failed:
                return false;
            }
        }
        reason = wanted.filePath() + QStringLiteral(": no free name");
        return false;
    }
};

RecordingConversions::RecordingConversions(Converter converter, platform::Dispatcher& dispatcher,
                                           std::function<void()> completed)
    : converter_(std::move(converter)), dispatcher_(&dispatcher), completed_(std::move(completed)),
      claims_(std::make_shared<Claims>())
{
}

void RecordingConversions::cancelAll()
{
    for (const auto& job : jobs_)
        job->cancel.store(true);
    const auto deadline = std::chrono::steady_clock::now() + kCancelBound;
    for (const auto& job : jobs_) {
        if (!job->join(deadline))
            Console::print({QStringLiteral("Conversion still ending, its raw file kept for the next start:"),
                            job->name});
        else if (job->cancelled)
            Console::print(
                {QStringLiteral("Conversion stopped, its raw file kept for the next start:"), job->name});
    }
    for (const auto& job : jobs_)
        claims_->erase(job.get());
    jobs_.clear();
    names_.clear();
}

QString RecordingConversions::uniqueFileName(const QString& base, int index,
                                             const QString& fileExtension) const
{
    return Aurivander::uniqueFileName(platform::AppPaths::documents(), base, index, fileExtension, names_);
}

bool RecordingConversions::isHandedOver(const QString& raw) const
{
    return handedOver_.contains(raw);
}

std::vector<RecordingConversions::Running> RecordingConversions::running() const
{
    std::vector<Running> list;
    list.reserve(jobs_.size());
    for (const auto& job : jobs_)
        list.push_back({job->name, job->raw, job->started, job->nameChecked});
    return list;
}

QString RecordingConversions::start(const QString& raw, const QString& fileName,
                                    std::function<void()> completion, RawReady rawReady, int rawFd)
{
    // Nothing here touches the disk: the name is reserved among the running conversions only, and the
    // worker moves it on past files that hold it (see Job::resolveName()).
    const QString documents = platform::AppPaths::documentsPath();
    QString name = fileName;
    for (int attempt = 1; std::any_of(names_.begin(), names_.end(),
                                      [&](const QString& n) { return fileStem(n) == fileStem(name); });
         ++attempt)
        name = candidateName(fileName, attempt);

    auto job = std::make_shared<Job>();
    job->raw = raw;
    job->rawFd = rawFd;
    Console::print({QStringLiteral("Audio file: "), QUrl::fromLocalFile(raw).toString()});
    job->output = documents + QLatin1Char('/') + name;
    job->fallback =
        documents + QLatin1Char('/') + QString(name).replace(QStringLiteral(".m4a"), QStringLiteral(".caf"));
    job->name = name;
    job->started = QDateTime::currentDateTime();
    job->completion = std::move(completion);
    job->rawReady = std::move(rawReady);
    handedOver_.append(raw);
    names_.append(name);
    jobs_.push_back(job);
    claims_->set(job.get(), name);
    Console::log(QStringLiteral("Starting conversion"));
    Console::print(listText(names_));

    job->thread = std::thread([job, convert = converter_, dispatcher = dispatcher_,
                               alive = std::weak_ptr<int>(alive_), self = this, claims = claims_] {
        const QString resolved = job->resolveName(*claims);
        if (resolved != QFileInfo(job->output).fileName()) {
            const QString folder = QFileInfo(job->output).path() + QLatin1Char('/');
            job->output = folder + resolved;
            job->fallback =
                folder + QString(resolved).replace(QStringLiteral(".m4a"), QStringLiteral(".caf"));
        }
        platform::postWhileAlive(*dispatcher, alive, [job, self, resolved] { self->named(job, resolved); });
        job->run(convert);
        // Nothing is left to complete for a conversion cancelled because its owner goes away.
        if (!job->cancel.load() && !job->died)
            platform::postWhileAlive(*dispatcher, alive, [job, self] { self->finish(job); });
        job->markEnded();
    });
    return name;
}

void RecordingConversions::named(const std::shared_ptr<Job>& job, const QString& name)
{
    const qsizetype at = names_.indexOf(job->name);
    if (at >= 0)
        names_[at] = name;
    job->name = name;
    job->nameChecked = true;
}

void RecordingConversions::finish(const std::shared_ptr<Job>& job)
{
    // The worker posted this as its last act but one; it ends at once.
    job->join(std::chrono::steady_clock::now() + kCancelBound);
    jobs_.erase(std::remove(jobs_.begin(), jobs_.end(), job), jobs_.end());
    claims_->erase(job.get());
    Console::print({QStringLiteral("Error: "), job->error.value_or(QStringLiteral("-"))});
    const QString fallbackName = QFileInfo(job->fallback).fileName();
    if (!job->placed.isEmpty() && job->placed != job->name && job->placed != fallbackName)
        Console::print({QStringLiteral("A file appeared under the recording's name; saved as"), job->placed});
    if (!job->keptBecause.isEmpty()) {
        Console::print(
            {QStringLiteral("Recording kept as raw audio for the next start:"), job->raw, job->keptBecause});
        waiting_.push_back({job->name, job->raw, job->started, true});
        if (job->outOfSpace)
            keptForLackOfSpace_.append(job->raw);
    }
    names_.removeOne(job->name);
    if (completed_)
        completed_();
    if (job->completion)
        platform::postWhileAlive(*dispatcher_, alive_, std::move(job->completion));
    Console::log(QStringLiteral("Converter finished"));
    Console::print(listText(names_));
    if (jobs_.empty())
        notifyWaiters();
}

void RecordingConversions::whenAllEnded(std::chrono::milliseconds bound,
                                        std::function<void(bool allEnded)> done)
{
    if (jobs_.empty()) {
        platform::postWhileAlive(*dispatcher_, alive_, [done = std::move(done)] { done(true); });
        return;
    }
    const int id = nextWaiter_++;
    waiters_.push_back({id, std::move(done)});
    QTimer::singleShot(bound, context_.get(), [this, id] {
        const auto found =
            std::find_if(waiters_.begin(), waiters_.end(), [id](const Waiter& w) { return w.id == id; });
        if (found == waiters_.end())
            return;
        auto call = std::move(found->done);
        waiters_.erase(found);
        call(false);
    });
}

void RecordingConversions::notifyWaiters()
{
    // After the completions finish() has queued, so a waiter sees every completion done.
    for (auto& waiter : std::exchange(waiters_, {}))
        platform::postWhileAlive(*dispatcher_, alive_, [done = std::move(waiter.done)] { done(true); });
}

// Why a lock file could not be made, in words a user can act on.
QString lockProblem(int errorNumber)
{
    if (DurableFile::isOutOfSpace(errorNumber))
        return QStringLiteral("no room on the disk");
    if (errorNumber == EROFS)
        return QStringLiteral("the disk is read-only");
    if (errorNumber == EACCES || errorNumber == EPERM)
        return QStringLiteral("no permission to write there");
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

namespace {

constexpr char kLockName[] = ".owner.lock";

// Moves whatever holds the lock file's name aside, untouched, under a free name the recovery passes over
// (".owner.lock.not-ours-N"). False with errno set when it cannot be moved.
bool moveLockAside(const QString& rawFolder)
{
    const QString from = rawFolder + QLatin1Char('/') + QLatin1String(kLockName);
    for (int n = 1; n < 100; ++n) {
        const QString to = from + QStringLiteral(".not-ours-") + QString::number(n);
        QString reason;
        switch (DurableFile::moveNoReplace(from, to, reason)) {
        case DurableFile::Outcome::done:
            Console::print({QStringLiteral("Not this app's lock file, moved aside as"), to});
            return true;
        case DurableFile::Outcome::taken:
            continue;
        case DurableFile::Outcome::failed:
            return errno == ENOENT; // gone meanwhile: the name is free
        }
    }
    errno = EEXIST;
    return false;
}

// Opens the raw folder's lock file when it is the app's own: a regular file of this user's with one name,
// reached without following a link, checked on the opened descriptor. Anything else under its name (a
// second name of a user's file, another user's file, a link, a folder) is moved aside and never written; a
// new lock file is made in its place. -1 with the reason in problem when there is none to be had.
int openLockFile(int folderFd, const QString& rawFolder, int& problem)
{
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    for (int attempt = 0; attempt < 4; ++attempt) {
        int fd = ::openat(folderFd, kLockName, O_RDWR | kFlags);
        if (fd < 0 && (errno == EROFS || errno == EACCES)) // a read-only disk still locks what is there
            fd = ::openat(folderFd, kLockName, O_RDONLY | kFlags);
        if (fd >= 0) {
            struct stat info = {};
            if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 &&
                info.st_uid == ::getuid())
                return fd;
            ::close(fd);
        } else if (errno == ENOENT) {
            fd = ::openat(folderFd, kLockName, O_RDWR | O_CREAT | O_EXCL | kFlags, 0600);
            if (fd >= 0)
                return fd;
            if (errno == EEXIST)
                continue; // made by someone else meanwhile: looked at again
            problem = errno;
            return -1;
        } else if (errno != ELOOP && errno != EISDIR && errno != ENXIO && errno != EACCES) {
            problem = errno;
            return -1;
        }
        if (!moveLockAside(rawFolder)) {
            problem = errno;
            return -1;
        }
    }
    problem = EEXIST;
    return -1;
}

} // namespace

namespace {

// Takes rawFolder for this process: lockFd is the open, locked lock file (-1 when none could be had). False
// when another instance holds the folder. Worker thread.
bool lockRawFolder(const QString& rawFolder, int& lockFd)
{
    // An instance running now records into the same folder: its files are not left over. The lock is a
    // lock on the open file, which ends with its process, so it needs no writing: a full or read-only disk
    // still takes it where the file exists, and a lock that cannot be made is said for what it is.
    const int folderFd = ::open(QFile::encodeName(rawFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int problem = errno;
    const int fd = folderFd < 0 ? -1 : openLockFile(folderFd, rawFolder, problem);
    if (folderFd >= 0)
        ::close(folderFd);
    if (fd < 0) {
        // Nobody holds a lock that does not exist: the folder's files are not another instance's.
        Console::print({QStringLiteral("Cannot lock the raw recordings folder (") + lockProblem(problem) +
                            QStringLiteral("):"),
                        rawFolder});
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        if (errno == EWOULDBLOCK) {
            Console::print(QStringLiteral("Recordings are in use by another instance; nothing recovered"));
            return false;
        }
        Console::print({QStringLiteral("Cannot lock the raw recordings folder (") + lockProblem(errno) +
                            QStringLiteral("):"),
                        rawFolder});
        return true;
    }
    lockFd = fd;
    // Who holds it, as older versions of the app wrote it (they take a lock whose process is gone as stale,
    // and would take an empty one for a live other instance). Where the disk takes no writes, it stays as
    // it was.
    const QByteArray holder = QByteArray::number(qint64(::getpid())) + '\n' +
                              QCoreApplication::applicationName().toUtf8() + '\n' +
                              QSysInfo::machineHostName().toUtf8() + '\n';
    if (::ftruncate(fd, 0) == 0)
        (void)!::pwrite(fd, holder.constData(), std::size_t(holder.size()), 0);
    return true;
}

} // namespace

// What the recovery's worker found, handed to the main thread; the descriptors it still holds are closed
// with it.
struct RecordingConversions::Recovery : EndingThread
{
    struct Raw
    {
        QString path;
        QString name; // the free name found for it
        int fd;       // the raw file, opened and checked
    };

    std::atomic<bool> cancel{false};
    int lockFd = -1;
    std::vector<Raw> raws; // oldest first

    ~Recovery()
    {
        if (lockFd >= 0)
            ::close(lockFd);
        for (const Raw& raw : raws)
            if (raw.fd >= 0)
                ::close(raw.fd);
    }

    // Worker thread: everything recovery does on the disk, up to the conversions.
    void find(const QString& rawFolder, const ThisRun& thisRun)
    {
        QDir().mkpath(rawFolder);
        if (!lockRawFolder(rawFolder, lockFd))
            return;

        struct Found
        {
            QString path;
            QDateTime modified;
            int fd;
        };
        std::vector<Found> found;
        // The folder itself may be a link the user made (recordings kept on another disk); what is in it is
        // taken only when it is no link.
        const int folderFd =
            ::open(QFile::encodeName(rawFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd < 0) {
            Console::print({QStringLiteral("Cannot read the raw recordings folder"), rawFolder});
            return;
        }
        const QString documents = platform::AppPaths::documents();
        const QStringList entries =
            QDir(rawFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QString& name : entries) {
            if (name.startsWith(QStringLiteral(".owner.lock")) || isNoteName(name))
                continue;
            // This run's own recordings, also one begun while this runs, are not left over.
            if (thisRun && thisRun(name))
                continue;
            QDateTime modified;
            QString why;
            // A name that is not UTF-8 reads with replacement characters, which would name another file: the
            // recorder never makes such a name.
            const int fd = name.contains(QChar::ReplacementCharacter)
                               ? (why = QStringLiteral("its name is not UTF-8"), -1)
                               : openRecorderOutput(folderFd, QFile::encodeName(name), modified, why);
            if (fd < 0) {
                Console::print({QStringLiteral("Left in the raw recordings folder, not a recording:"), name,
                                QLatin1Char('(') + why + QLatin1Char(')')});
                continue;
            }
            const QString path = rawFolder + QLatin1Char('/') + name;
            // A conversion that died after putting its file in place and before removing the raw file.
            if (const auto placed =
                    readNote(folderFd, QFile::encodeName(QFileInfo(notePath(path)).fileName()))) {
                if (const auto at = findPlaced(documents, *placed)) {
                    Console::print({QStringLiteral("Already converted as"), *at,
                                    QStringLiteral("; its raw file removed:"), name});
                    removeIfSame(path, fd);
                    ::close(fd);
                    QFile::remove(notePath(path));
                    continue;
                }
            }
            found.push_back({path, modified, fd});
        }
        // Notes of conversions that died before their move (the raw file is converted again) or after the
        // raw file's removal.
        for (const QString& name : entries) {
            if (isNoteName(name) && readNote(folderFd, QFile::encodeName(name)))
                ::unlinkat(folderFd, QFile::encodeName(name).constData(), 0);
        }
        ::close(folderFd);
        std::stable_sort(found.begin(), found.end(),
                         [](const Found& a, const Found& b) { return a.modified < b.modified; });
        // A conversion cut short leaves its raw file here, so without one there is no unfinished output to
        // look for among the recordings.
        if (!found.empty())
            removeUnfinishedOutputs(documents);

        QStringList named; // the names given so far: two recordings of one day take two
        for (const Found& raw : found) {
            std::string error;
            const std::string opened = "/proc/self/fd/" + std::to_string(raw.fd);
            const auto seconds =
                cancel.load() ? std::nullopt : platform::audio::sndfileDurationSeconds(opened, error);
            if (seconds && *seconds <= 0.0) {
                removeIfSame(raw.path, raw.fd); // a recorder's fresh file that never got audio
                ::close(raw.fd);
                continue;
            }
            const QString name = Aurivander::uniqueFileName(documents, datedBaseName(raw.modified), 0,
                                                            QStringLiteral("m4a"), named);
            named.append(name);
            raws.push_back({raw.path, name, raw.fd});
        }
    }
};

RecordingConversions::~RecordingConversions()
{
    context_.reset();
    if (recovery_) {
        // What it found stays for the next start.
        recovery_->cancel.store(true);
        recovery_->join(std::chrono::steady_clock::now() + kCancelBound);
    }
    cancelAll();
    if (rawFolderLock_ >= 0)
        ::close(rawFolderLock_);
}

void RecordingConversions::recoverInterrupted(const QString& rawFolder, ThisRun thisRun)
{
    auto recovery = std::make_shared<Recovery>();
    recovery_ = recovery;
    recovery->thread =
        std::thread([recovery, rawFolder, thisRun = std::move(thisRun), dispatcher = dispatcher_,
                     alive = std::weak_ptr<int>(alive_), self = this, hook = recoveryHookForTests] {
            if (hook)
                hook();
            if (!recovery->cancel.load())
                recovery->find(rawFolder, thisRun);
            platform::postWhileAlive(*dispatcher, alive, [recovery, self] { self->recovered(recovery); });
            recovery->markEnded();
        });
}

void RecordingConversions::recovered(const std::shared_ptr<Recovery>& recovery)
{
    // The worker posted this as its last act but one; it ends at once.
    recovery->join(std::chrono::steady_clock::now() + kCancelBound);
    if (recovery_ == recovery)
        recovery_.reset();
    rawFolderLock_ = std::exchange(recovery->lockFd, -1);
    // Each under the name found free on the disk, or the next one when a recording ended meanwhile took it.
    for (auto& raw : recovery->raws) {
        Console::print({QStringLiteral("Recovering an interrupted recording:"),
                        QFileInfo(raw.path).fileName(), raw.name});
        start(raw.path, raw.name, {}, {}, std::exchange(raw.fd, -1));
    }
    recovery->raws.clear();
}

QStringList RecordingConversions::takeKeptForLackOfSpace()
{
    return std::exchange(keptForLackOfSpace_, {});
}

} // namespace Aurivander
