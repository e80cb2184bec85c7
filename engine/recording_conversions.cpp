#include "engine/recording_conversions.h"

#include "engine/recording.h"
#include "platform/audio/codec_file_factory.h"
#include "platform/audio/m4a_codec.h"
#include "platform/core/app_paths.h"
#include "platform/core/console.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Aurivander {

using platform::Console;

namespace {

// How long going away waits for cancelled conversions to end. A conversion checks for cancelling between
// blocks, so this is only reached by a converter that does not.
constexpr std::chrono::seconds kCancelBound{5};

// Removes the outputs that conversions cut short left in folder: hidden files, named as the converter names
// them while it writes. Only the names are read, not the files, so a folder of thousands of recordings is
// passed over quickly.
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
        if (entry->d_name[0] != '.' || !platform::audio::isPartialM4aOutputName(entry->d_name))
            continue;
        struct stat info = {};
        if (::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
            ::unlinkat(folderFd, entry->d_name, 0) == 0)
            Console::print(
                {QStringLiteral("Removed an unfinished conversion:"), QFile::decodeName(entry->d_name)});
    }
    ::closedir(dir); // closes folderFd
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
    std::optional<QString> error;
    std::atomic<bool> cancel{false};
    bool cancelled = false; // the raw file stays for the next start
    std::thread thread;
    std::mutex mutex;
    std::condition_variable endedChanged;
    bool ended = false; // guarded by mutex: the worker has done its last act

    // Worker thread: the conversion and, when it fails, the fallback copy. The raw file goes only once its
    // audio is safe under the recording's name; a cancelled conversion keeps it for the next start.
    void run(const Converter& convert)
    {
        QString reason;
        bool kept = convert(raw, output, reason, cancel);
        if (!kept) {
            error = reason;
            cancelled = cancel.load();
            if (cancelled)
                return;
            kept = QFile::copy(raw, fallback);
            if (kept)
                QFile::remove(output);
        }
        if (kept)
            QFile::remove(raw);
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
                                    std::function<void()> completion)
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

    const QFileInfoList raws =
        QDir(rawFolder).entryInfoList({QStringLiteral("*.caf")}, QDir::Files, QDir::Time | QDir::Reversed);
    // A conversion cut short leaves its raw file here, so without one there is no unfinished output to look
    // for among the recordings.
    if (!raws.isEmpty())
        removeUnfinishedOutputs(platform::AppPaths::documents());

    for (const QFileInfo& raw : raws) {
        std::string error;
        const auto seconds = platform::audio::probeDurationSeconds(raw.filePath().toStdString(), error);
        if (seconds && *seconds <= 0.0) {
            QFile::remove(raw.filePath()); // a recorder's fresh file that never got audio
            continue;
        }
        const QString name = uniqueFileName(datedBaseName(raw.lastModified()), 0, QStringLiteral("m4a"));
        Console::print({QStringLiteral("Recovering an interrupted recording:"), raw.fileName(), name});
        start(raw.filePath(), name, {});
    }
}

} // namespace Aurivander
