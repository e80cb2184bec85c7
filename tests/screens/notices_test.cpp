// Start-up's launch screen, the no-headphones, no-microphone and no-audio-server notices, and the level ring.
#include "engine/config.h"
#include "platform/core/main_queue.h"
#include "platform/ui/phone_window.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/ui_clock.h"
#include "screens/launch_view_controller.h"
#include "screens/monitor_view.h"
#include "screens/no_audio_server_view_controller.h"
#include "screens/no_headphones_view_controller.h"
#include "screens/no_mic_view_controller.h"
#include "screens/notice_card.h"
#include "screens/starting_screen.h"
#include "screens/storyboard_ids.h"
#include "tests/support/accessibility/accessibility_walk.h"
#include "tests/support/event_wait/event_wait.h"
#include "tests/support/focus_sweep/focus_sweep.h"
#include "tests/support/screenshot/screenshot.h"
#include "tests/support/temp_home.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace Aurivander;
using platform::ui::Screen;

namespace {

// Two passes, so that events posted while the first pass runs (such as a move queued on the main
// queue during an appearance) are handled before the test checks.
void drain()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Members are built in declaration order, so the clock scope is in place before the presenter is
// made and is removed only after the presenter is gone; animations move only when a test calls
// clock.advance().
struct NoticesTest : ::testing::Test
{
    NoticesTest()
    {
        presenter.resize(390, 844);
        presenter.show();
    }
    // This runs before the members are destroyed, so screens registered by one test (such as the
    // spy screen) do not reach the next.
    ~NoticesTest() override { platform::ui::Storyboard::reset(); }

    testing_support::TempHome home;
    platform::ui::ManualUiClock clock;
    platform::ui::ScopedUiClock clockScope{clock};
    Screen presenter;
};

} // namespace

// The corner radius follows half the side (120 gives 60, 260 gives 130), while the border width
// stays at 10 whatever the size.
TEST(MonitorView, StaysARingWhenItsSizeChanges)
{
    MonitorView ring;
    ring.resize(120, 120);
    ring.show();
    EXPECT_DOUBLE_EQ(ring.layer().cornerRadius, 60.0);
    ring.resize(260, 260);
    EXPECT_DOUBLE_EQ(ring.layer().cornerRadius, 130.0);
    EXPECT_DOUBLE_EQ(ring.layer().borderWidth, 10.0);
    EXPECT_EQ(ring.layer().borderColor, QColor(230, 0, 0));
    EXPECT_TRUE(ring.layer().masksToBounds);
    EXPECT_EQ(ring.backgroundColor().alpha(), 0);
}

// Each tap dismisses the notice, and the chosen block must wait for the dismissal to end: nothing
// is called 0.1 s after the tap, and the call is there at 0.4 s.
TEST_F(NoticesTest, NoHeadphonesRunsTheBlockSetByThenOnceTheDismissalHasEnded)
{
    auto* notice = new NoHeadphonesViewController(&presenter);
    QStringList calls;
    presenter.present(notice, true);
    clock.advance(0.35);
    EXPECT_TRUE(testing_support::isAccessible(&presenter));
    // Set after presentation, before the tap: these are the ones that run.
    notice->ignoreBlock = [&] { calls << QStringLiteral("ignore"); };
    notice->cancelBlock = [&] { calls << QStringLiteral("cancel"); };

    // The third entry clicks at (4, 4), outside the card, which counts as a cancel.
    const struct
    {
        std::function<void()> tap;
        const char* expected;
    } taps[] = {
        {[&] { notice->ignoreTaped(); }, "ignore"},
        {[&] { notice->cancelTapped(); }, "cancel"},
        {[&] { QTest::mouseClick(notice, Qt::LeftButton, {}, QPoint(4, 4)); }, "cancel"}, // the background
    };
    for (const auto& t : taps) {
        calls.clear();
        // On the first pass the notice is still presented from above; on later passes the previous
        // tap has dismissed it, so it is presented again and given 0.35 s to finish appearing.
        if (!presenter.presentedScreen()) {
            presenter.present(notice, true);
            clock.advance(0.35);
        }
        t.tap();
        clock.advance(0.1);
        EXPECT_TRUE(calls.isEmpty()) << "not before the dismissal has ended";
        clock.advance(0.3);
        EXPECT_EQ(calls, QStringList{QString::fromLatin1(t.expected)});
        EXPECT_EQ(presenter.presentedScreen(), nullptr);
    }
    // A tap on the card itself is no background tap.
    presenter.present(notice, true);
    clock.advance(0.35);
    calls.clear();
    // Clicking the card's centre hits the card rather than the background, so even after 0.4 s no
    // block runs and the notice stays.
    QTest::mouseClick(notice, Qt::LeftButton, {}, notice->card()->geometry().center());
    clock.advance(0.4);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(presenter.presentedScreen(), notice);
    const QList<platform::ui::Button*> buttons = notice->card()->buttons();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->accessibleName(), QStringLiteral("Cancel"));
    EXPECT_EQ(buttons[1]->accessibleName(), QStringLiteral("Listen Anyway"));
    ASSERT_TRUE(testing_support::saveScreenshot(presenter, QStringLiteral("no_headphones.png")));
}

TEST_F(NoticesTest, NoticesForAMissingMicrophoneAndAMissingAudioServer)
{
    // Presented without animation, yet the try-again block still waits for the clock: it has not
    // run right after the click and has run after 0.35 s.
    auto* noMic = new NoMicViewController(&presenter);
    bool retried = false;
    noMic->tryAgainBlock = [&] { retried = true; };
    presenter.present(noMic, false);
    ASSERT_TRUE(testing_support::saveScreenshot(presenter, QStringLiteral("no_microphone.png")));
    EXPECT_TRUE(testing_support::isAccessible(&presenter));
    QTest::mouseClick(noMic->card()->buttons().value(0), Qt::LeftButton);
    EXPECT_FALSE(retried);
    clock.advance(0.35);
    EXPECT_TRUE(retried);

    // Shown as its own window rather than presented, so its block runs on the click itself with no
    // clock advance.
    NoAudioServerViewController noServer;
    noServer.resize(390, 844);
    noServer.show();
    int tries = 0;
    noServer.tryAgainBlock = [&] { ++tries; };
    QTest::mouseClick(noServer.card()->buttons().value(0), Qt::LeftButton);
    EXPECT_EQ(tries, 1);
    EXPECT_TRUE(NoAudioServerViewController::consoleLine().startsWith(QStringLiteral("Aurivander: ")));
    EXPECT_FALSE(NoAudioServerViewController::consoleLine().contains(QLatin1Char('\n')));
    ASSERT_TRUE(testing_support::saveScreenshot(noServer, QStringLiteral("no_audio_server.png")));
    EXPECT_TRUE(testing_support::isAccessible(&noServer));
}

// The screen the window holds while the app starts: blank at first (a usual start is over before anything
// flashes), then a spinner and what the start waits for, read whole at the smallest window.
TEST_F(NoticesTest, TheStartingScreenSaysWhatItWaitsForOnlyWhenTheWaitLasts)
{
    // 331 by 586 is the smallest window size. Right after drain() nothing is said yet, and the
    // wait allows up to five times the quiet period in real milliseconds.
    StartingScreen starting;
    starting.resize(331, 586);
    starting.show();
    starting.setWaitingFor(QStringLiteral("Waiting for the audio server to answer…"));
    drain();
    EXPECT_FALSE(starting.saysWhatItWaitsFor());
    EXPECT_TRUE(testing_support::waitUntil([&] { return starting.saysWhatItWaitsFor(); },
                                           StartingScreen::kQuietMs * 5));
    ASSERT_TRUE(testing_support::saveScreenshot(starting, QStringLiteral("starting_waiting.png")));
    EXPECT_TRUE(testing_support::isAccessible(&starting));
}

// The notice shown without an audio server, at the smallest window and a large one: Tab walks a closed chain
// of what is seen.
TEST_F(NoticesTest, TheNoAudioServerNoticeTabsOnlyThroughWhatIsSeen)
{
    NoAudioServerViewController noServer;
    noServer.show();
    // The screen is made the active window so that Tab moves focus within it.
    QApplication::setActiveWindow(&noServer);
    for (const QSize size : {QSize(331, 586), QSize(1280, 1024)}) {
        noServer.resize(size);
        drain();
        EXPECT_TRUE(testing_support::everyStopSeen(&noServer)) << size.width() << "x" << size.height();
    }
}

// The factory counts each screen it makes, which shows that every appearance of the launch screen
// moves on exactly once.
TEST_F(NoticesTest, TheLaunchScreenMovesOnToTheMainStoryboardEveryTimeItAppears)
{
    int made = 0;
    platform::ui::Storyboard::registerScreen(
        StoryboardIds::kMainStoryboard, StoryboardIds::kSpyScreen,
        [&made] {
            ++made;
            return new Screen;
        },
        true);
    platform::ui::PhoneWindow window;
    window.show();
    auto* launch = new LaunchViewController(&window);
    window.setRootScreen(launch);
    // setRootScreen() returns with the launch screen still in place, because the move is queued
    // and happens only when drain() runs.
    EXPECT_EQ(window.rootScreen(), launch) << "it moves on from the main queue, not inside the appearance";
    ASSERT_TRUE(testing_support::saveScreenshot(window, QStringLiteral("launch.png")));
    drain();
    ASSERT_EQ(made, 1);
    EXPECT_NE(window.rootScreen(), launch);
    // The test owns the screens the factory made and deletes them at the end of the scope.
    std::unique_ptr<Screen> first(window.rootScreen());

    window.setRootScreen(launch);
    drain();
    EXPECT_EQ(made, 2);
    std::unique_ptr<Screen> second(window.rootScreen());
    // The root is cleared before the launch screen is deleted, so the window is not left holding a
    // deleted screen.
    window.setRootScreen(nullptr);
    delete launch;
}

TEST_F(NoticesTest, OnboardingClosedCountsAsShownAndAnErrorDoesNot)
{
    platform::ui::Storyboard::registerScreen(
        StoryboardIds::kMainStoryboard, StoryboardIds::kSpyScreen, [] { return new Screen; }, true);
    // The order matters because both cases share one home: false runs first, so that case sees no
    // earlier record of the intro having been shown.
    for (bool closed : {false, true}) {
        platform::ui::PhoneWindow window;
        window.show();
        auto launch = std::make_unique<LaunchViewController>();
        window.setRootScreen(launch.get());
        if (closed)
            launch->onboardingDidClose();
        else
            launch->onboardingDidFail(QStringLiteral("offline"));
        EXPECT_EQ(Config::didShowIntro(), closed);
        EXPECT_NE(window.rootScreen(), launch.get()) << "moved on at once";
        // Takes ownership of the screen the launch moved on to, and deletes it at the end of each
        // pass.
        std::unique_ptr<Screen> main(window.rootScreen());
        window.setRootScreen(nullptr);
        launch.reset(); // the move its appearance queued goes with it
        drain();
    }
}
