// One running copy per user: a later start hands its URLs over through the local socket.
#include "platform/core/single_instance.h"
#include "tests/support/event_wait/event_wait.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>

#include <gtest/gtest.h>

#include <future>
#include <sys/stat.h>

using platform::SingleInstance;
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
    testing_support::TempHome home;
};

} // namespace

TEST_F(SingleInstanceTest, TheFirstStartListensAndALaterOneHandsItsUrlsOver)
{
    SingleInstance first;
    QList<QStringList> received;
    QObject::connect(&first, &SingleInstance::received, [&](const QStringList& m) { received.append(m); });
    ASSERT_EQ(first.start({QStringLiteral("ignored-by-itself")}), SingleInstance::Role::Primary);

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
    ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received.first(), urls);

    // A third start works the same way.
    EXPECT_TRUE(inAnotherProcessLike([] { return SingleInstance().forward({QStringLiteral("again")}); }));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 2; }));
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

    SingleInstance first;
    EXPECT_EQ(first.start({}), SingleInstance::Role::Primary);
    EXPECT_TRUE(inAnotherProcessLike([] { return SingleInstance().forward({QStringLiteral("x")}); }));
}

TEST_F(SingleInstanceTest, NoListenerMeansNoForwardAndTheWaitIsBounded)
{
    EXPECT_FALSE(SingleInstance().forward({QStringLiteral("x")}, 500));
}

TEST_F(SingleInstanceTest, OversizedSilentAndGarbledSendersAreDroppedAndServingGoesOn)
{
    SingleInstance first;
    int received = 0;
    QObject::connect(&first, &SingleInstance::received, [&](const QStringList&) { ++received; });
    ASSERT_EQ(first.start({}), SingleInstance::Role::Primary);

    // Too big to send at all.
    EXPECT_FALSE(SingleInstance().forward({QString(SingleInstance::kMaxBytes, QLatin1Char('a'))}));

    const auto raw = [&](const QByteArray& bytes) {
        return inAnotherProcessLike([&] {
            QLocalSocket socket;
            socket.connectToServer(first.socketPath());
            if (!socket.waitForConnected(2000))
                return QByteArray("not connected");
            socket.write(bytes);
            socket.waitForBytesWritten(2000);
            socket.waitForReadyRead(3000); // the listener answers, drops or times out: bounded either way
            return socket.readAll();
        });
    };
    EXPECT_TRUE(raw(QByteArray("\x7f\xff\xff\xff", 4)).isEmpty());           // claims 2 GiB
    EXPECT_TRUE(raw(QByteArray()).isEmpty());                                // says nothing
    EXPECT_TRUE(raw(QByteArray("\0\0\0\x04\xff\xff\xff\xff", 8)).isEmpty()); // not a list
    EXPECT_EQ(received, 0);

    EXPECT_TRUE(
        inAnotherProcessLike([] { return SingleInstance().forward({QStringLiteral("still here")}); }));
    ASSERT_TRUE(waitUntil([&] { return received == 1; }));
}
