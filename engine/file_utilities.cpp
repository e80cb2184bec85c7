#include "engine/file_utilities.h"

#include "platform/core/app_paths.h"
#include "platform/core/console.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace OVBasePackage {

namespace {

QString urlText(const QString& path)
{
    return QUrl::fromLocalFile(path).toString();
}

bool removeItem(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

void clearFolderExcept(const QString& folderPath, const QString& keep)
{
    const QDir folder(folderPath);
    if (!folder.exists()) {
        platform::Console::print(QStringLiteral("OVClearFolder > Folder not found: ") + urlText(folderPath));
        return;
    }
    const QFileInfoList items = folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                     QDir::NoDotAndDotDot);
    for (const QFileInfo& item : items) {
        const QString path = item.absoluteFilePath();
        if (!keep.isEmpty() && path == keep)
            continue;
        if (!removeItem(path))
            platform::Console::print(QStringLiteral("OVClearFolder > Failed to remove file: ") + urlText(path));
    }
}

} // namespace

QString OVFileUtilities::importCacheFolder()
{
    return platform::AppPaths::caches() + QStringLiteral("/ImportCache");
}

void OVFileUtilities::clearFolder(const QString& folderPath)
{
    clearFolderExcept(folderPath, QString());
}

void OVFileUtilities::clearTempFolder()
{
    const QString temporary = platform::AppPaths::temporary();
    if (temporary.isEmpty()) {
        platform::Console::print(QStringLiteral("OVClearTempFolder > Could not create tmp folder url"));
        return;
    }
    clearFolder(temporary);
}

void OVFileUtilities::clearCacheInputFolder()
{
    clearFolder(importCacheFolder());
}

std::optional<QString> OVFileUtilities::copyToImportCache(const QString& sourcePath)
{
    const QString source = QFileInfo(sourcePath).absoluteFilePath();
    const QString cache = importCacheFolder();
    const QString target = cache + QLatin1Char('/') + QFileInfo(source).fileName();
    // Picking the copy that is already in the cache keeps it: the cache is emptied around it.
    const bool sourceIsTheCopy = QFileInfo(source).canonicalFilePath() == QFileInfo(target).canonicalFilePath() &&
                                 QFileInfo::exists(target);
    clearFolderExcept(cache, sourceIsTheCopy ? target : QString());
    QDir().mkpath(cache);
    if (sourceIsTheCopy)
        return target;

    removeItem(target);
    QFile file(source);
    if (!file.copy(target)) {
        platform::Console::print({QStringLiteral("OVCopyToImportCache > Could not copy the file: ") + urlText(source),
                                  file.errorString()});
        QFile::remove(target);
        return std::nullopt;
    }
    return target;
}

} // namespace OVBasePackage
