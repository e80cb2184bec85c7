/*
 * Desktop implementations of the service interfaces. Every completion goes through later(), which
 * posts to the main queue, so a caller never sees its completion run inside the call. Saving a
 * video posts the copy to DiskWork, and only that task posts the answer back through later(). Mail
 * prefers the xdg-email program and falls back to the URL opener. Music is a filtered directory
 * scan sorted by title.
 */
#include "platform/services/services.h"

#include "platform/core/console.h"
#include "platform/core/disk_work.h"
#include "platform/core/main_queue.h"
#include "platform/ui/url_opener.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

namespace platform::services {

namespace {
// Completions never run before the call returns.
template <typename Fn> void later(Fn fn)
{
    platform::MainQueue::post(nullptr, std::move(fn));
}
} // namespace

void ConsoleStoreReview::requestReview()
{
    platform::Console::print(QStringLiteral("Store review requested"));
}

void DesktopNotifications::requestAuthorization(std::function<void(bool)> completion)
{
    // Always granted. Without a completion, nothing is posted.
    if (completion)
        later([completion = std::move(completion)]() { completion(true); });
}

void DesktopNotifications::post(const QString& title, const QString& body)
{
    // startDetached does not wait, so only a missing program or a failed start falls back to the
    // console; what notify-send then does is not seen.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("notify-send"));
    if (program.isEmpty() ||
        !QProcess::startDetached(program, {QStringLiteral("--app-name=Aurivander"), title, body}))
        platform::Console::print(title + QLatin1Char(' ') + body);
}

void DesktopRecordPermission::request(std::function<void(bool)> completion)
{
    if (completion)
        later([completion = std::move(completion)]() { completion(true); });
}

FolderPhotoLibrary::FolderPhotoLibrary(QString folder) : folder_(std::move(folder))
{
    // An empty folder resolves to Qt's writable Movies location.
    if (folder_.isEmpty())
        folder_ = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
}

void FolderPhotoLibrary::saveVideo(const QString& path, std::function<void(bool, const QString&)> completion)
{
    // A video of any size onto the Videos folder's disk: the file worker copies, in the order asked, and the
    // answer comes back on the main thread.
    DiskWork::post([folder = folder_, path, completion = std::move(completion)]() mutable {
        // The task captures a copy of the folder, not this object, so the library may be destroyed
        // before the copy runs.
        QString error;
        const QFileInfo source(path);
        if (!source.isFile()) {
            error = QStringLiteral("The video file does not exist.");
        } else if (!QDir().mkpath(folder)) {
            error = QStringLiteral("The Videos folder cannot be made.");
        } else {
            QString target = QDir(folder).filePath(source.fileName());
            // Probes for a free name. If clip.mp4 exists, it tries "clip 2.mp4", then "clip
            // 3.mp4", and so on. completeBaseName keeps inner dots, so a.tar.gz becomes "a.tar
            // 2.gz".
            for (int n = 2; QFileInfo::exists(target); ++n)
                target = QDir(folder).filePath(source.completeBaseName() + QStringLiteral(" %1.").arg(n) +
                                               source.suffix());
            if (!QFile::copy(path, target))
                error = QStringLiteral("The video could not be copied to the Videos folder.");
        }
        // An empty error means the file was saved.
        if (completion)
            later([completion = std::move(completion), error]() { completion(error.isEmpty(), error); });
    });
}

DesktopMail::DesktopMail(platform::ui::UrlOpener& opener) : opener_(opener) {}

bool DesktopMail::canSendMail() const
{
    return !QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty() ||
           opener_.canOpen(QStringLiteral("mailto:"));
}

QString DesktopMail::mailtoUrl(const Message& message)
{
    QStringList to;
    for (const QString& address : message.to)
        to.append(QString::fromUtf8(QUrl::toPercentEncoding(address, "@")));
    QString url = QStringLiteral("mailto:") + to.join(QLatin1Char(','));
    // Subject and body are fully percent-encoded, so "&", "=" and spaces cannot break the query.
    url += QStringLiteral("?subject=") + QString::fromUtf8(QUrl::toPercentEncoding(message.subject));
    url += QStringLiteral("&body=") + QString::fromUtf8(QUrl::toPercentEncoding(message.body));
    return url;
}

void DesktopMail::compose(const Message& message, std::function<void(bool)> completion)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (!program.isEmpty()) {
        QStringList args{QStringLiteral("--utf8"), QStringLiteral("--subject"), message.subject,
                         QStringLiteral("--body"), message.body};
        for (const QString& file : message.attachments)
            args << QStringLiteral("--attach") << file;
        // Recipients go last, as positional arguments after the options.
        args << message.to;
        // ok only means the program started, not that a message was composed.
        const bool ok = QProcess::startDetached(program, args);
        if (completion)
            later([completion = std::move(completion), ok]() { completion(ok); });
        return;
    }
    // Without xdg-email, the opener gets the mailto URL and the completion; attachments cannot
    // travel this way.
    opener_.open(mailtoUrl(message), std::move(completion));
}

FolderMusicLibrary::FolderMusicLibrary(QString folder) : folder_(std::move(folder))
{
    if (folder_.isEmpty())
        folder_ = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
}

void FolderMusicLibrary::requestAuthorization(std::function<void(bool)> completion)
{
    // Readability is checked now, on the calling thread; only the answer is posted.
    const bool readable = QFileInfo(folder_).isReadable();
    if (completion)
        later([completion = std::move(completion), readable]() { completion(readable); });
}

QList<MusicLibrary::Item> FolderMusicLibrary::items() const
{
    static const QStringList kAudio{
        QStringLiteral("*.mp3"),  QStringLiteral("*.m4a"), QStringLiteral("*.aac"), QStringLiteral("*.wav"),
        QStringLiteral("*.flac"), QStringLiteral("*.ogg"), QStringLiteral("*.caf"), QStringLiteral("*.aiff")};
    QList<Item> out;
    const QDir root(folder_);
    QDirIterator it(folder_, kAudio, QDir::Files | QDir::Readable, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Depth filter on the relative path. "a.mp3" (0 slashes) and "Artist/a.mp3" (1) pass,
        // while "Artist/Album/a.mp3" (2) is skipped. The iterator still walks deeper folders; this
        // only drops their files.
        if (root.relativeFilePath(path).count(QLatin1Char('/')) > 1)
            continue; // two levels are enough for a music folder and keep the scan short
        // The title is the file name without its last suffix.
        out.append(Item{QFileInfo(path).completeBaseName(), path});
    }
    // std::sort is not stable, so files whose titles differ only in case come back in no fixed
    // order.
    std::sort(out.begin(), out.end(),
              [](const Item& a, const Item& b) { return a.title.compare(b.title, Qt::CaseInsensitive) < 0; });
    return out;
}

} // namespace platform::services
