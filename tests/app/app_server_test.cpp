// The program's start on a sound server of the test's own that stops answering (SIGSTOP) once it has told the
// app it is there, and its record permission asked through a stopped JACK server. One engine per process:
// this program composes the app once.
#include "app/application.h"
#include "app/session_record_permission.h"
#include "platform/audio/jack_device.h"
#include "screens/starting_screen.h"
#include "tests/audio/server_test_support.h"
#include "tests/support/event_wait/event_wait.h"
#include "tests/support/main_thread_probe.h"
#include "tests/support/temp_home.h"

#include <QCoreApplication>
#include <QScopeGuard>

#include <memory>
#include <optional>

#include <gtest/gtest.h>

using namespace Aurivander;
using testing_support::spin;
using testing_support::waitUntil;

// The server answers the look for one and then stalls, while the session takes its first look at the route:
// the window keeps answering, shows nothing the route may change and says what it waits for; once the server
// goes on, the app composes on it and its launch screen comes.
TEST(ProgramOnAServer, AServerThatStallsOnceFoundHoldsNoWindowAtStart)
{
    if (!audio_test::installed("pulseaudio"))
        GTEST_SKIP() << "pulseaudio is not installed";
    testing_support::TempHome home;
    qputenv("JACK_DEFAULT_SERVER", "aur-no-such-server");
    qputenv("JACK_NO_START_SERVER", "1");
    const auto unset = qScopeGuard([] {
        qunsetenv("JACK_DEFAULT_SERVER");
        qunsetenv("JACK_NO_START_SERVER");
    });
    audio_test::PrivateServer server(audio_test::PrivateServer::Kind::Pulse);
    ASSERT_TRUE(server.start());
    const auto thaw = qScopeGuard([&] { server.freeze(false); }); // a failed check leaves no server stopped

    Application app;
    std::unique_ptr<testing_support::MainThreadProbe> probe;
    bool frozen = false;
    app.serverAnswered = [&] {
        frozen = server.freeze(true);
        probe = std::make_unique<testing_support::MainThreadProbe>();
    };
    app.start();
    ASSERT_TRUE(waitUntil([&] { return probe != nullptr; }, 20000)) << "the server answers the look for one";
    ASSERT_TRUE(frozen);
    spin(1500);
    EXPECT_LT(probe->longestGapMs(), testing_support::kLoadedAnsweringGapMs);
    EXPECT_TRUE(app.window().isVisible());
    EXPECT_FALSE(app.isComposed());
    // Nothing is shown that the route may change; after a moment, what the start waits for.
    const auto* starting = qobject_cast<StartingScreen*>(app.window().rootScreen());
    ASSERT_NE(starting, nullptr);
    EXPECT_TRUE(starting->saysWhatItWaitsFor());
    EXPECT_EQ(starting->waitingFor(), QStringLiteral("Waiting for the audio server to answer…"));

    // (What follows is the composition's own work on the main thread, not a wait for the server.)
    ASSERT_TRUE(server.freeze(false));
    EXPECT_TRUE(waitUntil(
        [&] {
            return app.isComposed() && app.window().rootScreen() &&
                   !qobject_cast<StartingScreen*>(app.window().rootScreen());
        },
        20000));
}

// Asked through JACK while the JACK server is stopped (SIGSTOP), record permission holds no window: the
// server's ports are listed on a thread of their own, and the answer comes once the server goes on.
TEST(ProgramOnAServer, RecordPermissionThroughAStoppedJackServerHoldsNoWindow)
{
    if (!audio_test::installed("jackd"))
        GTEST_SKIP() << "jackd is not installed";
    // The server's name is made from this one: a name of this run's own, beside any other build's servers.
    qputenv("JACK_DEFAULT_SERVER",
            QByteArray("aur-app-") + QByteArray::number(QCoreApplication::applicationPid()));
    const auto unset = qScopeGuard([] { qunsetenv("JACK_DEFAULT_SERVER"); });
    audio_test::PrivateServer server(audio_test::PrivateServer::Kind::Jack);
    ASSERT_TRUE(server.start());
    platform::audio::JackDevice device;
    SessionRecordPermission permission(nullptr, &device);
    ASSERT_TRUE(server.freeze(true));
    const auto thaw = qScopeGuard([&] { server.freeze(false); }); // a failed check leaves no server stopped

    testing_support::MainThreadProbe probe;
    std::optional<bool> granted;
    permission.request([&](bool answer) { granted = answer; });
    spin(1000);
    EXPECT_LT(probe.longestGapMs(), testing_support::kLoadedAnsweringGapMs);
    EXPECT_FALSE(granted.has_value()) << "answered before the server did";
    ASSERT_TRUE(server.freeze(false));
    ASSERT_TRUE(waitUntil([&] { return granted.has_value(); }, 20000));
    EXPECT_TRUE(*granted) << "the dummy driver's capture ports";
    EXPECT_LT(probe.longestGapMs(), testing_support::kLoadedAnsweringGapMs);
}
