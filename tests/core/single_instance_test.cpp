// One running copy per user: a later start hands its URLs over through the local socket, and never becomes a
// second copy while the first lives, whether it is stopped, flooded or busy.
#include "platform/core/single_instance.h"
#include "tests/support/build_paths.h"
#include "tests/support/child_process.h"
#include "tests/support/console_capture.h"
#include "tests/support/event_wait/event_wait.h"
#include "tests/support/no_replace_refusal/no_replace_refusal.h"
#include "tests/support/planted_files.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSet>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <future>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <vector>

using platform::SingleInstance;
using testing_support::drainEvents;
using testing_support::waitUntil;

namespace {

// Runs fn on another thread (a second start's blocking calls) while this thread serves the listener.
template <typename Fn> auto inAnotherProcessLike(Fn fn)
{
    auto result = std::async(std::launch::async, fn);
    EXPECT_TRUE(waitUntil(
        [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
    return result.get();
}

// Sends raw bytes as a start would, and returns what the listener answered (empty: dropped).
QByteArray sendRaw(const QString& path, const QByteArray& bytes)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(2000))
        return QByteArray("not connected");
    socket.write(bytes);
    socket.waitForBytesWritten(2000);
    socket.waitForReadyRead(3000); // the listener answers, drops or times out: bounded either way
    return socket.readAll();
}

QByteArray framed(const QByteArray& body)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(static_cast<quint32>(body.size()), bytes.data());
    return bytes + body;
}

std::optional<ino_t> inodeOf(const QString& path)
{
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return info.st_ino;
}

class SingleInstanceTest : public ::testing::Test
{
protected:
    SingleInstanceTest()
    {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.file(QStringLiteral("run"))));
        QDir().mkpath(home.file(QStringLiteral("run")));
        QFile::setPermissions(home.file(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ~SingleInstanceTest() override { qunsetenv("XDG_RUNTIME_DIR"); }

    // The messages a copy delivers, in order.
    static std::shared_ptr<QStringList> collect(SingleInstance& instance)
    {
        auto received = std::make_shared<QStringList>();
        QObject::connect(&instance, &SingleInstance::received,
                         [received](const QString& m) { received->append(m); });
        return received;
    }

    testing_support::TempHome home;
};

// A running copy in a process of its own: the lines it wrote (its messages, after "ready").
class Peer
{
public:
    Peer(const QString& name, const QString& file, int busyMs = 0) : file_(file)
    {
        // A loaded machine can take many seconds to start an instrumented process: a test that went on
        // before the peer holds the lock would find no running copy.
        ready_ = process_.start(testing_support::singleInstancePeerProgram(),
                                {name, file, QString::number(busyMs)}) &&
                 waitUntil([&] { return lines().contains(QStringLiteral("ready")); }, 60000);
    }
    // The peer listens and holds the lock.
    bool ready() const { return ready_; }
    QStringList lines() const
    {
        QFile file(file_);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Returns once the peer has stopped in every thread (its socket is served from a worker).
    bool stop() { return testing_support::stopProcess(process_.pid()); }
    void signal(int number) { ::kill(process_.pid(), number); }
    testing_support::ChildProcess& process() { return process_; }

private:
    QString file_;
    testing_support::ChildProcess process_;
    bool ready_ = false;
};

} // namespace

TEST_F(SingleInstanceTest, TheFirstStartListensAndALaterOneHandsItsUrlsOver)
{
    SingleInstance first;
    const auto received = collect(first);
    int activations = 0;
    QObject::connect(&first, &SingleInstance::activated, [&] { ++activations; });
    ASSERT_EQ(first.start({QStringLiteral("its own")}), SingleInstance::Role::Primary);

    struct stat folder
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(SingleInstance::folder()).constData(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_TRUE(first.socketPath().startsWith(home.file(QStringLiteral("run/Aurivander/"))));

    const QStringList urls{QStringLiteral("polivant://addFromPaste?Take%201.m4a"), QStringLiteral("é ü")};
    const auto role = inAnotherProcessLike([&] {
        SingleInstance second;
        return second.start(urls);
    });
    EXPECT_EQ(role, SingleInstance::Role::Forwarded);
    ASSERT_TRUE(waitUntil([&] { return received->size() == 3; }));
    EXPECT_EQ(*received, QStringList({QStringLiteral("its own")}) + urls);
    EXPECT_EQ(activations, 1);

    // A third start works the same way.
    EXPECT_TRUE(inAnotherProcessLike([] { return SingleInstance().forward({QStringLiteral("again")}); }));
    ASSERT_TRUE(waitUntil([&] { return received->size() == 4; }));
}

TEST_F(SingleInstanceTest, EachDataFolderHasACopyOfItsOwn)
{
    const QString mine = SingleInstance::defaultName();
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.file(QStringLiteral("other-data"))));
    const QString other = SingleInstance::defaultName();
    EXPECT_NE(mine, other);
    EXPECT_TRUE(mine.startsWith(QStringLiteral("instance-")));
}

TEST_F(SingleInstanceTest, AStaleSocketFromACrashIsReplaced)
{
    QDir().mkpath(SingleInstance::folder());
    SingleInstance probe;
    QFile stale(probe.socketPath());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly)); // a file where a socket was
    stale.close();
    QFile lock(probe.lockPath()); // and the lock file a crashed copy held (the lock itself went with it)
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.close();

    SingleInstance first;
    EXPECT_EQ(first.start({}), SingleInstance::Role::Primary);
    EXPECT_TRUE(inAnotherProcessLike([] { return SingleInstance().forward({QStringLiteral("x")}); }));
}

TEST_F(SingleInstanceTest, NoListenerMeansNoForwardAndTheWaitIsBounded)
{
    EXPECT_FALSE(SingleInstance().forward({QStringLiteral("x")}, 500));
}

// The hand-over is confirmed by the listener's own thread: a later start gets its answer while the running
// copy's main thread is busy (here: blocked in this very call), and it never listens itself.
TEST_F(SingleInstanceTest, ALaterStartIsAnsweredWhileTheMainThreadIsBusyAndNeverListens)
{
    SingleInstance first;
    const auto received = collect(first);
    ASSERT_EQ(first.start({}), SingleInstance::Role::Primary);
    const auto socket = inodeOf(first.socketPath());

    SingleInstance second;
    QString error;
    EXPECT_FALSE(second.listen(error));
    EXPECT_EQ(error, QStringLiteral("another copy is running"));
    EXPECT_EQ(second.start({QStringLiteral("while busy")}), SingleInstance::Role::Forwarded);
    EXPECT_EQ(inodeOf(first.socketPath()), socket) << "the live listener's socket was replaced";
    ASSERT_TRUE(waitUntil([&] { return received->size() == 1; }));
    EXPECT_EQ(received->first(), QStringLiteral("while busy"));
}

TEST_F(SingleInstanceTest, OversizedSilentAndGarbledSendersAreDroppedAndServingGoesOn)
{
    SingleInstance first;
    const auto received = collect(first);
    ASSERT_EQ(first.start({}), SingleInstance::Role::Primary);

    // Too big to send at all.
    EXPECT_FALSE(SingleInstance().forward({QString(SingleInstance::kMaxBytes, QLatin1Char('a'))}));

    const auto raw = [&](const QByteArray& bytes) {
        return inAnotherProcessLike([&] { return sendRaw(first.socketPath(), bytes); });
    };
    EXPECT_TRUE(raw(QByteArray("\x7f\xff\xff\xff", 4)).isEmpty());           // claims 2 GiB
    EXPECT_TRUE(raw(QByteArray()).isEmpty());                                // says nothing
    EXPECT_TRUE(raw(QByteArray("\0\0\0\x04\xff\xff\xff\xff", 8)).isEmpty()); // not a list
    EXPECT_TRUE(received->isEmpty());

    EXPECT_TRUE(
        inAnotherProcessLike([] { return SingleInstance().forward({QStringLiteral("still here")}); }));
    ASSERT_TRUE(waitUntil([&] { return received->size() == 1; }));
}

// A hand-over is taken whole or refused whole: 5,000 or 33 links in one message (more than a start sends)
// are refused for that reason and said, nothing of them delivered; 32 are taken in order, one per event-loop
// turn (other events run between two of them).
TEST_F(SingleInstanceTest, AHandOverIsTakenWholeInOrderOnePerTurnOrRefusedWhole)
{
    testing_support::ConsoleCapture console;
    SingleInstance first;
    ASSERT_EQ(first.start({}), SingleInstance::Role::Primary);
    QStringList received;
    int turnsBetween = 0;
    bool otherEventRan = false;
    QObject::connect(&first, &SingleInstance::received, [&](const QString& m) {
        if (otherEventRan)
            ++turnsBetween;
        received.append(m);
        // Work the screen has meanwhile (an input event, a paint) runs before the next link.
        otherEventRan = false;
        QTimer::singleShot(0, [&] { otherEventRan = true; });
    });

    // The reason said is the number of links, not a want of room: nothing waits.
    for (const int count : {5000, SingleInstance::kMaxPerHandOver + 1}) {
        console.clear(); // each refusal said, not counted as a repeat of the one before
        QByteArray body;
        for (int i = 0; i < count; ++i)
            body += (i ? QByteArray(1, '\0') : QByteArray()) + "i://" + QByteArray::number(i);
        ASSERT_LE(body.size() + 4, SingleInstance::kMaxBytes);
        EXPECT_EQ(inAnotherProcessLike([&] { return sendRaw(first.socketPath(), framed(body)); }), "n");
        const QString refused =
            QStringLiteral("Refused 1 hand-overs of later starts (%1 links) that carried more than 32 links "
                           "each, more than a start hands over at once; each of those starts was told")
                .arg(count);
        ASSERT_TRUE(waitUntil([&] { return console.printed().contains(refused); }))
            << console.printed().join(QLatin1Char('\n')).toStdString();
        for (const QString& line : console.printed())
            EXPECT_FALSE(line.contains(QLatin1String("busy"))) << line.toStdString();
    }
    EXPECT_TRUE(received.isEmpty());
    EXPECT_EQ(first.waitingCount(), 0);

    QStringList links;
    for (int i = 0; i < SingleInstance::kMaxPerHandOver; ++i)
        links.append(QStringLiteral("i://%1").arg(i));
    EXPECT_EQ(inAnotherProcessLike([&] { return SingleInstance().handOver(links); }),
              SingleInstance::Handed::Confirmed);
    ASSERT_TRUE(waitUntil([&] { return received.size() == SingleInstance::kMaxPerHandOver; }));
    EXPECT_EQ(received, links);
    EXPECT_EQ(turnsBetween, SingleInstance::kMaxPerHandOver - 1);
    EXPECT_EQ(first.waitingCount(), 0);
    EXPECT_EQ(first.waitingBytes(), 0);
}

// The running copy's main thread is held (this test's thread takes no events) while many starts hand links
// over at once: what waits stays within the bounds, every start gets an answer (taken or refused, never
// silence), a refused start says so and ends with an error, and once the thread is free each confirmed link
// arrives exactly once, in the order of each sender. A table: many small links, then few large ones.
TEST_F(SingleInstanceTest, WithTheMainThreadHeldAFloodStaysBoundedAndEveryConfirmedLinkArrives)
{
    const struct
    {
        int senders;
        int handOversEach;
        int linksEach;
        int linkChars;
    } cases[] = {
        {24, 4, 8, 20},    // the count bound: 768 links offered
        {16, 3, 1, 30000}, // the bytes bound: 48 links of 60 kB each
    };
    for (const auto& c : cases) {
        testing_support::ConsoleCapture console;
        SingleInstance first;
        QStringList received;
        QObject::connect(&first, &SingleInstance::received, [&](const QString& m) { received.append(m); });
        ASSERT_EQ(first.start({}), SingleInstance::Role::Primary);

        std::vector<std::future<std::vector<std::pair<QStringList, SingleInstance::Handed>>>> senders;
        for (int s = 0; s < c.senders; ++s)
            senders.push_back(std::async(std::launch::async, [&c, s] {
                std::vector<std::pair<QStringList, SingleInstance::Handed>> results;
                for (int h = 0; h < c.handOversEach; ++h) {
                    QStringList links;
                    for (int l = 0; l < c.linksEach; ++l)
                        links.append(QStringLiteral("s%1h%2l%3:")
                                         .arg(s)
                                         .arg(h)
                                         .arg(l)
                                         .leftJustified(c.linkChars, QLatin1Char('x')));
                    results.emplace_back(links, SingleInstance().handOver(links));
                }
                return results;
            }));
        QStringList confirmed;
        std::vector<QStringList> confirmedBySender;
        int refusedCount = 0;
        for (auto& sender : senders) { // blocks: no event of this thread runs meanwhile
            confirmedBySender.emplace_back();
            for (const auto& [links, handed] : sender.get()) {
                EXPECT_TRUE(handed == SingleInstance::Handed::Confirmed ||
                            handed == SingleInstance::Handed::Refused);
                if (handed == SingleInstance::Handed::Confirmed) {
                    confirmed += links;
                    confirmedBySender.back() += links;
                } else {
                    ++refusedCount;
                }
            }
        }
        EXPECT_GT(refusedCount, 0);
        EXPECT_EQ(first.waitingCount(), confirmed.size());
        EXPECT_LE(first.waitingCount(), SingleInstance::kMaxWaiting);
        EXPECT_LE(first.waitingBytes(), SingleInstance::kMaxWaitingBytes);

        // A real start now, its window still stuck: refused, and it says what happened and what to do.
        console.clear();
        const QString late = QStringLiteral("late://x").leftJustified(c.linkChars, QLatin1Char('x'));
        EXPECT_EQ(std::async(std::launch::async, [&late] { return SingleInstance().start({late}); }).get(),
                  SingleInstance::Role::Refused);
        EXPECT_TRUE(console.printed()
                        .join(QLatin1Char('\n'))
                        .contains(QStringLiteral("Aurivander is already running but has no room for this "
                                                 "start's 1 links (at most 256 links and "
                                                 "2048 KiB wait for it); none of them was handed over. Open "
                                                 "them again once its window answers.")))
            << console.printed().join(QLatin1Char('\n')).toStdString();

        ASSERT_TRUE(waitUntil([&] { return received.size() == confirmed.size(); }, 20000))
            << received.size() << " of " << confirmed.size();
        drainEvents();
        EXPECT_EQ(received.size(), confirmed.size()) << "a link arrived twice";
        EXPECT_TRUE(QSet<QString>(received.begin(), received.end()) ==
                    QSet<QString>(confirmed.begin(), confirmed.end()));
        for (const QStringList& own : confirmedBySender) {
            qsizetype at = -1;
            for (const QString& link : own) {
                const qsizetype next = received.indexOf(link);
                EXPECT_GT(next, at) << link.left(20).toStdString();
                at = next;
            }
        }
        EXPECT_FALSE(received.contains(late));
        EXPECT_TRUE(console.printed().join(QLatin1Char('\n')).contains(QStringLiteral("Refused ")));
        EXPECT_EQ(first.waitingCount(), 0);
        EXPECT_EQ(first.waitingBytes(), 0);
    }
}

// Eight senders flood an answering copy with hand-overs it refuses (more links than a start sends): the
// console holds one line of the kind and then one count of the rest, never a line per refusal.
TEST_F(SingleInstanceTest, AFloodOfRefusedHandOversWritesABoundedConsole)
{
    testing_support::ConsoleCapture console;
    SingleInstance first;
    ASSERT_EQ(first.start({}), SingleInstance::Role::Primary);
    QByteArray body;
    for (int i = 0; i <= SingleInstance::kMaxPerHandOver; ++i)
        body += (i ? QByteArray(1, '\0') : QByteArray()) + "i://" + QByteArray::number(i);
    constexpr int kSenders = 8;
    constexpr int kEach = 40;
    std::vector<std::future<int>> senders;
    for (int s = 0; s < kSenders; ++s)
        senders.push_back(std::async(std::launch::async, [&] {
            int refused = 0;
            for (int i = 0; i < kEach; ++i)
                refused += sendRaw(first.socketPath(), framed(body)) == "n" ? 1 : 0;
            return refused;
        }));
    int refused = 0;
    for (auto& sender : senders) { // this thread serves the copy (and writes its console) meanwhile
        EXPECT_TRUE(waitUntil(
            [&] { return sender.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000));
        refused += sender.get();
    }
    EXPECT_GT(refused, kSenders) << "no flood was refused";
    drainEvents();
    platform::Console::flushRepeats();
    const QStringList lines = console.printed();
    const QStringList refusals = lines.filter(QStringLiteral("hand-overs of later starts"));
    ASSERT_GE(refusals.size(), 1);
    EXPECT_LE(refusals.size(), 2) << lines.join(QLatin1Char('\n')).toStdString();
    if (refusals.size() == 2) {
        EXPECT_TRUE(
            refusals.last().contains(QLatin1String("more lines of \"hand-overs refused for their size\"")))
            << refusals.last().toStdString();
    }
}

// A start while the running copy is stopped finds the lock held and says it cannot hand over, instead of
// becoming a second copy; the running copy takes the link once it goes on, exactly once.
TEST_F(SingleInstanceTest, AStartWhileTheRunningCopyIsStoppedSaysSoAndNeverBecomesASecondCopy)
{
    const QString name = QStringLiteral("peer");
    Peer peer(name, home.file(QStringLiteral("peer.txt")));
    ASSERT_TRUE(peer.ready()) << peer.lines().join(QLatin1Char('|')).toStdString();
    SingleInstance second(name);
    const auto socket = inodeOf(second.socketPath());
    ASSERT_TRUE(socket.has_value());

    ASSERT_TRUE(peer.stop());
    testing_support::ConsoleCapture console;
    EXPECT_EQ(second.start({QStringLiteral("while stopped")}), SingleInstance::Role::Unanswered);
    EXPECT_TRUE(console.printed().join(QLatin1Char('\n')).contains(QStringLiteral("did not confirm")))
        << console.printed().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(inodeOf(second.socketPath()), socket) << "a second copy took the socket";
    QString error;
    EXPECT_FALSE(second.listen(error));

    peer.signal(SIGCONT);
    EXPECT_TRUE(waitUntil([&] { return peer.lines().contains(QStringLiteral("while stopped")); }, 10000));
    EXPECT_EQ(SingleInstance(name).start({QStringLiteral("after")}), SingleInstance::Role::Forwarded);
    EXPECT_TRUE(waitUntil([&] { return peer.lines().contains(QStringLiteral("after")); }, 10000));
    EXPECT_EQ(peer.lines(), (QStringList{"ready", "while stopped", "after"}));
}

// Flooded: a hundred connections that say nothing, forty that stop mid-message, and a main thread busy with
// a burst of slow links; a later start is still confirmed, and its link taken once.
TEST_F(SingleInstanceTest, AStartWhileTheRunningCopyIsFloodedIsStillHandedOver)
{
    const QString name = QStringLiteral("peer");
    Peer peer(name, home.file(QStringLiteral("peer.txt")), 100);
    ASSERT_TRUE(peer.ready()) << peer.lines().join(QLatin1Char('|')).toStdString();
    SingleInstance second(name);
    std::vector<std::unique_ptr<QLocalSocket>> flood;
    for (int i = 0; i < 140; ++i) {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(second.socketPath());
        if (socket->waitForConnected(2000) && i >= 100) {
            socket->write(QByteArray("\0\0\xf0\0partial", 11));
            socket->waitForBytesWritten(1000);
        }
        flood.push_back(std::move(socket));
    }
    QStringList burst;
    for (int i = 0; i < SingleInstance::kMaxPerHandOver; ++i)
        burst.append(QStringLiteral("slow://%1").arg(i));
    EXPECT_EQ(SingleInstance(name).start(burst), SingleInstance::Role::Forwarded);
    // The peer's main thread now spends 3 s on the burst; its listener answers meanwhile.
    EXPECT_EQ(second.start({QStringLiteral("through the flood")}), SingleInstance::Role::Forwarded);
    EXPECT_TRUE(waitUntil([&] { return peer.lines().contains(QStringLiteral("through the flood")); }, 20000));
    EXPECT_EQ(peer.lines().count(QStringLiteral("through the flood")), 1);
    EXPECT_EQ(peer.lines().size(), 2 + SingleInstance::kMaxPerHandOver);
}

// A real running copy whose main thread is stuck: starts are confirmed until its queue is full, then refused
// (never confirmed and dropped); once the thread is free every confirmed link arrives, the refused never.
TEST_F(SingleInstanceTest, ARunningCopyStuckOnALinkConfirmsOnlyWhatItDelivers)
{
    const QString name = QStringLiteral("peer");
    Peer peer(name, home.file(QStringLiteral("peer.txt")));
    ASSERT_TRUE(peer.ready()) << peer.lines().join(QLatin1Char('|')).toStdString();
    const QString release = home.file(QStringLiteral("release"));
    ASSERT_EQ(SingleInstance(name).handOver({QStringLiteral("hold:") + release}),
              SingleInstance::Handed::Confirmed);
    QStringList confirmed;
    SingleInstance::Role last = SingleInstance::Role::Forwarded;
    for (int i = 0; i <= SingleInstance::kMaxWaiting && last == SingleInstance::Role::Forwarded; ++i) {
        const QString link = QStringLiteral("link://%1").arg(i);
        last = SingleInstance(name).start({link});
        if (last == SingleInstance::Role::Forwarded)
            confirmed.append(link);
    }
    EXPECT_EQ(last, SingleInstance::Role::Refused);
    // (The held message waits no more once its handler runs: it may or may not have left the queue.)
    EXPECT_GE(confirmed.size(), SingleInstance::kMaxWaiting - 1);
    EXPECT_LE(confirmed.size(), SingleInstance::kMaxWaiting);

    QFile(release).open(QIODevice::WriteOnly);
    EXPECT_TRUE(waitUntil([&] { return peer.lines().size() == 2 + confirmed.size(); }, 20000))
        << peer.lines().size();
    EXPECT_EQ(peer.lines().mid(2), confirmed);
}

// Whatever an unlucky user or another program left where the lock goes is never followed or opened, and never
// turns the check off: it is said and moved aside (kept whole), the start takes a lock file of its own, and a
// later start is handed over to it, never a second copy.
TEST_F(SingleInstanceTest, AnythingButAnOwnLockFileAtTheLockPathIsMovedAsideAndTheCheckHolds)
{
    const QString victim = home.file(QStringLiteral("victim.txt"));
    const auto writeVictim = [&] {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the user's own");
    };
    writeVictim();
    const struct
    {
        const char* what;
        std::function<void(const QString& lock)> plant;
        const char* said;
    } cases[] = {
        {"link", [&](const QString& lock) { ASSERT_TRUE(QFile::link(victim, lock)); }, "a link to "},
        {"dangling link",
         [&](const QString& lock) { ASSERT_TRUE(QFile::link(home.file(QStringLiteral("nowhere")), lock)); },
         "a link to "},
        {"folder", [&](const QString& lock) { ASSERT_TRUE(QDir().mkpath(lock + QStringLiteral("/inside"))); },
         "a folder"},
        {"fifo", [&](const QString& lock) { testing_support::plantFifo(lock); }, "a FIFO"},
        {"second name",
         [&](const QString& lock) {
             ASSERT_EQ(::link(QFile::encodeName(victim).constData(), QFile::encodeName(lock).constData()), 0);
         },
         "a file with 2 names"},
        {"writable by all",
         [&](const QString& lock) {
             QFile file(lock);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             ASSERT_EQ(::chmod(QFile::encodeName(lock).constData(), 0666), 0);
         },
         "a file others may write"},
    };
    QDir().mkpath(SingleInstance::folder());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::ConsoleCapture console;
        const QString name = QStringLiteral("planted-") + QString::fromLatin1(c.what).replace(' ', '-');
        SingleInstance first(name);
        c.plant(first.lockPath());
        const QString linkTarget = QFileInfo(first.lockPath()).symLinkTarget(); // empty: not a link
        const auto plantedInode = inodeOf(first.lockPath());

        ASSERT_EQ(first.start({}), SingleInstance::Role::Primary);
        const QString aside = first.lockPath() + QStringLiteral(".found-1");
        EXPECT_TRUE(console.printed().contains(
            QStringLiteral("Found %1").arg(QLatin1String(c.said)) + linkTarget +
            QStringLiteral(
                " at %1, where this app keeps its lock; it was moved to %2, and the app makes its own")
                .arg(first.lockPath(), aside)))
            << console.printed().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(inodeOf(aside), plantedInode) << "moved aside whole";
        QFile kept(victim);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("the user's own")) << "written through";
        EXPECT_TRUE(QFileInfo(first.lockPath()).isFile() && !QFileInfo(first.lockPath()).isSymLink());

        EXPECT_EQ(inAnotherProcessLike([&] { return SingleInstance(name).start({QStringLiteral("x")}); }),
                  SingleInstance::Role::Forwarded)
            << "a second copy";
    }
}

// Where the file system refuses the exclusive rename's flag, what is at the lock path is still moved aside
// whole, by a new name that is made only where none exists: an earlier find beside it stays as it was.
TEST_F(SingleInstanceTest, WithoutTheExclusiveRenameWhatIsAtTheLockPathIsStillMovedAside)
{
    const testing_support::NoReplaceRefusal refusal;
    QDir().mkpath(SingleInstance::folder());
    testing_support::ConsoleCapture console;
    SingleInstance first(QStringLiteral("planted-without-exclusive-rename"));
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    const QString earlier = first.lockPath() + QStringLiteral(".found-1");
    write(earlier, "an earlier find");
    write(first.lockPath(), "planted");
    ASSERT_EQ(::chmod(QFile::encodeName(first.lockPath()).constData(), 0666), 0);
    const auto plantedInode = inodeOf(first.lockPath());

    ASSERT_EQ(first.start({}), SingleInstance::Role::Primary)
        << console.printed().join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(refusal.refused(), 0) << "the exclusive rename was tried first";
    const QString aside = first.lockPath() + QStringLiteral(".found-2");
    EXPECT_EQ(inodeOf(aside), plantedInode) << "moved aside whole";
    QFile kept(earlier);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("an earlier find"));
    EXPECT_TRUE(QFileInfo(first.lockPath()).isFile() && inodeOf(first.lockPath()) != plantedInode);
    EXPECT_TRUE(console.printed().contains(
        QStringLiteral(
            "Found a file others may write at %1, where this app keeps its lock; it was moved to %2, "
            "and the app makes its own")
            .arg(first.lockPath(), aside)));
}

// A process of another program that holds the lock but serves no socket (a lock taken by hand, or left to a
// stray child) is said by its id and name, and the start goes on with a new lock; a later start is handed
// over to it. Never "End the running copy" when none runs.
TEST_F(SingleInstanceTest, AStaleHolderOfTheLockThatServesNoSocketIsSaidAndTheStartGoesOn)
{
    testing_support::ConsoleCapture console;
    QDir().mkpath(SingleInstance::folder());
    SingleInstance first;
    QFile(first.lockPath()).open(QIODevice::WriteOnly);
    testing_support::ChildProcess holder;
    ASSERT_TRUE(holder.start(QStringLiteral("flock"),
                             {first.lockPath(), QStringLiteral("sleep"), QStringLiteral("600")}));
    ASSERT_TRUE(waitUntil([&] {
        QFile lock(first.lockPath());
        return lock.open(QIODevice::ReadOnly) && ::flock(lock.handle(), LOCK_EX | LOCK_NB) != 0;
    }));

    ASSERT_EQ(first.start({QStringLiteral("own")}), SingleInstance::Role::Primary)
        << console.printed().join(QLatin1Char('\n')).toStdString();
    const QString said = console.printed().join(QLatin1Char('\n'));
    EXPECT_TRUE(said.contains(QStringLiteral("The lock %1 is held by process ").arg(first.lockPath())))
        << said.toStdString();
    EXPECT_TRUE(
        said.contains(QStringLiteral("which is no copy of Aurivander and does not answer on %1; it was "
                                     "moved to %2.found-1, and this start goes on.")
                          .arg(first.socketPath(), first.lockPath())))
        << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("End the running copy")));
    EXPECT_EQ(inAnotherProcessLike([] { return SingleInstance().start({QStringLiteral("later")}); }),
              SingleInstance::Role::Forwarded);
}

// A socket removed from under the running copy is made again; a lock file removed, so that another start
// could take a new one, is said when that happens.
TEST_F(SingleInstanceTest, LosingTheChannelIsSaidAndARemovedSocketMadeAgain)
{
    testing_support::ConsoleCapture console;
    SingleInstance first;
    const auto received = collect(first);
    ASSERT_EQ(first.start({}), SingleInstance::Role::Primary);

    ASSERT_TRUE(QFile::remove(first.socketPath()));
    EXPECT_TRUE(waitUntil(
        [&] {
            return console.printed().contains(QStringLiteral(
                "The socket through which later starts reach this copy had gone; it was made again"));
        },
        10000));
    EXPECT_TRUE(inAnotherProcessLike([] { return SingleInstance().forward({QStringLiteral("back")}); }));
    ASSERT_TRUE(waitUntil([&] { return received->size() == 1; }));

    ASSERT_TRUE(QFile::remove(first.lockPath()));
    SingleInstance
        other; // answered by the running copy's own thread, or a new lock taken: either way at once
    const SingleInstance::Role role = other.start({});
    // Either the running copy noticed first and took its lock again (the other start was handed over), or
    // the other start took the new lock and the running copy says it is no longer reached.
    if (role == SingleInstance::Role::Forwarded) {
        EXPECT_TRUE(console.printed().contains(
            QStringLiteral("The lock that marks this copy as the running one had gone; it was taken again")));
    } else {
        EXPECT_EQ(role, SingleInstance::Role::Primary);
        EXPECT_TRUE(waitUntil(
            [&] {
                return console.printed().contains(QStringLiteral(
                    "Later starts can no longer hand their links to this copy: another copy is running"));
            },
            10000));
    }
}

// The socket replaced by another file, or the whole folder removed (a cleaner of the runtime folder): the
// running copy notices at once, with no check on a clock, and later starts reach it again.
TEST_F(SingleInstanceTest, AReplacedSocketOrARemovedFolderIsMadeAgain)
{
    testing_support::ConsoleCapture console;
    SingleInstance first;
    const auto received = collect(first);
    ASSERT_EQ(first.start({}), SingleInstance::Role::Primary);
    const QString socketGone =
        QStringLiteral("The socket through which later starts reach this copy had gone; it was made again");
    const QString lockGone =
        QStringLiteral("The lock that marks this copy as the running one had gone; it was taken again");
    const struct
    {
        const char* what;
        std::function<void()> remove;
        bool lockToo;
    } cases[] = {
        {"socket replaced",
         [&] {
             const QString other = first.socketPath() + QStringLiteral(".other");
             QFile file(other);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.close();
             ASSERT_EQ(::rename(QFile::encodeName(other).constData(),
                                QFile::encodeName(first.socketPath()).constData()),
                       0);
         },
         false},
        {"folder removed",
         [&] {
             const QString gone = SingleInstance::folder() + QStringLiteral(".gone");
             ASSERT_TRUE(QDir().rename(SingleInstance::folder(), gone));
             ASSERT_TRUE(QDir(gone).removeRecursively());
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const qsizetype socketsBefore = console.printed().count(socketGone);
        const qsizetype locksBefore = console.printed().count(lockGone);
        c.remove();
        EXPECT_TRUE(waitUntil(
            [&] {
                return console.printed().count(socketGone) > socketsBefore &&
                       (console.printed().count(lockGone) > locksBefore) == c.lockToo;
            },
            10000))
            << console.printed().join(QLatin1Char('\n')).toStdString();
        const qsizetype deliveredBefore = received->size();
        EXPECT_TRUE(inAnotherProcessLike([] { return SingleInstance().forward({QStringLiteral("back")}); }));
        EXPECT_TRUE(waitUntil([&] { return received->size() == deliveredBefore + 1; }));
    }
    EXPECT_EQ(inAnotherProcessLike([] { return SingleInstance().start({}); }),
              SingleInstance::Role::Forwarded);
}
