#include "engine/recordings_manager.h"

#include "engine/ov_audio_engine.h"
#include "platform/audio/codec_file_factory.h"
#include "platform/core/app_paths.h"
#include "platform/core/console.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace Aurivander {

RecordingsManager& RecordingsManager::shared()
{
    static RecordingsManager manager;
    return manager;
}

QList<Recording> RecordingsManager::recordings() const
{
    const QString folder = platform::AppPaths::documents();
    const QDir dir(folder);
    QList<Recording> list;
    if (!dir.exists()) {
        platform::Console::print(QStringLiteral("Error while enumerating files ") + folder +
                                 QStringLiteral(": the folder does not exist"));
        return list;
    }
    const QStringList& converting = OVAudioEngine::shared().conversionFiles;
    const QString converting_text = listText(converting);
    const QFileInfoList entries = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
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
            recording.size = static_cast<double>(entry.size()) / 1048576.0;
        }
        std::string error;
        recording.duration =
            platform::audio::probeDurationSeconds(entry.filePath().toStdString(), error).value_or(0.0);
        list.append(recording);
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const Recording& a, const Recording& b) { return a.date > b.date; });
    return list;
}

} // namespace Aurivander
