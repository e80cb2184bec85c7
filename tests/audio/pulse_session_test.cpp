#include "platform/audio/pulse_device.h"
#include "platform/audio/pulse_session.h"
#include "server_test_support.h"
#include "tests/support/event_wait/event_wait.h"
#include "tests/support/main_thread_probe.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QThread>

#include <gtest/gtest.h>

#include <vector>

using namespace platform::audio;
using audio_test::pactl;
using audio_test::run;
using testing_support::spin;
using testing_support::waitUntil;

namespace {

struct Notices
{
    std::vector<RouteChangeReason> routes;
    std::vector<InterruptionType> interruptions;
    std::vector<bool> onMainThread;

    explicit Notices(AudioSession& session)
    {
        QObject::connect(&session, &AudioSession::routeChanged, [this](RouteChangeReason r) {
            routes.push_back(r);
            onMainThread.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
        });
        QObject::connect(&session, &AudioSession::interruption,
                         [this](InterruptionType t) { interruptions.push_back(t); });
    }
};

// The sink's volume as the test found it, put back when the test ends: the servers are shared with the
// device tests, which loop sound through the sink's monitor and expect it at full level.
class SinkVolumeKept
{
public:
    explicit SinkVolumeKept(QString sink) : sink_(std::move(sink))
    {
        QString out;
        run(QStringLiteral("pactl"), {QStringLiteral("get-sink-volume"), sink_}, &out);
        // "Volume: front-left: 65536 / 100% / 0.00 dB, ..." : the first raw value stands for all channels
        // (the tests' sinks are never unbalanced).
        const QStringList words = out.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const auto at = words.indexOf(QStringLiteral("front-left:"));
        if (at >= 0 && at + 1 < words.size())
            volume_ = words[at + 1];
    }
    ~SinkVolumeKept()
    {
        if (!volume_.isEmpty())
            pactl({QStringLiteral("set-sink-volume"), sink_, volume_});
    }
    bool found() const { return !volume_.isEmpty(); }

private:
    QString sink_;
    QString volume_;
};

class PulseSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!audio_test::installed("pulseaudio") || !audio_test::installed("pactl"))
            GTEST_SKIP() << "pulseaudio or pactl is not installed: the PulseAudio session is not tested";
        ASSERT_TRUE(PulseDevice::serverRunning()) << "the private PulseAudio server is not running";
        ASSERT_TRUE(pactl({QStringLiteral("set-default-sink"), QStringLiteral("speaker")}));
        ASSERT_TRUE(pactl({QStringLiteral("set-default-source"), QStringLiteral("microphone")}));
    }
};

} // namespace

TEST_F(PulseSessionTest, SwitchingTheDefaultSinkGivesOneMergedNotice)
{
    PulseSession session;
    ASSERT_TRUE(session.isConnected());
    ASSERT_EQ(session.currentRoute().outputs.size(), 1u);
    EXPECT_EQ(session.currentRoute().outputs[0].name, QStringLiteral("Speaker"));
    EXPECT_FALSE(headphonesConnected(session.currentRoute()));
    EXPECT_DOUBLE_EQ(session.outputSampleRate(), 48000.0);
    // The session's subscription takes hold and the notices of the set-up pass before the count starts; the
    // server tells neither when it is done.
    spin(200);
    Notices notices(session);

    ASSERT_TRUE(pactl({QStringLiteral("set-default-sink"), QStringLiteral("headphones")}));
    ASSERT_TRUE(waitUntil([&] { return !notices.routes.empty(); }, 10000));
    spin(400); // the point: one notice, where a burst merged badly would bring more within eight windows
    ASSERT_EQ(notices.routes.size(), 1u);
    EXPECT_EQ(notices.routes[0], RouteChangeReason::Override);
    EXPECT_TRUE(notices.onMainThread[0]);
    ASSERT_EQ(session.currentRoute().outputs.size(), 1u);
    EXPECT_EQ(session.currentRoute().outputs[0].name, QStringLiteral("Headphones"));
    EXPECT_EQ(session.currentRoute().outputs[0].uid, QStringLiteral("headphones"));
    EXPECT_TRUE(headphonesConnected(session.currentRoute())); // by its name
    EXPECT_FALSE(isBluetoothConnected(session.currentRoute()));

    // A change the route does not show (a volume) is no notice.
    const SinkVolumeKept keep(QStringLiteral("headphones"));
    ASSERT_TRUE(keep.found());
    ASSERT_TRUE(
        pactl({QStringLiteral("set-sink-volume"), QStringLiteral("headphones"), QStringLiteral("50%")}));
    spin(300); // the point: no notice, where one would come within one merge window
    EXPECT_EQ(notices.routes.size(), 1u);
}

TEST_F(PulseSessionTest, BluetoothSinkComesAndGoes)
{
    PulseSession session(nullptr, 300); // a long merge window: the sink's arrival and its use are one burst
    spin(200);                          // the notices of the set-up pass first (above)
    Notices notices(session);
    QString module;
    ASSERT_TRUE(
        run(QStringLiteral("pactl"),
            {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
             QStringLiteral("sink_name=bt"), QStringLiteral("rate=48000"), QStringLiteral("norewinds=1"),
             QStringLiteral("sink_properties='device.description=Speaker-Box device.bus=bluetooth'")},
            &module));
    module = module.trimmed();
    ASSERT_TRUE(pactl({QStringLiteral("set-default-sink"), QStringLiteral("bt")}));
    ASSERT_TRUE(waitUntil([&] { return !notices.routes.empty(); }, 10000));
    spin(500); // the point: the arrival and the switch make one notice, not a second one a window later
    ASSERT_EQ(notices.routes.size(), 1u);
    EXPECT_EQ(notices.routes[0], RouteChangeReason::NewDeviceAvailable);
    ASSERT_TRUE(isBluetoothConnected(session.currentRoute()));
    EXPECT_EQ(session.currentRoute().outputs[0].type, PortType::BluetoothA2DP);
    EXPECT_EQ(session.currentRoute().outputs[0].name, QStringLiteral("Speaker-Box"));
    EXPECT_TRUE(headphonesConnected(session.currentRoute())); // no word of the name matches; Bluetooth does

    const std::size_t before = notices.routes.size();
    ASSERT_TRUE(pactl({QStringLiteral("unload-module"), module}));
    ASSERT_TRUE(waitUntil([&] { return notices.routes.size() > before; }, 10000));
    EXPECT_EQ(notices.routes.back(), RouteChangeReason::OldDeviceUnavailable);
    EXPECT_FALSE(isBluetoothConnected(session.currentRoute()));
    ASSERT_EQ(session.currentRoute().outputs.size(), 1u); // the server fell back to another sink
}

TEST_F(PulseSessionTest, InputsAndThePreferredInput)
{
    PulseSession session;
    const std::vector<AudioPort> inputs = session.availableInputs();
    ASSERT_EQ(inputs.size(), 1u); // the microphone; monitors of sinks are no inputs
    EXPECT_EQ(inputs[0].uid, QStringLiteral("microphone"));
    EXPECT_EQ(inputs[0].name, QStringLiteral("Microphone"));
    EXPECT_EQ(session.currentRoute().inputs, inputs);
    EXPECT_DOUBLE_EQ(session.inputSampleRate(), 48000.0);
    EXPECT_FALSE(session.preferredInput().has_value());

    QString error;
    EXPECT_FALSE(session.setPreferredInput(QStringLiteral("headphones.monitor"), QString(), error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(
        session.setPreferredInput(QStringLiteral("microphone"), QStringLiteral("No such port"), error));
    ASSERT_TRUE(session.setPreferredInput(QStringLiteral("microphone"), QString(), error))
        << error.toStdString();
    ASSERT_TRUE(session.preferredInput().has_value());
    EXPECT_EQ(session.preferredInput()->uid, QStringLiteral("microphone"));
}

// A source that copies a sink's monitor (a remap of it) is no input either, not even as the server's default.
TEST_F(PulseSessionTest, ACopyOfAMonitorIsNoInput)
{
    audio_test::SinkHeardAsMicrophone heard(QStringLiteral("headphones"));
    ASSERT_TRUE(heard.ok());
    PulseSession session;
    const auto uids = [&] {
        QStringList listed;
        for (const AudioPort& port : session.availableInputs())
            listed << port.uid;
        return listed;
    };
    // (PipeWire shows the copy's capture stream a moment after the copy.)
    EXPECT_TRUE(waitUntil([&] { return uids() == QStringList{QStringLiteral("microphone")}; }, 5000))
        << uids().join(u' ').toStdString();
    EXPECT_TRUE(session.currentRoute().inputs.empty());
    QString error;
    EXPECT_FALSE(session.setPreferredInput(QStringLiteral("headphones_heard"), QString(), error));
}

TEST_F(PulseSessionTest, CategoryAndActivation)
{
    PulseSession session;
    QString error;
    EXPECT_TRUE(session.setCategory(SessionCategory::PlayAndRecord, SessionMode::VideoRecording, 45, error));
    EXPECT_EQ(session.mode(), SessionMode::VideoRecording);
    EXPECT_EQ(session.categoryOptions(), 45u);
    EXPECT_TRUE(session.setPreferredIOBufferDuration(32.0 / 48000.0, error));
    EXPECT_FALSE(session.setPreferredSampleRate(0.0, error));
    EXPECT_TRUE(session.setPreferredSampleRate(48000.0, error));
    EXPECT_TRUE(session.setActive(true, error));
    EXPECT_TRUE(session.isActive());
}

TEST(PulseSessionRestart, ServerGoingAwayAndBackIsARouteChange)
{
    if (!audio_test::installed("pulseaudio"))
        GTEST_SKIP() << "pulseaudio is not installed";
    audio_test::PrivateServer server(
        audio_test::PrivateServer::Kind::Pulse); // killing the shared daemon would disturb other tests
    ASSERT_TRUE(server.start());
    PulseSession session(nullptr, 50, 100);
    ASSERT_TRUE(session.isConnected());
    ASSERT_FALSE(session.currentRoute().outputs.empty());
    spin(200); // the notices of the connection pass first (above)
    Notices notices(session);

    ASSERT_TRUE(server.stop());
    ASSERT_TRUE(waitUntil([&] { return !notices.routes.empty(); }, 10000));
    EXPECT_EQ(notices.routes.back(), RouteChangeReason::OldDeviceUnavailable);
    EXPECT_FALSE(session.isConnected());
    EXPECT_TRUE(session.currentRoute().outputs.empty());
    EXPECT_TRUE(session.availableInputs().empty());
    EXPECT_FALSE(headphonesConnected(session.currentRoute()));
    QString error;
    EXPECT_FALSE(session.setActive(true, error));
    EXPECT_FALSE(session.setPreferredInput(QStringLiteral("microphone"), QString(), error));
    spin(400); // the point: reconnection attempts (every 100 ms) fail quietly
    const std::size_t whileDown = notices.routes.size();

    ASSERT_TRUE(server.start());
    ASSERT_TRUE(waitUntil([&] { return session.isConnected(); }, 5000));
    ASSERT_GT(notices.routes.size(), whileDown);
    EXPECT_EQ(notices.routes.back(), RouteChangeReason::NewDeviceAvailable);
    ASSERT_EQ(session.currentRoute().outputs.size(), 1u);
    EXPECT_EQ(session.currentRoute().outputs[0].name, QStringLiteral("Speaker"));
    EXPECT_TRUE(session.setActive(true, error));
}

// A route change the server tells just before it stops answering (SIGSTOP): the session's look at the new
// route waits for the server on a thread of its own, the main thread keeps answering, and the route is taken
// once the server goes on.
TEST(PulseSessionRestart, ALookAtTheRouteWhileTheServerStallsHoldsNoMainThread)
{
    if (!audio_test::installed("pulseaudio") || !audio_test::installed("pactl"))
        GTEST_SKIP() << "pulseaudio or pactl is not installed";
    audio_test::PrivateServer server(audio_test::PrivateServer::Kind::Pulse);
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(pactl({QStringLiteral("set-default-sink"), QStringLiteral("speaker")}));
    PulseSession session(nullptr, 50, 100);
    ASSERT_TRUE(session.isConnected());
    spin(200); // the notices of the connection pass first
    Notices notices(session);

    ASSERT_TRUE(pactl({QStringLiteral("set-default-sink"), QStringLiteral("headphones")}));
    ASSERT_TRUE(server.freeze(true));
    const auto thaw = qScopeGuard([&] { server.freeze(false); }); // a failed check leaves no server stopped
    testing_support::MainThreadProbe probe;
    spin(1500);
    EXPECT_LT(probe.longestGapMs(), testing_support::kLoadedAnsweringGapMs);
    ASSERT_TRUE(server.freeze(false));
    ASSERT_TRUE(waitUntil([&] { return headphonesConnected(session.currentRoute()); }, 20000));
    EXPECT_FALSE(notices.routes.empty());
}

// A session made while its server takes the connection and then stops answering (SIGSTOP), for a caller that
// must not wait (the window at start): the constructor returns at once, the main thread keeps answering, and
// the first look ends with the route once the server goes on. A session that goes while its first look still
// waits does not wait for the server either.
TEST(PulseSessionRestart, AFirstLookTakenLaterHoldsNoMainThreadWhileTheServerStalls)
{
    if (!audio_test::installed("pulseaudio") || !audio_test::installed("pactl"))
        GTEST_SKIP() << "pulseaudio or pactl is not installed";
    audio_test::PrivateServer server(audio_test::PrivateServer::Kind::Pulse);
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(pactl({QStringLiteral("set-default-sink"), QStringLiteral("headphones")}));
    ASSERT_TRUE(server.freeze(true));
    const auto thaw = qScopeGuard([&] { server.freeze(false); }); // a failed check leaves no server stopped

    testing_support::MainThreadProbe probe;
    {
        PulseSession going(nullptr, 50, 100, PulseSession::FirstLook::Later);
    }
    EXPECT_LT(probe.longestGapMs(), testing_support::kLoadedAnsweringGapMs) << "a session going at once";

    probe.reset();
    PulseSession session(nullptr, 50, 100, PulseSession::FirstLook::Later);
    int looked = 0;
    session.afterFirstLook([&] { ++looked; });
    spin(1000);
    EXPECT_EQ(looked, 0) << "the server has not answered yet";
    EXPECT_LT(probe.longestGapMs(), testing_support::kLoadedAnsweringGapMs);

    ASSERT_TRUE(server.freeze(false));
    ASSERT_TRUE(waitUntil([&] { return looked == 1; }, 20000));
    EXPECT_TRUE(session.isConnected());
    EXPECT_TRUE(headphonesConnected(session.currentRoute()));
    session.afterFirstLook([&] { ++looked; });
    EXPECT_EQ(looked, 2) << "once looked, at once";
}
