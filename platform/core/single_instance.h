#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

namespace platform {

// One running copy of the app per user. The first start listens on a local socket in a 0700 folder of the
// user's runtime folder; a later start hands its messages (the URLs it was opened with) to that copy and
// exits. Every wait is bounded; a message is at most kMaxBytes; a listener that stops answering (a stale
// socket left by a crash) is replaced. Only the user's own processes can reach the socket. Main thread.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxBytes = 64 * 1024;
    static constexpr int kTimeoutMs = 2000;

    enum class Role {
        Primary,   // this process listens and handles its own messages
        Forwarded, // a running copy confirmed the messages; this process should exit
        Failed,    // neither (the folder cannot be made, or the socket cannot be bound)
    };

    // name: the socket's file name inside "<runtime folder>/Aurivander"; empty: defaultName().
    explicit SingleInstance(QString name = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Forwards messages to a running copy when one answers, else becomes the listener.
    Role start(const QStringList& messages);
    // Hands messages to the listener; true once it has confirmed them (within timeoutMs).
    bool forward(const QStringList& messages, int timeoutMs = kTimeoutMs) const;
    // Becomes the listener; false (with the reason) when another live copy listens or the socket cannot be
    // made.
    bool listen(QString& error);

    QString socketPath() const { return path_; }
    // "<runtime folder>/Aurivander", made private to the user.
    static QString folder();
    // "instance-" and a digest of the app's data folder: one copy per user and data folder, so a copy run
    // with other XDG folders (a test, a second profile) is a copy of its own.
    static QString defaultName();

signals:
    // Messages a later start handed over, in the order they were sent.
    void received(const QStringList& messages);

private:
    void accept();
    void readFrom(QLocalSocket* socket);

    QString path_;
    QLocalServer* server_ = nullptr;
};

} // namespace platform
