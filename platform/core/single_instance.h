#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>

class QThread;

namespace platform {

namespace single_instance_detail {
class Channel;
}

// One running copy of the app per user. The first start takes a lock beside a local socket in a 0700 folder
// of the user's runtime folder and listens on the socket; a later start finds the lock held and hands its
// messages (the URLs it was opened with) to that copy, then exits. A later start never listens itself while
// the lock is held, so a copy that is stopped, busy or out of file descriptors is never replaced (the lock
// goes with the process that held it, a crash included).
//
// The socket is served on a worker thread, which confirms a hand-over as soon as it has read it, whatever the
// main thread is doing: at most kMaxConnections are open at once (a new one ends the oldest), each is
// dropped after kTimeoutMs, a message is at most kMaxBytes. The messages reach the main thread in order,
// one per event-loop turn (received()), so a burst of them never stops the screen; of one hand-over at most
// kMaxPerHandOver are taken and at most kMaxWaiting wait, the rest are refused with a console line. A socket
// or lock that goes away while the copy runs is said, and made again. Only the user's own processes can
// reach the socket. Main thread.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxBytes = 64 * 1024;
    static constexpr int kTimeoutMs = 2000;
    static constexpr int kMaxConnections = 32;
    static constexpr int kMaxPerHandOver = 32;
    static constexpr int kMaxWaiting = 256;

    enum class Role {
        Primary,   // this process listens; its own messages and those of later starts come through received()
        Forwarded, // a running copy confirmed the messages; this process should exit
        Unanswered, // a running copy holds the lock but did not confirm in time (said on the console); this
                    // process should exit without handling the messages
        Failed,     // the folder or the lock cannot be made, or the socket cannot be bound (said on the
                    // console); the process runs alone, its own messages still come through received()
    };

    // name: the socket's file name inside "<runtime folder>/Aurivander"; empty: defaultName().
    explicit SingleInstance(QString name = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Hands messages to the running copy when there is one, else becomes the listener.
    Role start(const QStringList& messages);
    // Hands messages to the listener; true once it has confirmed them (within timeoutMs). Any thread.
    bool forward(const QStringList& messages, int timeoutMs = kTimeoutMs) const;
    // Takes the lock and becomes the listener; false (with the reason) when another copy holds the lock or
    // the socket cannot be made.
    bool listen(QString& error);

    QString socketPath() const { return path_; }
    // The lock beside the socket: whoever holds it is the running copy.
    QString lockPath() const { return path_ + QStringLiteral(".lock"); }
    // "<runtime folder>/Aurivander", made private to the user.
    static QString folder();
    // "instance-" and a digest of the app's data folder: one copy per user and data folder, so a copy run
    // with other XDG folders (a test, a second profile) is a copy of its own.
    static QString defaultName();

signals:
    // A later start reached this copy (the window may come to the front); its messages follow.
    void activated();
    // One message: first those this copy was started with, then those of later starts, in the order sent,
    // one per event-loop turn.
    void received(const QString& message);

private:
    friend class single_instance_detail::Channel;
    enum class Handed { Confirmed, Unreachable, Unconfirmed };
    bool listen(QString& error, bool& heldElsewhere);
    Handed handOver(const QStringList& messages, int timeoutMs) const;
    // main thread: queues messages for received(); refused were already dropped by the channel.
    void take(const QStringList& messages, qsizetype refused, bool fromLaterStart);
    void deliverNext();

    QString path_;
    QThread* thread_ = nullptr;
    single_instance_detail::Channel* channel_ = nullptr; // lives on thread_
    std::deque<QString> waiting_;
    bool delivering_ = false;
};

} // namespace platform
