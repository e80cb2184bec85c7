#include "platform/core/app_paths.h"

#include "platform/core/console.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <mutex>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

const QString kAppFolder = QStringLiteral("Aurivander");

// The folders made (or being made) by this process. The mutex is never held during a file-system call.
std::mutex madeMutex;
std::set<QString>& madeFolders()
{
    static std::set<QString> made;
    return made;
}

// Marks path as made; true when this call is the first to do so (and should make it).
bool claim(const QString& path)
{
    const std::lock_guard lock(madeMutex);
    return madeFolders().insert(path).second;
}

QString ensured(const QString& path)
{
    if (claim(path))
        QDir().mkpath(path);
    return path;
}

QString base(QStandardPaths::StandardLocation location)
{
    return QStandardPaths::writableLocation(location) + QLatin1Char('/') + kAppFolder;
}

// The private temporary folder the folders' thread made and found sound at start; the main thread takes it
// from here without a look at the disk.
std::optional<QString>& checkedTemporary()
{
    static std::optional<QString> checked;
    return checked;
}

bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

QString AppPaths::documents()
{
    return ensured(documentsPath());
}

QString AppPaths::documentsPath()
{
    return base(QStandardPaths::GenericDataLocation) + QStringLiteral("/Documents");
}

void AppPaths::makeFoldersInBackground()
{
    QStringList folders;
    const QString documents = documentsPath();
    if (claim(documents))
        folders << documents + QStringLiteral("/recordings");
    for (const QString& folder : {libraryPath(), base(QStandardPaths::GenericCacheLocation), configPath()})
        if (claim(folder))
            folders << folder;
    const QString temporaryFolder = temporaryPath();
    std::thread([folders, temporaryFolder] {
        for (const QString& folder : folders)
            QDir().mkpath(folder);
        if (makePrivateFolder(temporaryFolder)) {
            const std::lock_guard lock(madeMutex);
            checkedTemporary() = temporaryFolder;
        }
    }).detach();
}

QString AppPaths::library()
{
    return ensured(libraryPath());
}

QString AppPaths::libraryPath()
{
    return base(QStandardPaths::GenericDataLocation) + QStringLiteral("/Library");
}

QString AppPaths::caches()
{
    return ensured(base(QStandardPaths::GenericCacheLocation));
}

QString AppPaths::temporaryPath()
{
    return base(QStandardPaths::GenericCacheLocation) + QStringLiteral("/tmp");
}

std::optional<QString> AppPaths::temporary()
{
    const QString path = temporaryPath();
    if (onMainThread()) {
        const std::lock_guard lock(madeMutex);
        if (checkedTemporary() == path)
            return path;
    }
    if (!makePrivateFolder(path)) {
        Console::print(QStringLiteral("Refused the private temporary folder ") + path +
                       QStringLiteral(": it is not a folder of this user's that only they can open"));
        return std::nullopt;
    }
    return path;
}

QString AppPaths::config()
{
    return ensured(configPath());
}

QString AppPaths::configPath()
{
    return base(QStandardPaths::GenericConfigLocation);
}

bool AppPaths::makePrivateFolder(const QString& path)
{
    const QFileInfo existing(path);
    if (!existing.exists() && !existing.isSymLink() && !QDir().mkpath(path))
        return false;
    // Checked and tightened through a descriptor of the folder itself: a link at path is never followed.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info
    {
    };
    const bool ok = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
                    ((info.st_mode & 0777) == 0700 || ::fchmod(fd, 0700) == 0);
    ::close(fd);
    return ok;
}

} // namespace platform
