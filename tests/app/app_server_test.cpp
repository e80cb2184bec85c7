// The program's start on a sound server of the test's own that stops answering (SIGSTOP) once it has told the
// app it is there. One engine per process: this program composes the app once.
#include "app/application.h"
#include "tests/audio/server_test_support.h"
#include "tests/support/event_wait/event_wait.h"
#include "tests/support/main_thread_probe.h"
#include "tests/support/temp_home.h"

#include <QScopeGuard>

#include <memory>

#include <gtest/gtest.h>

using namespace Aurivander;
using testing_support::spin;
using testing_support::waitUntil;

// The server answers the look for one and then stalls, while the session takes its first look at the route:
// the window keeps answering and shows nothing the route may change; once the server goes on, the app
// composes on it and its launch screen comes.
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
    EXPECT_EQ(app.window().rootScreen(), nullptr) << "nothing is shown that the route may change";

    ASSERT_TRUE(server.freeze(false));
    EXPECT_TRUE(waitUntil([&] { return app.isComposed() && app.window().rootScreen() != nullptr; }, 20000));
    EXPECT_LT(probe->longestGapMs(), testing_support::kLoadedAnsweringGapMs);
}
