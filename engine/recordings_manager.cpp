#include "engine/recordings_manager.h"

#include "engine/ov_audio_engine.h"
#include "platform/audio/codec_file_factory.h"
#include "platform/core/app_paths.h"
#include "platform/core/console.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>

namespace Aurivander {

namespace {

double megabytes(qint64 bytes)
{
    return static_cast<double>(bytes) / 1048576.0;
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
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    QStringList listed;
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (name == QStringLiteral("presets"))
            continue;
        const QString extension = entry.suffix();
        if (extension != QStringLiteral("m4a") && extension != QStringLiteral("caf"))
            continue;
        Recording recording;
        recording.url = entry.filePath();
        platform::Console::print({QStringLiteral("Comparing: "), name, converting_text});
        recording.isConverting = converting.contains(name);
        if (entry.exists()) {
            // Dated by its creation where the file system keeps one, else by its last change.
            const QDateTime born = entry.birthTime();
            recording.date = born.isValid() ? born : entry.lastModified();
            recording.size = megabytes(entry.size());
        }
        recording.duration = durationSeconds(entry.filePath());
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
    std::stable_sort(list.begin(), list.end(),
                     [](const Recording& a, const Recording& b) { return a.date > b.date; });
    return list;
}

} // namespace Aurivander
