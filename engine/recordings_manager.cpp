#include "engine/recordings_manager.h"

#include "engine/ov_audio_engine.h"
#include "platform/audio/codec_file_factory.h"
#include "platform/core/app_paths.h"
#include "platform/core/console.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Aurivander {

namespace {

double megabytes(qint64 bytes)
{
    return static_cast<double>(bytes) / 1048576.0;
}

// The names of the recording files in folder: regular files (checked on an opened descriptor, never blocking:
// a FIFO or a folder named like a recording is passed over) ending in ".m4a" or ".caf". A name that is not
// valid UTF-8 could not be opened again through its decoded form, so such a file is renamed to that form
// (each bad byte a replacement character) when the name is free; it is listed either way.
QStringList recordingFileNames(const QString& folder)
{
    QStringList names;
    const int folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return names;
    DIR* dir = ::fdopendir(folderFd);
    if (!dir) {
        ::close(folderFd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray raw(entry->d_name);
        if (!raw.endsWith(".m4a") && !raw.endsWith(".caf"))
            continue;
        const int fd = ::openat(folderFd, raw.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat info{};
        const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
        ::close(fd);
        if (!regular)
            continue;
        QString name = QFile::decodeName(raw);
        if (QFile::encodeName(name) != raw) {
            const QByteArray readable = QFile::encodeName(name);
            if (::renameat2(folderFd, raw.constData(), folderFd, readable.constData(), RENAME_NOREPLACE) == 0)
                platform::Console::print(QStringLiteral("Renamed a recording whose name was not UTF-8 to ") + name);
        }
        names.append(name);
    }
    ::closedir(dir); // closes folderFd
    return names;
}

double durationSeconds(const QString& path)
{
    std::string error;
    return platform::audio::probeDurationSeconds(path.toStdString(), error).value_or(0.0);
}

} // namespace

RecordingsManager& RecordingsManager::shared()
{
    static RecordingsManager manager;
    return manager;
}

QList<Recording> RecordingsManager::recordings() const
{
    const QString folder = platform::AppPaths::documents();
    QList<Recording> list;
    std::error_code readable;
    std::filesystem::directory_iterator(folder.toStdString(), readable);
    if (readable) {
        platform::Console::print(QStringLiteral("Error while enumerating files ") + folder +
                                 QStringLiteral(": ") + QString::fromStdString(readable.message()));
        return list;
    }
    const OVAudioEngine& engine = engine_ ? *engine_ : OVAudioEngine::shared();
    const QStringList& converting = engine.conversionFiles();
    const QString converting_text = listText(converting);
    QStringList listed;
    for (const QString& name : recordingFileNames(folder)) {
        Recording recording;
        recording.url = folder + QLatin1Char('/') + name;
        platform::Console::print({QStringLiteral("Comparing: "), name, converting_text});
        recording.isConverting = converting.contains(name);
        const QFileInfo entry(recording.url);
        // Dated by its creation where the file system keeps one, else by its last change.
        const QDateTime born = entry.birthTime();
        recording.date = born.isValid() ? born : entry.lastModified();
        recording.size = megabytes(entry.size());
        recording.duration = durationSeconds(recording.url);
        list.append(recording);
        listed.append(name);
    }
    // A recording whose conversion runs has no file under its name yet (the converter writes elsewhere and
    // moves the finished file into place): it is listed with its raw audio's duration and no size yet.
    for (const auto& running : engine.runningConversions()) {
        if (listed.contains(running.name))
            continue;
        Recording recording;
        recording.url = folder + QLatin1Char('/') + running.name;
        platform::Console::print({QStringLiteral("Comparing: "), running.name, converting_text});
        recording.isConverting = true;
        recording.date = running.started;
        recording.duration = durationSeconds(running.raw);
        list.append(recording);
    }
    // Audio whose conversion found no room waits as a raw file for the next start; it is listed so that no
    // recording seems lost.
    for (const auto& waiting : engine.waitingRecordings()) {
        if (!QFileInfo::exists(waiting.raw))
            continue;
        Recording recording;
        recording.url = waiting.raw;
        recording.awaitsConversion = true;
        recording.date = waiting.started;
        recording.size = megabytes(QFileInfo(waiting.raw).size());
        recording.duration = durationSeconds(waiting.raw);
        list.append(recording);
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const Recording& a, const Recording& b) { return a.date > b.date; });
    return list;
}

} // namespace Aurivander
