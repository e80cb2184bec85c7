#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QThread;

namespace platform {

namespace single_instance_detail {
class Channel;
struct Inbox;
} // namespace single_instance_detail

// One running copy of the app per user. The first start takes a lock beside a local socket in a 0700 folder
// of the user's runtime folder and listens on the socket; a later start finds the lock held and hands its
// messages (the URLs it was opened with) to that copy, then exits. A later start never listens itself while
// the lock is held, so a copy that is stopped, busy or out of file descriptors is never replaced (the lock
// goes with the process that held it, a crash included). The lock is only ever a regular file this user
// made: anything else found at its path (a link, a folder, a FIFO, another user's file) is moved aside with
// a console line, never followed or opened; a process that holds the lock but does not serve the socket,
// and is no copy of this program, is said by its id and name, and this start goes on with a new lock.
//
// The socket is served on a worker thread, whatever the main thread is doing: at most kMaxConnections are
// open at once (a new one ends the oldest), each is dropped after kTimeoutMs, a message is at most kMaxBytes.
// A hand-over is taken whole or refused whole: the worker confirms it only once its messages are in the
// waiting queue, which holds at most kMaxWaiting links (and hand-overs) and kMaxWaitingBytes, and refuses
// one of more than kMaxPerHandOver links or one that does not fit (the sender is told, and says so; the
// running copy sums up what it refused on its console). What was confirmed is delivered, in order, one
// message per event-loop turn (received()), so a burst never stops the screen. A socket or lock that goes
// away while the copy runs is said, and made again. Only the user's own processes can reach the socket.
// Main thread.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxBytes = 64 * 1024;
    static constexpr int kTimeoutMs = 2000;
    static constexpr int kMaxConnections = 32;
    static constexpr int kMaxPerHandOver = 32;
    static constexpr int kMaxWaiting = 256;
    static constexpr qsizetype kMaxWaitingBytes = 2 * 1024 * 1024; // the waiting texts, as held in memory

    enum class Role {
        Primary,   // this process listens; its own messages and those of later starts come through received()
        Forwarded, // a running copy confirmed the messages; this process should exit
        Unanswered, // a running copy holds the lock but did not confirm in time (said on the console); this
                    // process should exit without handling the messages
        Refused,    // a running copy answered but refused the messages, its queue being full (said on the
                    // console); this process should exit with an error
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
    enum class Handed {
        Confirmed,   // the listener has queued them: they will be delivered
        Refused,     // the listener answered that it cannot take them now (nothing of them is kept)
        Unreachable, // nothing listens (within timeoutMs), or the messages are too large to send
        Unconfirmed, // sent, but no answer within timeoutMs: they may still be delivered
    };
    Handed handOver(const QStringList& messages, int timeoutMs = kTimeoutMs) const;
    // Takes the lock and becomes the listener; false (with the reason) when another copy holds the lock or
    // the socket cannot be made.
    bool listen(QString& error);

    // How many links (and empty hand-overs) wait for the main thread, and the bytes they hold. Any thread.
    qsizetype waitingCount() const;
    qsizetype waitingBytes() const;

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
    bool listen(QString& error, bool& heldElsewhere);
    // main thread: this start's own messages, before any of later starts.
    void takeOwn(const QStringList& messages);
    // main thread, one per event-loop turn while anything waits.
    void deliverNext();

    QString path_;
    QThread* thread_ = nullptr;
    single_instance_detail::Channel* channel_ = nullptr;   // lives on thread_
    std::unique_ptr<single_instance_detail::Inbox> inbox_; // shared with the channel's thread
};

} // namespace platform
