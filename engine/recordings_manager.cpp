#include "engine/recordings_manager.h"

#include "engine/ov_audio_engine.h"
#include "platform/core/app_paths.h"
#include "platform/core/console.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace Aurivander {

namespace {

double megabytes(qint64 bytes)
{
    return static_cast<double>(bytes) / 1048576.0;
}

std::int64_t nanoseconds(const struct statx_timestamp& time)
{
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// One recording file as a single status call describes it.
struct RecordingFile
{
    QString name;
    FileIdentity file;
    std::int64_t dateMs = 0; // its creation where the file system keeps one, else its last change
};

FileIdentity identityOf(const struct statx& info)
{
    return {makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_ino,
            static_cast<std::int64_t>(info.stx_size), nanoseconds(info.stx_mtime)};
}

std::int64_t dateOf(const struct statx& info)
{
    const bool born = (info.stx_mask & STATX_BTIME) != 0 && info.stx_btime.tv_sec != 0;
    return nanoseconds(born ? info.stx_btime : info.stx_mtime) / 1000000;
}

// One status call gives what a listing needs: type, size, times and identity (through a link, as opening the
// file would). It never blocks on a FIFO.
bool readStatus(int folderFd, const char* name, struct statx& info)
{
    return ::statx(folderFd, name, AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &info) == 0;
}

// The recording files in folder: regular files (a FIFO or a folder named like a recording is passed over)
// ending in ".m4a" or ".caf", each with one status call. A name that is not valid UTF-8 could not be opened
// again through its decoded form (that would name another file, or none): such a file is left as it is and
// not listed, with a console line. False (and the reason in error) when the folder cannot be read.
bool recordingFiles(const QString& folder, std::vector<RecordingFile>& files, QString& error)
{
    const int folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = folderFd < 0 ? nullptr : ::fdopendir(folderFd);
    if (!dir) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        if (folderFd >= 0)
            ::close(folderFd);
        return false;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray raw =
            QByteArray::fromRawData(entry->d_name, static_cast<qsizetype>(std::strlen(entry->d_name)));
        if (!raw.endsWith(".m4a") && !raw.endsWith(".caf"))
            continue;
        struct statx info = {};
        if (!readStatus(folderFd, entry->d_name, info) || !S_ISREG(info.stx_mode))
            continue;
        QString name = QFile::decodeName(raw);
        if (QFile::encodeName(name) != raw) {
            platform::Console::print(QStringLiteral("Not listed, its name is not UTF-8: ") + name);
            continue;
        }
        files.push_back({std::move(name), identityOf(info), dateOf(info)});
    }
    ::closedir(dir); // closes folderFd
    return true;
}

// The identity and date of the file at path; nothing when it cannot be read.
std::optional<RecordingFile> statusOf(const QString& path)
{
    struct statx info = {};
    if (!readStatus(AT_FDCWD, QFile::encodeName(path).constData(), info))
        return std::nullopt;
    return RecordingFile{{}, identityOf(info), dateOf(info)};
}

std::shared_ptr<RecordingDurations> sharedDurations()
{
    static const auto durations = std::make_shared<RecordingDurations>();
    return durations;
}

} // namespace

RecordingsManager& RecordingsManager::shared()
{
    static RecordingsManager manager;
    return manager;
}

RecordingsManager::RecordingsManager(const OVAudioEngine* engine,
                                     std::shared_ptr<RecordingDurations> durations)
    : engine_(engine), durations_(durations ? std::move(durations) : sharedDurations())
{
}

QList<Recording> RecordingsManager::recordings() const
{
    std::vector<DurationReader::Request> unread;
    QList<Recording> list = recordings(unread);
    QHash<QString, qsizetype> rows;
    for (qsizetype row = 0; row < list.size(); ++row)
        rows.insert(list.at(row).url, row);
    for (const auto& request : unread)
        list[rows.value(request.url)].duration = durations_->read(request.path, request.file);
    return list;
}

QList<Recording> RecordingsManager::recordings(std::vector<DurationReader::Request>& unread) const
{
    return read(conversions(), *durations_, unread);
}

RecordingsManager::Conversions RecordingsManager::conversions() const
{
    const OVAudioEngine& engine = engine_ ? *engine_ : OVAudioEngine::shared();
    return {engine.conversionFiles(), engine.runningConversions(), engine.waitingRecordings()};
}

QList<Recording> RecordingsManager::read(const Conversions& conversions, RecordingDurations& durations,
                                         std::vector<DurationReader::Request>& unread)
{
    unread.clear();
    const QString folder = platform::AppPaths::documents();
    std::vector<RecordingFile> files;
    QString error;
    if (!recordingFiles(folder, files, error)) {
        platform::Console::print(QStringLiteral("Error while enumerating files ") + folder +
                                 QStringLiteral(": ") + error);
        return {};
    }
    const QStringList& converting = conversions.converting;
    const QString converting_text = listText(converting);

    // A recording whose conversion runs has no file under its name yet (the converter writes elsewhere and
    // moves the finished file into place): it is listed with its raw audio's duration and no size yet.
    struct Row
    {
        QString url;
        bool converting = false;
        bool awaitsConversion = false;
        double size = 0;
        std::int64_t dateMs = 0;
        QString durationPath; // the file whose duration the row shows
        FileIdentity file;
    };
    std::vector<Row> rows;
    rows.reserve(files.size() + converting.size());
    QSet<QString> listed;
    for (RecordingFile& file : files) {
        platform::Console::print({QStringLiteral("Comparing: "), file.name, converting_text});
        Row& row = rows.emplace_back();
        row.url = folder + QLatin1Char('/') + file.name;
        row.converting = converting.contains(file.name);
        row.size = megabytes(file.file.size);
        row.dateMs = file.dateMs;
        row.durationPath = row.url;
        row.file = file.file;
        if (!converting.isEmpty())
            listed.insert(file.name);
    }
    for (const auto& running : conversions.running) {
        if (listed.contains(running.name))
            continue;
        platform::Console::print({QStringLiteral("Comparing: "), running.name, converting_text});
        Row& row = rows.emplace_back();
        row.url = folder + QLatin1Char('/') + running.name;
        row.converting = true;
        row.dateMs = running.started.toMSecsSinceEpoch();
        row.durationPath = running.raw;
        if (const auto raw = statusOf(running.raw))
            row.file = raw->file;
    }
    // Audio whose conversion found no room waits as a raw file for the next start; it is listed so that no
    // recording seems lost.
    for (const auto& waiting : conversions.waiting) {
        const auto raw = statusOf(waiting.raw);
        if (!raw)
            continue;
        Row& row = rows.emplace_back();
        row.url = waiting.raw;
        row.awaitsConversion = true;
        row.size = megabytes(raw->file.size);
        row.dateMs = waiting.started.toMSecsSinceEpoch();
        row.durationPath = waiting.raw;
        row.file = raw->file;
    }

    // Newest first; equal dates keep the listing's order.
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return rows[a].dateMs > rows[b].dateMs; });
    QList<Recording> list;
    list.reserve(static_cast<qsizetype>(rows.size()));
    std::vector<FileIdentity> seen;
    seen.reserve(rows.size());
    for (const std::size_t index : order) {
        Row& row = rows[index];
        const std::optional<double> seconds = durations.find(row.file);
        if (!seconds)
            unread.push_back({row.url, row.durationPath, row.file});
        seen.push_back(row.file);
        // Every field given: a made recording would first read the clock, and local dates each read the time
        // zone; the screens show the date in local time.
        list.append(Recording{.duration = seconds.value_or(0.0),
                              .date = QDateTime::fromMSecsSinceEpoch(row.dateMs, Qt::UTC),
                              .size = row.size,
                              .isConverting = row.converting,
                              .awaitsConversion = row.awaitsConversion,
                              .url = std::move(row.url)});
    }
    durations.keepOnly(seen);
    return list;
}

} // namespace Aurivander
