#include "engine/file_utilities.h"

#include "platform/core/app_paths.h"
#include "platform/core/console.h"
#include "platform/core/regular_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace OVBasePackage {

namespace {

QString urlText(const QString& path)
{
    return QUrl::fromLocalFile(path).toString();
}

struct DirCloser
{
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// Removes what is inside the folder open at folderFd, relative to that descriptor: a link is removed itself,
// never followed, so nothing outside the folder is ever deleted (also when an entry is swapped for a link
// meanwhile). A failure does not stop the rest; with report, each item of this folder that stayed is reported
// once (its own contents are not listed). False when anything stayed.
bool removeContentsAt(int folderFd, const QString& folderPath, const QString& keepName, bool report)
{
    const int listFd = ::dup(folderFd);
    if (listFd < 0)
        return false;
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(listFd));
    if (!dir) {
        ::close(listFd);
        return false;
    }
    bool allGone = true;
    while (const dirent* entry = ::readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QString path = folderPath + QLatin1Char('/') + QFile::decodeName(name);
        if (!keepName.isEmpty() && QFile::decodeName(name) == keepName)
            continue;
        struct stat info{};
        if (::fstatat(folderFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone meanwhile
        bool removed = false;
        if (S_ISDIR(info.st_mode)) {
            const int inner = ::openat(folderFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner >= 0) {
                removeContentsAt(inner, path, QString(), false);
                ::close(inner);
            }
            removed = ::unlinkat(folderFd, name.constData(), AT_REMOVEDIR) == 0;
        } else {
            removed = ::unlinkat(folderFd, name.constData(), 0) == 0;
        }
        allGone = allGone && removed;
        if (!removed && report) {
            platform::Console::print(QStringLiteral("OVClearFolder > Failed to remove file: ") + urlText(path));
        }
    }
    return allGone;
}

void clearFolderExcept(const QString& folderPath, const QString& keepName)
{
    const QFileInfo folder(folderPath);
    if (!folder.exists() && !folder.isSymLink()) {
        platform::Console::print(QStringLiteral("OVClearFolder > Folder not found: ") + urlText(folderPath));
        return;
    }
    const int fd =
        ::open(QFile::encodeName(folderPath).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        platform::Console::print(QStringLiteral("OVClearFolder > Not a folder, left alone: ") +
                                 urlText(folderPath));
        return;
    }
    removeContentsAt(fd, folder.absoluteFilePath(), keepName, true);
    ::close(fd);
}

// The import cache, made private; nothing when what stands there is not a real folder of the user's.
std::optional<QString> privateImportCache()
{
    const QString cache = OVFileUtilities::importCacheFolder();
    if (!platform::AppPaths::makePrivateFolder(cache)) {
        platform::Console::print(QStringLiteral("OVCopyToImportCache > Refused the import cache: ") +
                                 urlText(cache));
        return std::nullopt;
    }
    return cache;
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
    const std::optional<QString> temporary = platform::AppPaths::temporary();
    if (!temporary) {
        platform::Console::print(QStringLiteral("OVClearTempFolder > Could not create tmp folder url"));
        return;
    }
    clearFolder(*temporary);
}

void OVFileUtilities::clearCacheInputFolder()
{
    clearFolder(importCacheFolder());
}

std::optional<QString> OVFileUtilities::copyToImportCache(const QString& sourcePath)
{
    const QString source = QFileInfo(sourcePath).absoluteFilePath();
    const std::optional<QString> cache = privateImportCache();
    if (!cache)
        return std::nullopt;
    const QString name = QFileInfo(source).fileName();
    const QString target = *cache + QLatin1Char('/') + name;
    // Picking the copy that is already in the cache keeps it: the cache is emptied around it.
    const bool sourceIsTheCopy = QFileInfo(source).canonicalFilePath() == QFileInfo(target).canonicalFilePath() &&
                                 QFileInfo::exists(target);
    clearFolderExcept(*cache, sourceIsTheCopy ? name : QString());
    if (sourceIsTheCopy)
        return target;

    // Only a regular file is read (a FIFO would block), and the copy never goes through a link.
    QFile in;
    QString error;
    QFile out(target);
    bool copied = platform::RegularFile::open(in, source, error) &&
                  out.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    while (copied && !in.atEnd()) {
        const QByteArray block = in.read(1 << 20);
        copied = !block.isEmpty() && out.write(block) == block.size();
    }
    if (copied)
        copied = in.error() == QFileDevice::NoError && out.flush();
    if (!copied) {
        if (error.isEmpty())
            error = out.isOpen() ? out.errorString() : in.errorString();
        platform::Console::print(
            {QStringLiteral("OVCopyToImportCache > Could not copy the file: ") + urlText(source), error});
        out.close();
        if (out.exists())
            QFile::remove(target);
        return std::nullopt;
    }
    return target;
}

} // namespace OVBasePackage
