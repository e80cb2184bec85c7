#include "platform/core/single_instance.h"

#include "platform/core/app_paths.h"
#include "platform/core/console.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>
#include <QtEndian>

namespace platform {

namespace {

constexpr char kAck = 'k';
const char* const kBufferProperty = "aurBuffer";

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

} // namespace

SingleInstance::SingleInstance(QString name, QObject* parent) : QObject(parent)
{
    path_ = QDir(folder()).filePath(name.isEmpty() ? defaultName() : name);
}

SingleInstance::~SingleInstance()
{
    if (server_)
        server_->close(); // removes the socket file
}

QString SingleInstance::folder()
{
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = AppPaths::temporary().value_or(AppPaths::config()); // never a relative path
    return QDir(runtime).filePath(QStringLiteral("Aurivander"));
}

QString SingleInstance::defaultName()
{
    const QByteArray data = QFile::encodeName(QDir(AppPaths::library()).absolutePath());
    return QStringLiteral("instance-") +
           QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex().left(16));
}

SingleInstance::Role SingleInstance::start(const QStringList& messages)
{
    if (forward(messages))
        return Role::Forwarded;
    QString error;
    if (listen(error))
        return Role::Primary;
    // Two starts at the same moment: the other one won the socket.
    if (forward(messages))
        return Role::Forwarded;
    Console::print(QStringLiteral("Cannot check for a running copy: %1").arg(error));
    return Role::Failed;
}

bool SingleInstance::forward(const QStringList& messages, int timeoutMs) const
{
    const QByteArray framed = frame(messages);
    if (framed.size() > kMaxBytes)
        return false;
    QLocalSocket socket;
    socket.connectToServer(path_);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(framed);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    return socket.read(1) == QByteArray(1, kAck);
}

bool SingleInstance::listen(QString& error)
{
    if (server_)
        return true;
    if (!AppPaths::makePrivateFolder(folder())) {
        error = QStringLiteral("the folder %1 cannot be made private").arg(folder());
        return false;
    }
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path_)) {
        if (server->serverError() != QAbstractSocket::AddressInUseError) {
            error = server->errorString();
            delete server;
            return false;
        }
        // A socket file is there: a live listener answers a connection; a stale one left by a crash does not.
        QLocalSocket probe;
        probe.connectToServer(path_);
        if (probe.waitForConnected(kTimeoutMs)) {
            error = QStringLiteral("another copy is running");
            delete server;
            return false;
        }
        QLocalServer::removeServer(path_);
        if (!server->listen(path_)) {
            error = server->errorString();
            delete server;
            return false;
        }
    }
    server_ = server;
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::accept()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // A sender that says nothing, or too little, is dropped after the time-out.
        QTimer::singleShot(kTimeoutMs, socket, [socket] { socket->abort(); });
        readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket* socket)
{
    QByteArray buffer = socket->property(kBufferProperty).toByteArray();
    buffer += socket->read(kMaxBytes + 4 - buffer.size());
    if (buffer.size() < 4) {
        socket->setProperty(kBufferProperty, buffer);
        return;
    }
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    if (length > static_cast<quint32>(kMaxBytes - 4)) {
        socket->abort();
        return;
    }
    if (buffer.size() < static_cast<qsizetype>(length) + 4) {
        socket->setProperty(kBufferProperty, buffer);
        return;
    }
    QStringList messages;
    if (length > 0) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        for (const QByteArray& part : buffer.mid(4, length).split('\0')) {
            messages.append(utf8.decode(part));
            if (utf8.hasError()) { // not what a copy of the app sends
                socket->abort();
                return;
            }
        }
    }
    socket->setProperty(kBufferProperty, QByteArray());
    socket->write(QByteArray(1, kAck));
    socket->flush();
    socket->disconnectFromServer();
    emit received(messages);
}

} // namespace platform
