#include "controls/ov_preset_struct.h"

#include "platform/core/app_paths.h"
#include "platform/core/console.h"
#include "platform/core/regular_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include <sys/stat.h>

namespace OVBasePackage {

namespace {

bool hasPresetName(const QString& name)
{
    return name.endsWith(QStringLiteral(".preset"), Qt::CaseInsensitive) && name.size() > 7;
}

// Whether path names a preset file of the folder: a regular file itself (no link, nothing special) named
// "*.preset", directly in the presets folder; or, with orNew, such a name where nothing is yet. Only such
// files are rewritten or removed.
bool isPresetFileOfFolder(const QString& path, const QString& folder, bool orNew = false)
{
    const QFileInfo info(path);
    if (QDir::cleanPath(info.absolutePath()) != QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) ||
        !hasPresetName(info.fileName()))
        return false;
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return orNew && errno == ENOENT;
    return S_ISREG(st.st_mode);
}

// Whether everything of a preset file the app reads is of the type it reads: "name" a string, "presets" an
// array of band objects whose numbers are numbers and whose "enabled" is a boolean (each where present).
bool readsWhole(const QJsonObject& top)
{
    const QJsonValue name = top.value(QLatin1String("name"));
    if (!name.isUndefined() && !name.isString())
        return false;
    const QJsonValue bands = top.value(QLatin1String("presets"));
    if (bands.isUndefined())
        return true;
    if (!bands.isArray())
        return false;
    const QJsonArray array = bands.toArray();
    return std::all_of(array.begin(), array.end(), [](const QJsonValue& band) {
        if (!band.isObject())
            return false;
        const QJsonObject object = band.toObject();
        for (const char* key : {"frequency", "minFrequency", "maxFrequency", "q", "gain"}) {
            const QJsonValue value = object.value(QLatin1String(key));
            if (!value.isUndefined() && !value.isDouble())
                return false;
        }
        const QJsonValue enabled = object.value(QLatin1String("enabled"));
        return enabled.isUndefined() || enabled.isBool();
    });
}

} // namespace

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
        preset->unreadable = why.startsWith(QLatin1String("is ")) ? QStringLiteral("it ") + why : why;
        return preset;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        preset->unreadable =
            bytes->trimmed().isEmpty()                      ? QStringLiteral("it is empty")
            : error.error == QJsonParseError::DeepNesting   ? QStringLiteral("it is nested too deeply")
            : error.error == QJsonParseError::IllegalNumber ? QStringLiteral("it holds a number out of range")
                                                            : QStringLiteral("it is not a preset file");
        return preset;
    }
    const QJsonObject top = document.object();
    if (!readsWhole(top))
        preset->unreadable = QStringLiteral("some of its values are not what a preset holds");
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
    for (const OVPreset& b : preset->filterSet)
        for (double v : {b.frequency, b.minFrequency, b.maxFrequency, b.q, b.gain})
            if (!std::isfinite(v) && preset->unreadable.isEmpty())
                preset->unreadable = QStringLiteral("it holds a number out of range");
    return preset;
}

QString OVPresetStruct::listedName() const
{
    if (unreadable.isEmpty())
        return name;
    return QCoreApplication::translate("OVBasePackage", "Unreadable: %1")
        .arg(fileUrl ? QFileInfo(*fileUrl).fileName() : QString());
}

QString OVPresetStruct::listedDescription() const
{
    if (unreadable.isEmpty())
        return name;
    return QCoreApplication::translate("OVBasePackage", "Cannot read \u201C%1\u201D: %2")
        .arg(fileUrl ? QFileInfo(*fileUrl).fileName() : QString(), unreadable);
}

std::vector<OVPresetPtr> OVPresetStruct::allPresets()
{
    std::vector<OVPresetPtr> presets;
    const QDir folder(presetsFolder());
    if (!folder.exists())
        return presets;
    // Everything but folders is looked at, so that what is skipped can be said. The folder itself may be a
    // link the user made; what is in it is taken as it is, links not followed.
    const QFileInfoList entries = folder.entryInfoList(
        QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    QStringList names;
    int otherFiles = 0;
    for (const QFileInfo& entry : entries) {
        // A link, a FIFO, a device or a socket is no preset file: opening it could block or never end, and
        // a link leads out of the folder. (The reader checks again on what it opens.)
        if (entry.isSymLink() || !entry.isFile()) {
            platform::Console::print(
                QStringLiteral("Presets: skipped %1, not a regular file").arg(entry.fileName()));
            continue;
        }
        if (!hasPresetName(entry.fileName())) {
            ++otherFiles;
            continue;
        }
        presets.push_back(fromFile(entry.absoluteFilePath()));
        names.append(presets.back()->name);
    }
    if (otherFiles > 0)
        platform::Console::print(
            QStringLiteral("Presets: skipped %1 files not named *.preset").arg(otherFiles));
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
    // Only a preset file of the folder is rewritten (the write would follow a link, and replace whatever the
    // name held): a new file, or the regular file it was read from.
    if (!isPresetFileOfFolder(*fileUrl, folder, true)) {
        platform::Console::print(
            QStringLiteral("Preset not saved: %1 is no preset file of the presets folder").arg(*fileUrl));
        return false;
    }
    QSaveFile file(*fileUrl);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(json());
    return file.commit();
}

QString OVPresetStruct::renameFile(const QString& path, const QString& newName)
{
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 && errno == ENOENT)
        return QStringLiteral("The preset was deleted meanwhile.");
    if (!isPresetFileOfFolder(path, presetsFolder()))
        return QStringLiteral("The preset's file is no longer a preset file of the presets folder.");
    QString why;
    const std::optional<QByteArray> bytes = platform::RegularFile::read(path, kMaxFileBytes, why);
    if (!bytes)
        return QStringLiteral("The preset's file could not be read: %1").arg(why);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject() || !readsWhole(document.object()))
        return QStringLiteral("The preset's file holds something this app cannot read, so it is left as "
                              "it is.");
    QJsonObject top = document.object();
    top.insert(QStringLiteral("name"), newName);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(top).toJson(QJsonDocument::Indented)) < 0 || !file.commit())
        return QStringLiteral("The preset's file could not be written: %1").arg(file.errorString());
    return {};
}

void OVPresetStruct::deleteFile()
{
    if (!fileUrl)
        return;
    // Only a preset file of the folder is removed: never a folder, a link or anything else found there.
    if (!isPresetFileOfFolder(*fileUrl, presetsFolder())) {
        platform::Console::print(
            QStringLiteral("Preset not deleted: %1 is no preset file of the presets folder").arg(*fileUrl));
        return;
    }
    QFile::remove(*fileUrl);
}

} // namespace OVBasePackage
