#include "engine/recording_conversions.h"

#include "engine/recording.h"
#include "platform/audio/codec_file_factory.h"
#include "platform/core/app_paths.h"
#include "platform/core/console.h"
#include "platform/core/durable_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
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

// Files an interrupted conversion leaves in the documents folder: "." + a final name ending in ".m4a" or
// ".caf" + "." + six letters or digits, or such a name's own unfinished file (a converter writing beside the
// conversion's hidden output). No finished recording has such a name: those end in ".m4a" or ".caf".
bool isUnfinishedOutputName(const QString& name)
{
    static const QRegularExpression hidden(QStringLiteral("^\\.(.+)\\.[A-Za-z0-9]{6}$"));
    const QRegularExpressionMatch match = hidden.match(name);
    if (!match.hasMatch())
        return false;
    const QString inner = match.captured(1);
    return inner.endsWith(QStringLiteral(".m4a")) || inner.endsWith(QStringLiteral(".caf")) ||
           isUnfinishedOutputName(inner);
}

// Removes the outputs that conversions cut short left in folder. Only the names are read, and only hidden
// ones are looked at further, so a folder of thousands of recordings is passed over quickly.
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
        if (isUnfinishedOutputName(name) &&
            ::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
            ::unlinkat(folderFd, entry->d_name, 0) == 0)
            Console::print({QStringLiteral("Removed an unfinished conversion:"), name});
    }
    ::closedir(dir); // closes folderFd
}

// Why the entry name of the raw folder (open as folderFd) is not audio this app's recorder wrote, or nothing
// when it is: a regular file of this user's with one name, reached without following a link, that starts with
// the header the recorder writes (a CAF file, version 1, whose first chunk describes linear PCM). The check
// is made on the opened file, so a name swapped between the check and the open cannot slip through.
// "caff", version 1, no flags, then the first chunk's type.
constexpr unsigned char kCafStart[] = {'c', 'a', 'f', 'f', 0, 1, 0, 0, 'd', 'e', 's', 'c'};

std::optional<QString> notRecorderOutput(int folderFd, const QByteArray& name, QDateTime& modified)
{
    const int fd =
        ::openat(folderFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ELOOP ? QStringLiteral("a link") : QString::fromLocal8Bit(std::strerror(errno));
    struct stat info = {};
    std::array<unsigned char, 32> head{};
    std::optional<QString> why;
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
        modified = QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec);
    ::close(fd);
    return why;
}

} // namespace

QString listText(const QStringList& names)
{
    QStringList quoted;
    for (const QString& name : names)
        quoted.append(QLatin1Char('"') + name + QLatin1Char('"'));
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// One conversion. The worker thread fills in the outcome; the main thread reads it only after the worker
// has posted its completion.
struct RecordingConversions::Job
{
    QString raw;
    QString output;
    QString fallback; // the raw audio under the recording's name, should the conversion fail
    QString name;     // the output's last path component
    QDateTime started;
    std::function<void()> completion;
    RawReady rawReady;
    std::optional<QString> error;
    QString placed;          // the name the finished file got (the next free one when a file took name)
    QString keptBecause;     // why the raw file stays (neither the output nor the fallback could be made)
    bool outOfSpace = false; // the fallback copy found no room
    std::atomic<bool> cancel{false};
    bool cancelled = false; // the raw file stays for the next start
    std::thread thread;
    std::mutex mutex;
    std::condition_variable endedChanged;
    bool ended = false; // guarded by mutex: the worker has done its last act

    // Worker thread: the conversion and, when it fails, the fallback copy. Each writes a hidden file of its
    // own that goes to the recording's name only when complete and on the disk, never over a file that
    // appeared there (it takes the next free name). The raw file goes only once its audio is safe under a
    // recording's name; a cancelled conversion, or one whose fallback found no room, keeps it for the next
    // start.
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
        QString reason;
        bool kept = writeAndPlace(output, reason,
                                  [&](const QString& temp) { return convert(raw, temp, reason, cancel); });
        if (!kept) {
            error = reason;
            cancelled = cancel.load();
            if (cancelled)
                return;
            QString copyReason;
            kept = writeAndPlace(fallback, copyReason, [&](const QString& temp) {
                return DurableFile::copyContent(raw, temp, outOfSpace, copyReason);
            });
            if (!kept)
                keptBecause = copyReason;
        }
        if (kept)
            QFile::remove(raw);
    }

    // Makes a hidden file beside finalPath, has write fill it, and moves it to finalPath's name or the next
    // free one. The hidden file never outlives this.
    template <typename Write> bool writeAndPlace(const QString& finalPath, QString& reason, Write write)
    {
        const QString temp = DurableFile::createHiddenTemp(finalPath, reason);
        if (temp.isEmpty())
            return false;
        const bool placedNow = write(temp) && place(temp, QFileInfo(finalPath), reason);
        if (!placedNow)
            QFile::remove(temp);
        return placedNow;
    }

    bool place(const QString& temp, const QFileInfo& wanted, QString& reason)
    {
        if (!DurableFile::sync(temp, reason))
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

    void markEnded()
    {
        {
            const std::lock_guard lock(mutex);
            ended = true;
        }
        endedChanged.notify_all();
    }

    // Main thread: joins the worker once it has ended, waiting no later than deadline. False (and the
    // worker left to end on its own, holding only this job) when it has not.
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

RecordingConversions::RecordingConversions(Converter converter, platform::Dispatcher& dispatcher,
                                           std::function<void()> completed)
    : converter_(std::move(converter)), dispatcher_(&dispatcher), completed_(std::move(completed))
{
}

RecordingConversions::~RecordingConversions()
{
    context_.reset();
    cancelAll();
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
        list.push_back({job->name, job->raw, job->started});
    return list;
}

QString RecordingConversions::start(const QString& raw, const QString& fileName,
                                    std::function<void()> completion, RawReady rawReady)
{
    const QString documents = platform::AppPaths::documents();
    QString name = fileName;
    const bool reserved = std::any_of(names_.begin(), names_.end(),
                                      [&](const QString& n) { return fileStem(n) == fileStem(fileName); });
    if (reserved || QFileInfo::exists(documents + QLatin1Char('/') + fileName))
        name = Aurivander::uniqueFileName(documents, fileStem(fileName), 1, QFileInfo(fileName).suffix(),
                                          names_);

    auto job = std::make_shared<Job>();
    job->raw = raw;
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
    Console::log(QStringLiteral("Starting conversion"));
    Console::print(listText(names_));

    job->thread = std::thread([job, convert = converter_, dispatcher = dispatcher_,
                               alive = std::weak_ptr<int>(alive_), self = this] {
        job->run(convert);
        // Nothing is left to complete for a conversion cancelled because its owner goes away.
        if (!job->cancel.load())
            platform::postWhileAlive(*dispatcher, alive, [job, self] { self->finish(job); });
        job->markEnded();
    });
    return name;
}

void RecordingConversions::finish(const std::shared_ptr<Job>& job)
{
    // The worker posted this as its last act but one; it ends at once.
    job->join(std::chrono::steady_clock::now() + kCancelBound);
    jobs_.erase(std::remove(jobs_.begin(), jobs_.end(), job), jobs_.end());
    Console::print({QStringLiteral("Error: "), job->error.value_or(QStringLiteral("-"))});
    const QString fallbackName = QFileInfo(job->fallback).fileName();
    if (!job->placed.isEmpty() && job->placed != job->name && job->placed != fallbackName)
        Console::print({QStringLiteral("A file appeared under the recording's name; saved as"), job->placed});
    if (!job->keptBecause.isEmpty()) {
        Console::print(
            {QStringLiteral("Recording kept as raw audio for the next start:"), job->raw, job->keptBecause});
        waiting_.push_back({job->name, job->raw, job->started});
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

void RecordingConversions::recoverInterrupted(const QString& rawFolder)
{
    // An instance running now records into the same folder: its files are not left over.
    rawFolderLock_.emplace(rawFolder + QStringLiteral("/.owner.lock"));
    rawFolderLock_->setStaleLockTime(0); // only the death of its owner makes the lock stale
    if (!rawFolderLock_->tryLock(0)) {
        rawFolderLock_.reset();
        Console::print(QStringLiteral("Recordings are in use by another instance; nothing recovered"));
        return;
    }

    struct Raw
    {
        QString path;
        QDateTime modified;
    };
    std::vector<Raw> raws;
    const int folderFd =
        ::open(QFile::encodeName(rawFolder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0) {
        Console::print({QStringLiteral("Cannot read the raw recordings folder"), rawFolder});
        return;
    }
    const QStringList entries =
        QDir(rawFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& name : entries) {
        if (name.startsWith(QStringLiteral(".owner.lock")))
            continue;
        QDateTime modified;
        if (const auto why = notRecorderOutput(folderFd, QFile::encodeName(name), modified)) {
            Console::print({QStringLiteral("Left in the raw recordings folder, not a recording:"), name,
                            QLatin1Char('(') + *why + QLatin1Char(')')});
            continue;
        }
        raws.push_back({rawFolder + QLatin1Char('/') + name, modified});
    }
    ::close(folderFd);
    std::stable_sort(raws.begin(), raws.end(),
                     [](const Raw& a, const Raw& b) { return a.modified < b.modified; });
    // A conversion cut short leaves its raw file here, so without one there is no unfinished output to look
    // for among the recordings.
    if (!raws.empty())
        removeUnfinishedOutputs(platform::AppPaths::documents());

    for (const Raw& raw : raws) {
        std::string error;
        const auto seconds = platform::audio::probeDurationSeconds(raw.path.toStdString(), error);
        if (seconds && *seconds <= 0.0) {
            QFile::remove(raw.path); // a recorder's fresh file that never got audio
            continue;
        }
        const QString name = uniqueFileName(datedBaseName(raw.modified), 0, QStringLiteral("m4a"));
        Console::print(
            {QStringLiteral("Recovering an interrupted recording:"), QFileInfo(raw.path).fileName(), name});
        start(raw.path, name, {});
    }
}

QStringList RecordingConversions::takeKeptForLackOfSpace()
{
    return std::exchange(keptForLackOfSpace_, {});
}

} // namespace Aurivander
