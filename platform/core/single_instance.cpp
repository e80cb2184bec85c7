#include "platform/core/single_instance.h"

#include "platform/core/app_paths.h"
#include "platform/core/console.h"
#include "platform/core/durable_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <list>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

constexpr char kAck = 'k';    // taken: the messages will be delivered
constexpr char kRefuse = 'n'; // not taken, nothing of them kept (older copies answered nothing else but kAck)
// What one waiting message costs besides its text (the string's header, the queue's slot).
constexpr qsizetype kOverheadBytes = 64;
// How often the listener checks its socket and lock where their folder cannot be watched (the user's
// inotify watches all taken, say).
constexpr int kCheckMs = 2000;
// Pause between connection attempts while a listener that holds the lock is not yet (or no longer) there.
constexpr int kRetryMs = 25;

// A message on the wire: its length (4 bytes, big-endian), then the texts in UTF-8, separated by NUL bytes.
// (Not QDataStream: it trusts the lengths inside the data and would allocate whatever a sender claims.)
QByteArray frame(const QStringList& messages)
{
    QByteArray body;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (i > 0)
            body += '\0';
        body += messages[i].toUtf8();
    }
    QByteArray framed(4, '\0');
    qToBigEndian(static_cast<quint32>(body.size()), framed.data());
    return framed + body;
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A file's identity, to tell the file a path names now from the one it named before.
struct FileId
{
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId&) const = default;
};

std::optional<FileId> idOf(const QString& path)
{
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileId{info.st_dev, info.st_ino};
}

// What a lock file of this app is: a regular file of this user with one name, that no one else may write.
bool isOwnLockFile(const struct stat& info)
{
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink == 1 &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

QString describe(const QString& path, const struct stat& info)
{
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("a link to %1").arg(QFileInfo(path).symLinkTarget());
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(info.st_mode))
        return QStringLiteral("a FIFO");
    if (S_ISSOCK(info.st_mode))
        return QStringLiteral("a socket");
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("a device");
    if (info.st_uid != ::geteuid())
        return QStringLiteral("a file of user %1").arg(info.st_uid);
    if (info.st_nlink != 1)
        return QStringLiteral("a file with %1 names").arg(info.st_nlink);
    return QStringLiteral("a file others may write");
}

// Renames what is at path to the first free "<path>.found-<n>" beside it (never replacing anything): nothing
// is followed, opened or lost. The new path, or nothing.
std::optional<QString> moveAside(const QString& path)
{
    for (int n = 1; n <= 100; ++n) {
        const QString aside = QStringLiteral("%1.found-%2").arg(path).arg(n);
        QString error;
        switch (DurableFile::moveNoReplace(path, aside, error)) {
        case DurableFile::Outcome::done:
            return aside;
        case DurableFile::Outcome::taken:
            continue;
        case DurableFile::Outcome::failed:
            return std::nullopt; // errno says why
        }
    }
    return std::nullopt;
}

// Moves aside what is at path when it is not what the app keeps there (kind), and says so. False when
// something else is there and cannot be moved (error says why).
bool clearForeign(const QString& path, const char* kind, bool (*isOwn)(const struct stat&), QString& error)
{
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || isOwn(info))
        return true;
    const QString what = describe(path, info);
    const auto aside = moveAside(path);
    if (!aside) {
        error = QStringLiteral("%1 is at %2, where this app keeps its %3, and it cannot be moved aside: %4")
                    .arg(what, path, QLatin1String(kind), systemError());
        return false;
    }
    Console::print(QStringLiteral("Found %1 at %2, where this app keeps its %3; it was moved to %4, and the "
                                  "app makes its own")
                       .arg(what, path, QLatin1String(kind), *aside));
    return true;
}

// Opens and locks the lock file: only a regular file of this user, never through a link, never a FIFO or a
// device (opened without waiting, and checked again once open), never inherited by a child, whose life could
// otherwise outlast ours with the lock. Anything else at the path is moved aside first. -1 when it cannot be
// taken: heldElsewhere tells a lock that another process holds from an error (then in error).
int takeLock(const QString& path, bool& heldElsewhere, QString& error)
{
    heldElsewhere = false;
    const QByteArray name = QFile::encodeName(path);
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!clearForeign(path, "lock", isOwnLockFile, error))
            return -1;
        const int fd =
            ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0600);
        if (fd < 0) {
            if (errno == ELOOP || errno == EISDIR || errno == ENXIO || errno == EACCES)
                continue; // something was put there meanwhile: looked at again
            error = QStringLiteral("the lock %1 cannot be opened: %2").arg(path, systemError());
            return -1;
        }
        struct stat info
        {
        };
        if (::fstat(fd, &info) != 0 || !isOwnLockFile(info)) {
            ::close(fd);
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            heldElsewhere = errno == EWOULDBLOCK;
            error = heldElsewhere
                        ? QStringLiteral("another copy is running")
                        : QStringLiteral("the lock %1 cannot be taken: %2").arg(path, systemError());
            ::close(fd);
            return -1;
        }
        return fd;
    }
    error = QStringLiteral("the lock %1 keeps being replaced by something else").arg(path);
    return -1;
}

// The process that holds the lock on the file at path, from the kernel's table of locks; nothing when none
// is found (or the table cannot be read).
std::optional<pid_t> lockHolder(const QString& path)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return std::nullopt;
    // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:5383304 0 EOF": the holder, then major:minor:inode of the file.
    const QByteArray file = QByteArray::number(major(info.st_dev), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(minor(info.st_dev), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(static_cast<qulonglong>(info.st_ino));
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields[1] != "FLOCK" || fields[5] != file)
            continue;
        bool ok = false;
        const long pid = fields[4].toLong(&ok);
        if (ok && pid > 0)
            return static_cast<pid_t>(pid);
    }
    return std::nullopt;
}

// The file name of the program a process runs ("aurivander"), without the mark of a replaced file.
QString programOf(pid_t pid)
{
    QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    exe.remove(QStringLiteral(" (deleted)"));
    return QFileInfo(exe).fileName();
}

std::optional<FileId> idOfOpen(int fd)
{
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    return FileId{info.st_dev, info.st_ino};
}

} // namespace

namespace single_instance_detail {

// The messages confirmed to later starts and not yet delivered, shared by the channel's thread (which adds
// whole hand-overs, or refuses them) and the main thread (which takes one message per turn). Bounded in count
// and bytes, so a main thread that is held for long costs no more memory than the bound; at most one wake-up
// is posted to the main thread at a time.
struct Inbox
{
    struct HandOver
    {
        QStringList messages;
        bool fromLaterStart = false;
        qsizetype next = 0; // the next message to deliver
    };

    static qsizetype costOf(const QString& message)
    {
        return message.size() * qsizetype(sizeof(QChar)) + kOverheadBytes;
    }

    // Adds all of messages or none. wake: the caller posts the main thread's wake-up.
    bool offer(const QStringList& messages, bool fromLaterStart, bool& wake)
    {
        qsizetype addedBytes = 0;
        for (const QString& message : messages)
            addedBytes += costOf(message);
        const qsizetype added = std::max<qsizetype>(1, messages.size());
        std::lock_guard lock(mutex);
        if (count + added > SingleInstance::kMaxWaiting ||
            bytes + addedBytes > SingleInstance::kMaxWaitingBytes) {
            ++refusedHandOvers;
            refusedLinks += messages.size();
            wake = !wakePosted; // the main thread says what was refused, when it gets to it
            wakePosted = true;
            return false;
        }
        handOvers.push_back({messages, fromLaterStart, 0});
        count += added;
        bytes += addedBytes;
        wake = !wakePosted;
        wakePosted = true;
        return true;
    }

    void clear()
    {
        std::lock_guard lock(mutex);
        handOvers.clear();
        count = 0;
        bytes = 0;
    }

    mutable std::mutex mutex;
    std::deque<HandOver> handOvers;
    qsizetype count = 0; // waiting messages, and hand-overs without any
    qsizetype bytes = 0;
    bool wakePosted = false;        // a deliverNext() is queued or running on the main thread
    qsizetype refusedHandOvers = 0; // for want of room, since the main thread last said so
    qsizetype refusedLinks = 0;
    qsizetype oversizedHandOvers = 0; // of more links than a start hands over, since then
    qsizetype oversizedLinks = 0;
};

// Servers that must not be closed: they stay open, held here, until the process ends (the list is never
// destroyed, so that nothing closes them on the way out either).
void keepOpenUntilExit(QLocalServer* server)
{
    static std::mutex mutex;
    static auto* const kept = new std::vector<QLocalServer*>;
    std::lock_guard lock(mutex);
    server->setParent(nullptr);
    kept->push_back(server);
}

// The listening end, on its own thread: the lock, the server and the open connections. Messages it has read
// go to the owner's queue on the main thread.
class Channel : public QObject
{
public:
    Channel(SingleInstance* owner, Inbox* inbox, QString path, int lockFd)
        : owner_(owner), inbox_(inbox), path_(std::move(path)), lockPath_(owner->lockPath()), lockFd_(lockFd)
    {
    }
    ~Channel() override
    {
        // Closing the server removes the file at its path, while the lock is still held. When that file is
        // not ours any more (another copy took over after our lock file was removed), it must stay: the
        // server is left unclosed, at the end of the process.
        if (server_ && idOf(path_) != socketId_)
            keepOpenUntilExit(server_);
        else
            delete server_;
        if (lockFd_ >= 0)
            ::close(lockFd_);
    }

    // worker thread
    bool open(QString& error)
    {
        if (!bind(error))
            return false;
        // The socket and the lock are checked whenever their folder changes (a name in it made, removed or
        // renamed, or the folder itself removed): nothing wakes this thread while it stays as it is.
        watcher_ = new QFileSystemWatcher(this);
        connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &Channel::checkStillThere);
        watchFolder();
        return true;
    }

private:
    struct Connection
    {
        QLocalSocket* socket;
        QByteArray buffer;
    };

    bool bind(QString& error)
    {
        open_.clear(); // the server's children
        delete server_;
        server_ = nullptr;
        // Whatever is at the path now is no live listener's: the lock says so. (A folder cannot be removed:
        // it is moved aside.)
        if (!clearForeign(
                path_, "socket", [](const struct stat& info) { return !S_ISDIR(info.st_mode); }, error))
            return false;
        QLocalServer::removeServer(path_);
        auto* server = new QLocalServer(this);
        server->setSocketOptions(QLocalServer::UserAccessOption);
        if (!server->listen(path_)) {
            error = server->errorString();
            delete server;
            return false;
        }
        server_ = server;
        socketId_ = idOf(path_);
        connect(server_, &QLocalServer::newConnection, this, &Channel::accept);
        return true;
    }

    void accept()
    {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            // The oldest makes room: connections that say nothing cannot keep a real start out.
            if (open_.size() >= static_cast<std::size_t>(SingleInstance::kMaxConnections))
                drop(open_.front().socket);
            open_.push_back({socket, {}});
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
            connect(socket, &QLocalSocket::disconnected, this, [this, socket] { forget(socket); });
            // A sender that says nothing, or too little, is dropped after the time-out.
            QTimer::singleShot(SingleInstance::kTimeoutMs, socket, [this, socket] { drop(socket); });
            readFrom(socket);
        }
    }

    Connection* find(QLocalSocket* socket)
    {
        for (Connection& c : open_)
            if (c.socket == socket)
                return &c;
        return nullptr;
    }

    void forget(QLocalSocket* socket)
    {
        open_.remove_if([socket](const Connection& c) { return c.socket == socket; });
        socket->deleteLater();
    }

    void drop(QLocalSocket* socket)
    {
        forget(socket);
        socket->abort();
    }

    void readFrom(QLocalSocket* socket)
    {
        Connection* connection = find(socket);
        if (!connection)
            return;
        QByteArray& buffer = connection->buffer;
        buffer += socket->read(SingleInstance::kMaxBytes + 4 - buffer.size());
        if (buffer.size() < 4)
            return;
        const quint32 length = qFromBigEndian<quint32>(buffer.constData());
        if (length > static_cast<quint32>(SingleInstance::kMaxBytes - 4)) {
            drop(socket);
            return;
        }
        if (buffer.size() < static_cast<qsizetype>(length) + 4)
            return;
        QStringList messages;
        if (length > 0) {
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            for (const QByteArray& part : buffer.mid(4, length).split('\0')) {
                QString message = utf8.decode(part);
                if (utf8.hasError()) { // not what a copy of the app sends
                    drop(socket);
                    return;
                }
                messages.append(std::move(message));
            }
        }
        // Confirmed only once queued (the sender may exit then, and the main thread takes the messages in
        // its time); refused whole when more than a start sends, or when the queue has no room for them.
        bool wake = false;
        bool taken = false;
        if (messages.size() <= SingleInstance::kMaxPerHandOver) {
            taken = inbox_->offer(messages, true, wake);
        } else {
            std::lock_guard lock(inbox_->mutex);
            ++inbox_->oversizedHandOvers;
            inbox_->oversizedLinks += messages.size();
            wake = !inbox_->wakePosted;
            inbox_->wakePosted = true;
        }
        if (wake)
            QMetaObject::invokeMethod(
                owner_, [owner = owner_] { owner->deliverNext(); }, Qt::QueuedConnection);
        socket->write(QByteArray(1, taken ? kAck : kRefuse));
        socket->flush();
        socket->disconnectFromServer();
        forget(socket);
    }

    // The socket or the lock file removed or replaced (a cleaner of the runtime folder, a copy of an older
    // version), or the server closed by Qt after a failed accept: later starts would no longer find this
    // copy. Said, and made again while the lock is ours.
    void checkStillThere()
    {
        if (lost_)
            return;
        // A folder removed while it is mended (its files go first, then the folder) is made again once.
        QString error;
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!watchFolder()) {
                lose(QStringLiteral("the folder %1 cannot be made again").arg(folder_));
                return;
            }
            if (mend(error))
                return;
            if (QFileInfo(folder_).isDir())
                break;
        }
        lose(error);
    }

    // Takes the lock again and makes the socket again where either is gone or replaced; false when one
    // cannot be (error says why).
    bool mend(QString& error)
    {
        if (idOf(lockPath_) != idOfOpen(lockFd_)) {
            bool heldElsewhere = false;
            const int fd = takeLock(lockPath_, heldElsewhere, error);
            if (fd < 0)
                return false;
            ::close(lockFd_);
            lockFd_ = fd;
            Console::print(QStringLiteral("The lock that marks this copy as the running one had gone; it was "
                                          "taken again"));
        }
        // (Qt closes a server whose accept fails, out of file descriptors say, and removes its file.)
        if (!server_ || !server_->isListening() || idOf(path_) != socketId_) {
            if (!bind(error))
                return false;
            Console::print(
                QStringLiteral("The socket through which later starts reach this copy had gone; it "
                               "was made again"));
        }
        return true;
    }

    // The folder made again (private) when it was removed, and watched; false when it cannot be made. (A
    // folder removed and made again by someone else meanwhile is watched anew once the old watch has ended.)
    // Where it cannot be watched, it is checked on a timer instead.
    bool watchFolder()
    {
        if (!QFileInfo(folder_).isDir() && !AppPaths::makePrivateFolder(folder_))
            return false;
        if (!watcher_->directories().contains(folder_) && !watcher_->addPath(folder_) && !checkTimer_) {
            checkTimer_ = new QTimer(this);
            connect(checkTimer_, &QTimer::timeout, this, &Channel::checkStillThere);
            checkTimer_->start(kCheckMs);
        }
        return true;
    }

    void lose(const QString& why)
    {
        lost_ = true;
        Console::print(
            QStringLiteral("Later starts can no longer hand their links to this copy: %1").arg(why));
    }

    SingleInstance* const owner_; // lives on the main thread; outlives this object
    Inbox* const inbox_;          // the owner's
    const QString path_;
    const QString lockPath_;
    const QString folder_ = QFileInfo(path_).absolutePath();
    int lockFd_;
    QFileSystemWatcher* watcher_ = nullptr;
    QTimer* checkTimer_ = nullptr; // only where the folder cannot be watched
    QLocalServer* server_ = nullptr;
    std::optional<FileId> socketId_;
    std::list<Connection> open_;
    bool lost_ = false; // said; not checked again
};

} // namespace single_instance_detail

using single_instance_detail::Channel;

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), inbox_(std::make_unique<single_instance_detail::Inbox>())
{
    path_ = QDir(folder()).filePath(name.isEmpty() ? defaultName() : name);
}

SingleInstance::~SingleInstance()
{
    if (thread_) {
        // The channel is deleted on its own thread once that thread's loop has ended (finished →
        // deleteLater).
        thread_->quit();
        thread_->wait();
    }
}

QString SingleInstance::folder()
{
    // Decided without touching the app's own folders, whose disk may stall at start: the runtime folder is
    // the system's (in memory); without one, the lock goes into the config folder (never a relative path),
    // which listen() makes private.
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = AppPaths::configPath();
    return QDir(runtime).filePath(QStringLiteral("Aurivander"));
}

QString SingleInstance::defaultName()
{
    const QByteArray data = QFile::encodeName(QDir(AppPaths::libraryPath()).absolutePath());
    return QStringLiteral("instance-") +
           QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex().left(16));
}

SingleInstance::Role SingleInstance::start(const QStringList& messages)
{
    // This start as the running copy (Primary), or Failed; nothing when another process holds the lock.
    const auto becomePrimary = [this, &messages]() -> std::optional<Role> {
        QString error;
        bool heldElsewhere = false;
        takeOwn(messages); // before the channel opens: they come before those of any later start
        if (listen(error, heldElsewhere))
            return Role::Primary;
        if (!heldElsewhere) {
            Console::print(QStringLiteral("Cannot check for a running copy: %1").arg(error));
            return Role::Failed;
        }
        inbox_->clear();
        return std::nullopt;
    };
    if (const auto role = becomePrimary())
        return *role;
    // What one hand-over carries: a running copy takes no more at a time.
    QStringList handed = messages.mid(0, kMaxPerHandOver);
    while (!handed.isEmpty() && frame(handed).size() > kMaxBytes)
        handed.removeLast();
    if (handed.size() < messages.size())
        Console::print(
            QStringLiteral("%1 of the %2 links this start was given are not handed over (at most %3 "
                           "and %4 bytes at a time)")
                .arg(messages.size() - handed.size())
                .arg(messages.size())
                .arg(kMaxPerHandOver)
                .arg(kMaxBytes));
    // A second round only after the lock was taken from a process that is no copy of this program, and
    // another start was quicker to take the new one.
    for (int round = 0; round < 2; ++round) {
        switch (handOver(handed, kTimeoutMs)) {
        case Handed::Confirmed:
            return Role::Forwarded;
        case Handed::Refused:
            Console::print(
                QStringLiteral("Aurivander is already running but has no room for this start's %1 links "
                               "(at most %2 links and %3 KiB wait for it); none of them was handed "
                               "over. Open them again once its window answers.")
                    .arg(handed.size())
                    .arg(kMaxWaiting)
                    .arg(kMaxWaitingBytes / 1024));
            return Role::Refused;
        case Handed::Unconfirmed:
            Console::print(
                QStringLiteral("Aurivander is already running but did not confirm the hand-over of %1 links "
                               "within %2 s; this start ends. If that copy is stopped or busy, it takes "
                               "them once it answers.")
                    .arg(handed.size())
                    .arg(kTimeoutMs / 1000));
            return Role::Unanswered;
        case Handed::Unreachable:
            break;
        }
        // The lock is held, but nothing has listened on the socket for the whole wait.
        const auto holder = lockHolder(lockPath());
        const QString program = holder ? programOf(*holder) : QString();
        if (!holder || program.isEmpty()) {
            Console::print(
                QStringLiteral("Cannot start Aurivander: the lock %1 is held by a process that has not "
                               "answered on %2 within %3 s, and which process it is cannot be told. If no "
                               "Aurivander window is open, end the process that holds the lock (\"fuser %1\" "
                               "names it), then start again.")
                    .arg(lockPath(), path_)
                    .arg(kTimeoutMs / 1000));
            return Role::Unanswered;
        }
        if (program == programOf(::getpid())) {
            Console::print(
                QStringLiteral("Aurivander is already running as process %1 but has not answered on %2 "
                               "within %3 s; it may be stuck. This start ends without handing over its %4 "
                               "links: end that process (kill %1), then start again.")
                    .arg(*holder)
                    .arg(path_)
                    .arg(kTimeoutMs / 1000)
                    .arg(handed.size()));
            return Role::Unanswered;
        }
        if (round > 0)
            break;
        // Held by a process of another program, which serves no socket: a stale holder, not a copy. Its lock
        // is moved aside (the process keeps it, harmlessly) and this start takes a new one. Starts that find
        // the same holder do this one at a time, under a lock on the folder: a later one finds the holder
        // changed and hands over to the first.
        const int folderFd =
            ::open(QFile::encodeName(folder()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QElapsedTimer waited;
        waited.start();
        while (folderFd >= 0 && ::flock(folderFd, LOCK_EX | LOCK_NB) != 0 && waited.elapsed() < kTimeoutMs)
            QThread::msleep(kRetryMs);
        const auto release = qScopeGuard([folderFd] {
            if (folderFd >= 0)
                ::close(folderFd); // and the folder's lock with it
        });
        if (lockHolder(lockPath()) != holder)
            continue; // taken over meanwhile
        if (const auto aside = moveAside(lockPath()))
            Console::print(
                QStringLiteral("The lock %1 is held by process %2 (%3), which is no copy of Aurivander and "
                               "does not answer on %4; it was moved to %5, and this start goes on.")
                    .arg(lockPath())
                    .arg(*holder)
                    .arg(program, path_, *aside));
        if (const auto role = becomePrimary())
            return *role;
    }
    Console::print(
        QStringLiteral("Cannot start Aurivander: the lock %1 is held by process %2, which does not "
                       "answer on %3; end it, then start again.")
            .arg(lockPath(), QString::number(lockHolder(lockPath()).value_or(0)), path_));
    return Role::Unanswered;
}

bool SingleInstance::forward(const QStringList& messages, int timeoutMs) const
{
    return handOver(messages, timeoutMs) == Handed::Confirmed;
}

SingleInstance::Handed SingleInstance::handOver(const QStringList& messages, int timeoutMs) const
{
    const QByteArray framed = frame(messages);
    if (framed.size() > kMaxBytes)
        return Handed::Unreachable;
    QElapsedTimer clock;
    clock.start();
    const auto left = [&] { return std::max(0, timeoutMs - static_cast<int>(clock.elapsed())); };
    QLocalSocket socket;
    // A copy that has just taken the lock may not listen yet: connecting is tried again until the time-out
    // (it never delivers anything twice; nothing has been sent).
    for (;;) {
        socket.connectToServer(path_);
        if (socket.waitForConnected(left()))
            break;
        if (left() <= kRetryMs)
            return Handed::Unreachable;
        QThread::msleep(kRetryMs);
    }
    // From here on the messages may have arrived: no second attempt, whatever happens.
    socket.write(framed);
    if (!socket.waitForBytesWritten(left()))
        return Handed::Unconfirmed;
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(left()))
            return Handed::Unconfirmed;
    }
    const QByteArray answer = socket.read(1);
    if (answer == QByteArray(1, kAck))
        return Handed::Confirmed;
    return answer == QByteArray(1, kRefuse) ? Handed::Refused : Handed::Unconfirmed;
}

bool SingleInstance::listen(QString& error)
{
    bool heldElsewhere = false;
    return listen(error, heldElsewhere);
}

bool SingleInstance::listen(QString& error, bool& heldElsewhere)
{
    heldElsewhere = false;
    if (thread_)
        return true;
    if (!AppPaths::makePrivateFolder(folder())) {
        error = QStringLiteral("the folder %1 cannot be made private").arg(folder());
        return false;
    }
    const int lockFd = takeLock(lockPath(), heldElsewhere, error);
    if (lockFd < 0)
        return false;
    auto* thread = new QThread(this);
    thread->setObjectName(QStringLiteral("single instance"));
    auto* channel = new Channel(this, inbox_.get(), path_, lockFd);
    channel->moveToThread(thread);
    connect(thread, &QThread::finished, channel, &QObject::deleteLater);
    thread->start();
    bool listening = false;
    QMetaObject::invokeMethod(
        channel, [&] { listening = channel->open(error); }, Qt::BlockingQueuedConnection);
    if (!listening) {
        thread->quit();
        thread->wait(); // the channel goes with the lock
        delete thread;
        return false;
    }
    thread_ = thread;
    channel_ = channel;
    return true;
}

qsizetype SingleInstance::waitingCount() const
{
    std::lock_guard lock(inbox_->mutex);
    return inbox_->count;
}

qsizetype SingleInstance::waitingBytes() const
{
    std::lock_guard lock(inbox_->mutex);
    return inbox_->bytes;
}

void SingleInstance::takeOwn(const QStringList& messages)
{
    // As many as the queue holds, in order; the rest are said.
    QStringList taken;
    qsizetype bytes = 0;
    for (const QString& message : messages) {
        bytes += single_instance_detail::Inbox::costOf(message);
        if (taken.size() >= kMaxWaiting || bytes > kMaxWaitingBytes)
            break;
        taken.append(message);
    }
    if (taken.size() < messages.size())
        Console::print(QStringLiteral("Took %1 of the %2 links this start was given; the other %3 are not "
                                      "taken (at most %4 and %5 bytes wait at a time)")
                           .arg(taken.size())
                           .arg(messages.size())
                           .arg(messages.size() - taken.size())
                           .arg(kMaxWaiting)
                           .arg(kMaxWaitingBytes));
    if (taken.isEmpty())
        return;
    bool wake = false;
    inbox_->offer(taken, false, wake);
    if (wake)
        QTimer::singleShot(0, this, &SingleInstance::deliverNext);
}

void SingleInstance::deliverNext()
{
    std::optional<QString> message;
    bool activate = false;
    bool more = false;
    qsizetype refusedHandOvers = 0;
    qsizetype refusedLinks = 0;
    qsizetype oversizedHandOvers = 0;
    qsizetype oversizedLinks = 0;
    {
        single_instance_detail::Inbox& inbox = *inbox_;
        std::lock_guard lock(inbox.mutex);
        std::swap(refusedHandOvers, inbox.refusedHandOvers);
        std::swap(refusedLinks, inbox.refusedLinks);
        std::swap(oversizedHandOvers, inbox.oversizedHandOvers);
        std::swap(oversizedLinks, inbox.oversizedLinks);
        if (!inbox.handOvers.empty()) {
            auto& handOver = inbox.handOvers.front();
            activate = handOver.next == 0 && handOver.fromLaterStart;
            if (handOver.next < handOver.messages.size()) {
                message = std::move(handOver.messages[handOver.next++]);
                inbox.bytes -= single_instance_detail::Inbox::costOf(*message);
            }
            --inbox.count; // a message, or a hand-over without any
            if (handOver.next >= handOver.messages.size())
                inbox.handOvers.pop_front();
        }
        more = !inbox.handOvers.empty();
        inbox.wakePosted = more;
    }
    // A flood of later starts (or of senders posing as them) refuses many: counted, not written one by one.
    if (refusedHandOvers > 0)
        Console::printRepeating(
            QStringLiteral("hand-overs refused while busy"),
            QStringLiteral("Refused %1 hand-overs of later starts (%2 links) while this copy was busy "
                           "(at most %3 links wait at a time); each of those starts said so")
                .arg(refusedHandOvers)
                .arg(refusedLinks)
                .arg(kMaxWaiting));
    if (oversizedHandOvers > 0)
        Console::printRepeating(
            QStringLiteral("hand-overs refused for their size"),
            QStringLiteral("Refused %1 hand-overs of later starts (%2 links) that carried more than %3 "
                           "links each, more than a start hands over at once; each of those "
                           "starts was told")
                .arg(oversizedHandOvers)
                .arg(oversizedLinks)
                .arg(kMaxPerHandOver));
    if (activate)
        emit activated();
    if (message)
        emit received(*message);
    // The next one after the events that came meanwhile (input, paints, what the handler queued): the
    // screen keeps answering.
    if (more)
        QTimer::singleShot(0, this, &SingleInstance::deliverNext);
}

} // namespace platform
