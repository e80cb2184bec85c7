#include "controls/ov_preset_struct.h"

#include "platform/core/app_paths.h"
#include "platform/core/console.h"
#include "platform/core/regular_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace OVBasePackage {

QString OVPresetStruct::presetsFolder()
{
    const QString folder = platform::AppPaths::documents() + QStringLiteral("/presets");
    QDir().mkpath(folder); // an existing folder is no failure; a failure shows later as an empty list
    return folder;
}

OVPresetPtr OVPresetStruct::fromFile(const QString& path)
{
    auto preset = std::make_shared<OVPresetStruct>();
    preset->fileUrl = path;
    QString why;
    const std::optional<QByteArray> bytes = platform::RegularFile::read(path, kMaxFileBytes, why);
    if (!bytes) {
        platform::Console::print(QStringLiteral("Preset file %1 not read: %2").arg(path, why));
        return preset;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return preset;
    const QJsonObject top = document.object();
    const QJsonValue name = top.value(QLatin1String("name"));
    if (name.isString())
        preset->name = name.toString();
    const QJsonValue bands = top.value(QLatin1String("presets"));
    if (bands.isArray()) {
        const QJsonArray array = bands.toArray();
        // Only an array made wholly of objects is a band list.
        const bool allObjects =
            std::all_of(array.begin(), array.end(), [](const QJsonValue& v) { return v.isObject(); });
        if (allObjects)
            for (const QJsonValue& band : array)
                preset->filterSet.push_back(OVPreset::fromDictionary(band.toObject()));
    }
    return preset;
}

std::vector<OVPresetPtr> OVPresetStruct::allPresets()
{
    std::vector<OVPresetPtr> presets;
    const QDir folder(presetsFolder());
    if (!folder.exists())
        return presets;
    // Everything but folders is looked at, so that what is skipped can be said.
    const QFileInfoList entries = folder.entryInfoList(
        QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    QStringList names;
    for (const QFileInfo& entry : entries) {
        // A FIFO, a device, a socket or a link to one (or to nothing) is no preset file: opening it could
        // block or never end. (The reader checks again on what it opens.)
        if (!entry.isFile()) {
            platform::Console::print(
                QStringLiteral("Presets: skipped %1, not a regular file").arg(entry.fileName()));
            continue;
        }
        presets.push_back(fromFile(entry.absoluteFilePath()));
        names.append(presets.back()->name);
    }
    platform::Console::print(QStringLiteral("Presets: [%1]").arg(names.join(QStringLiteral(", "))));
    return presets;
}

QByteArray OVPresetStruct::json() const
{
    QJsonArray bands;
    for (const OVPreset& band : filterSet)
        bands.append(band.toDictionary());
    const QJsonObject top{{QStringLiteral("name"), name}, {QStringLiteral("presets"), bands}};
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

bool OVPresetStruct::save()
{
    const QString folder = presetsFolder();
    if (!fileUrl)
        fileUrl = folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                  QStringLiteral(".preset");
    // JSON has no text for NaN or infinity: such a preset is not written at all.
    for (const OVPreset& b : filterSet)
        for (double v : {b.frequency, b.minFrequency, b.maxFrequency, b.q, b.gain})
            if (!std::isfinite(v))
                return false;
    QSaveFile file(*fileUrl);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(json());
    return file.commit();
}

void OVPresetStruct::deleteFile()
{
    if (!fileUrl)
        return;
    const QFileInfo info(*fileUrl);
    // A link is removed itself; a folder never is.
    if (info.isDir() && !info.isSymLink())
        return;
    QFile::remove(*fileUrl);
}

} // namespace OVBasePackage
