#include "platform/audio/pulse_device.h"
#include "platform/audio/thread_priority.h"
#include "server_test_support.h"
#include "tests/support/child_process.h"
#include "tests/support/event_wait/event_wait.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace platform::audio;
using audio_test::installed;
using testing_support::waitUntil;

namespace {

const QString kBroker = QStringLiteral("org.freedesktop.RealtimeKit1");

QString threadName(qulonglong tid)
{
    QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : QString();
}

// The desktop's real-time broker as a test stands it in: it answers the two properties and
// MakeThreadRealtime the way the real one does (or refuses, or stays silent), and records what it was asked
// and the caller's RLIMIT_RTTIME and thread name at that moment (the broker is in this process).
class FakeBroker final : public QDBusVirtualObject
{
public:
    enum class Answer { Grant, Refuse, Silent };

    struct Request
    {
        QString signature;
        qulonglong thread = 0;
        uint priority = 0;
        rlim_t rtTimeMax = 0;
        QString threadName; // while it waits for the answer
    };

    Answer answer = Answer::Grant;
    int maxPriority = 20;
    // The real broker's bound is 200 ms. The caller lowers its process's hard RLIMIT_RTTIME to the bound, and a
    // process without CAP_SYS_RESOURCE (a container's root, often) cannot raise it back: every later test in
    // this program would run its real-time threads (JACK's, libpulse's) under it, and the kernel kills a process
    // whose real-time thread runs that long without sleeping (a JACK test was killed so under ASan on a loaded
    // machine). A bound no test's thread reaches keeps the check the same.
    qlonglong rtTimeUSecMax = 60'000'000;

    std::optional<Request> request() const
    {
        std::lock_guard lock(mutex_);
        return request_;
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() == QLatin1String("Get")) {
            const QString property = message.arguments().value(1).toString();
            const QVariant value = property == QLatin1String("MaxRealtimePriority") ? QVariant(maxPriority)
                                                                                    : QVariant(rtTimeUSecMax);
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
            return true;
        }
        if (message.member() != QLatin1String("MakeThreadRealtime"))
            return false;
        Request r;
        r.signature = message.signature();
        r.thread = message.arguments().value(0).toULongLong();
        r.priority = message.arguments().value(1).toUInt();
        rlimit limit{};
        getrlimit(RLIMIT_RTTIME, &limit);
        r.rtTimeMax = limit.rlim_max;
        r.threadName = threadName(r.thread);
        {
            std::lock_guard lock(mutex_);
            request_ = r;
        }
        if (answer == Answer::Grant)
            connection.send(message.createReply());
        else if (answer == Answer::Refuse)
            connection.send(
                message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                         QStringLiteral("not for this process")));
        return true;
    }

private:
    mutable std::mutex mutex_;
    std::optional<Request> request_;
};

// A private bus daemon standing in for the system bus (DBUS_SYSTEM_BUS_ADDRESS points at it while the object
// lives), with the broker on it unless told otherwise. Calls the broker answers are delivered on this thread:
// the code under test runs on another while this one waits with waitUntil().
class PrivateSystemBus
{
public:
    explicit PrivateSystemBus(bool withBroker = true)
        : connectionName_(QStringLiteral("fake-broker-%1").arg(++instances_))
    {
        saved_ = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
        address_ = QStringLiteral("unix:path=") + dir_.filePath(QStringLiteral("bus"));
        // The daemon prints its address once it accepts connections; its socket file appears before that,
        // and a connection tried in between is refused.
        started_ = daemon_.start(QStringLiteral("dbus-daemon"),
                                 {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                  QStringLiteral("--print-address"), QStringLiteral("--address=") + address_},
                                 true) &&
                   daemon_.waitForOutput((address_ + QStringLiteral(",guid=")).toUtf8(), 20000);
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address_.toUtf8());
        // A name of its own for each bus: Qt hands back a connection of a name it still holds, whatever the
        // address asked.
        if (started_ && withBroker) {
            QDBusConnection bus = QDBusConnection::connectToBus(address_, connectionName_);
            started_ = bus.isConnected() && bus.registerService(kBroker) &&
                       bus.registerVirtualObject(QStringLiteral("/org/freedesktop/RealtimeKit1"), &broker);
        }
        if (!started_)
            ADD_FAILURE() << "the private bus did not start: " << daemon_.output().toStdString();
    }

    ~PrivateSystemBus()
    {
        QDBusConnection::disconnectFromBus(connectionName_);
        if (saved_.isNull())
            qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        else
            qputenv("DBUS_SYSTEM_BUS_ADDRESS", saved_);
    } // the daemon is ended with its ChildProcess

    bool started() const { return started_; }

    FakeBroker broker;

private:
    static inline int instances_ = 0;
    QString connectionName_;
    QTemporaryDir dir_;
    QString address_;
    testing_support::ChildProcess daemon_;
    QByteArray saved_;
    bool started_ = false;
};

// Keeps a resource limit for the test's life and puts it back after (the broker path lowers RLIMIT_RTTIME
// for the whole process; a hard limit goes back up only with CAP_SYS_RESOURCE).
class KeptLimit
{
public:
    explicit KeptLimit(int resource) : resource_(resource) { getrlimit(resource_, &saved_); }
    ~KeptLimit() { setrlimit(resource_, &saved_); }
    KeptLimit(const KeptLimit&) = delete;
    KeptLimit& operator=(const KeptLimit&) = delete;

private:
    int resource_;
    rlimit saved_{};
};

// Runs fn on a thread of its own while this thread delivers the broker's calls; its result, or nothing when
// it did not end within ms.
template <typename Fn> auto onOwnThread(Fn fn, int ms = 20000)
{
    std::packaged_task<decltype(fn())()> task(std::move(fn));
    auto result = task.get_future();
    std::thread worker(std::move(task));
    const bool ended =
        waitUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, ms);
    worker.join(); // a thread that did not end in time is a failure below; joining it still ends the test
    EXPECT_TRUE(ended) << "the call did not end within " << ms << " ms";
    return result.get();
}

// Takes CAP_SYS_NICE out of the calling thread's effective set (threads it starts inherit that), so the
// system refuses SCHED_FIFO beyond RLIMIT_RTPRIO as it does for a desktop user. False when it could not.
bool dropNiceCapability()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    data[CAP_TO_INDEX(CAP_SYS_NICE)].effective &= ~CAP_TO_MASK(CAP_SYS_NICE);
    return syscall(SYS_capset, &header, data) == 0;
}

#define REQUIRE_DBUS_DAEMON()                                                                                \
    if (!installed("dbus-daemon"))                                                                           \
    GTEST_SKIP() << "dbus-daemon is not installed: the real-time broker is not tested"

} // namespace

// Qt DBus passes each message and its events between the caller and its own bus thread inside QtCore and
// libdbus, which are not instrumented: under ThreadSanitizer every such hand-off reads as a race. The broker
// request is plain sequential code of ours; these tests run in the other builds.
#if defined(__SANITIZE_THREAD__)
#define SKIP_UNDER_THREAD_SANITIZER() GTEST_SKIP() << "Qt DBus hand-offs are invisible to ThreadSanitizer"
#else
#define SKIP_UNDER_THREAD_SANITIZER() static_cast<void>(0)
#endif

TEST(RealtimeBroker, AsksForTheCallingThreadWithinTheBrokersBounds)
{
    SKIP_UNDER_THREAD_SANITIZER();
    REQUIRE_DBUS_DAEMON();
    struct Case
    {
        int wanted;
        int maxPriority;
        uint asked;
    };
    for (const Case c : {Case{40, 20, 20}, Case{10, 20, 10}}) {
        SCOPED_TRACE(c.wanted);
        KeptLimit rtTime(RLIMIT_RTTIME);
        PrivateSystemBus bus;
        ASSERT_TRUE(bus.started());
        bus.broker.maxPriority = c.maxPriority;
        const auto [granted, tid] = onOwnThread([&] {
            return std::pair{askRealtimeKit(c.wanted, 2000), static_cast<qulonglong>(gettid())};
        });
        EXPECT_TRUE(granted);
        const auto request = bus.broker.request();
        ASSERT_TRUE(request);
        EXPECT_EQ(request->signature,
                  QStringLiteral("tu")); // the broker's own types: u64 thread, u32 priority
        EXPECT_EQ(request->thread, tid);
        EXPECT_EQ(request->priority, c.asked);
        EXPECT_NE(request->rtTimeMax, RLIM_INFINITY);
        EXPECT_LE(request->rtTimeMax, static_cast<rlim_t>(bus.broker.rtTimeUSecMax));
    }
}

// Every way the broker can fail to help ends the same: false, within the bound, and not a word.
TEST(RealtimeBroker, FallsBackQuietlyWithinTheBound)
{
    SKIP_UNDER_THREAD_SANITIZER();
    REQUIRE_DBUS_DAEMON();
    enum class Setup { NoBus, NoBroker, Refuses, Silent };
    constexpr int kTimeoutMs = 300;
    for (const Setup setup : {Setup::NoBus, Setup::NoBroker, Setup::Refuses, Setup::Silent}) {
        SCOPED_TRACE(static_cast<int>(setup));
        KeptLimit rtTime(RLIMIT_RTTIME);
        PrivateSystemBus bus(setup != Setup::NoBroker);
        ASSERT_TRUE(bus.started());
        bus.broker.answer = setup == Setup::Silent ? FakeBroker::Answer::Silent : FakeBroker::Answer::Refuse;
        QTemporaryDir empty;
        if (setup == Setup::NoBus)
            qputenv("DBUS_SYSTEM_BUS_ADDRESS",
                    ("unix:path=" + empty.filePath(QStringLiteral("none"))).toUtf8());
        static std::atomic<int> messages{0};
        messages = 0;
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString&) { messages.fetch_add(1); });
        QElapsedTimer clock;
        clock.start();
        const bool granted = onOwnThread([&] { return askRealtimeKit(40, kTimeoutMs); });
        const qint64 took = clock.elapsed();
        qInstallMessageHandler(previous);
        EXPECT_FALSE(granted);
        // Generous beside the bound (two busy cores, instrumented): what matters is that the bus's own 25 s
        // default is not waited out.
        EXPECT_LT(took, kTimeoutMs + 10000);
        EXPECT_EQ(messages.load(), 0);
    }
}

// The libpulse loop thread asks the broker itself when the system refuses SCHED_FIFO: the request names that
// thread. Where SCHED_FIFO is allowed the broker is not bothered.
TEST(RealtimeBroker, ThePulseLoopThreadIsRaisedThroughTheBrokerWhenSchedFifoIsRefused)
{
    SKIP_UNDER_THREAD_SANITIZER();
    REQUIRE_DBUS_DAEMON();
    if (!installed("pulseaudio"))
        GTEST_SKIP() << "pulseaudio is not installed: PulseAudio device not tested";
    ASSERT_TRUE(PulseDevice::serverRunning()) << "the private PulseAudio server is not running";
    class Silence final : public AudioCallback
    {
        void process(const float* const*, int, float* const* output, int numOut,
                     int numFrames) noexcept override
        {
            for (int c = 0; c < numOut; ++c)
                std::fill_n(output[c], numFrames, 0.0f);
        }
    } silence;
    KeptLimit rtTime(RLIMIT_RTTIME);
    KeptLimit rtPrio(RLIMIT_RTPRIO);
    rlimit noPriority{};
    getrlimit(RLIMIT_RTPRIO, &noPriority);
    noPriority.rlim_cur = 0; // a desktop user's limit
    ASSERT_EQ(setrlimit(RLIMIT_RTPRIO, &noPriority), 0);

    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused);
        PrivateSystemBus bus;
        ASSERT_TRUE(bus.started());
        const auto [opened, fifoAllowed, openerTid] = onOwnThread([&] {
            if (refused)
                dropNiceCapability();
            sched_param param{};
            param.sched_priority = 1;
            // Whether this thread (and so the loop it starts) may take SCHED_FIFO; it gives it back at once.
            const bool fifo = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
            param.sched_priority = 0;
            pthread_setschedparam(pthread_self(), SCHED_OTHER, &param);
            PulseDevice device;
            std::string error;
            const bool ok = device.open({48000.0, 256, 0, 2, {}, "headphones"}, &silence, error);
            EXPECT_TRUE(ok) << error;
            device.close();
            return std::tuple{ok, fifo, static_cast<qulonglong>(gettid())};
        });
        ASSERT_TRUE(opened);
        const auto request = bus.broker.request();
        if (fifoAllowed) {
            EXPECT_FALSE(request) << "SCHED_FIFO was allowed, yet the broker was asked";
            continue;
        }
        ASSERT_TRUE(request) << "the loop thread did not ask the broker";
        EXPECT_NE(request->thread, openerTid);
        EXPECT_EQ(request->threadName, QStringLiteral("threaded-ml")); // libpulse's loop thread
        EXPECT_EQ(request->priority, 20u);
    }
}
