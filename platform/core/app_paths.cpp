#include "platform/core/app_paths.h"

#include "platform/core/console.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

const QString kAppFolder = QStringLiteral("Aurivander");

QString ensured(const QString& path)
{
    QDir().mkpath(path);
    return path;
}

QString base(QStandardPaths::StandardLocation location)
{
    return QStandardPaths::writableLocation(location) + QLatin1Char('/') + kAppFolder;
}

} // namespace

QString AppPaths::documents()
{
    return ensured(base(QStandardPaths::GenericDataLocation) + QStringLiteral("/Documents"));
}

QString AppPaths::library()
{
    return ensured(base(QStandardPaths::GenericDataLocation) + QStringLiteral("/Library"));
}

QString AppPaths::caches()
{
    return ensured(base(QStandardPaths::GenericCacheLocation));
}

QString AppPaths::temporary()
{
    const QString path = base(QStandardPaths::GenericCacheLocation) + QStringLiteral("/tmp");
    if (!makePrivateFolder(path))
        Console::print(QStringLiteral("Could not make the private temporary folder ") + path);
    return path;
}

QString AppPaths::config()
{
    return ensured(base(QStandardPaths::GenericConfigLocation));
}

bool AppPaths::makePrivateFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        return false;
    const QByteArray native = QFile::encodeName(path);
    struct stat info{};
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    if ((info.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}

} // namespace platform
