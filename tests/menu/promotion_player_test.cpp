#include "menu/menu_storyboards.h"
#include "menu/ov_player_view_controller.h"
#include "tests/support/event_wait/event_wait.h"
#include "tests/support/main_thread_probe.h"
#include "tests/support/temp_home.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMediaPlayer>

#include <gtest/gtest.h>

namespace {

// The first player of the process, made once the warm-up has readied the media framework on its worker (here
// from scratch: a fresh cache folder, so the backend builds its plugin registry), is made without a gap the
// window would show. Declared first: later tests use the framework on the main thread.
TEST(PromotionPlayerTest, AfterTheWarmUpTheFirstPlayerIsMadeAtOnce)
{
    testing_support::TempHome home;
    OVBasePackage::OVPlayer::warmUp();
    ASSERT_TRUE(testing_support::waitUntil([] { return OVBasePackage::OVPlayer::isWarm(); }, 60000));
    testing_support::MainThreadProbe probe;
    auto player = OVBasePackage::OVPlayer::make(OVBasePackage::promoVideoPath());
    testing_support::drainEvents();
    EXPECT_LT(probe.longestGapMs(), testing_support::kAnsweringGapMs);
    ASSERT_NE(player, nullptr);
}

// The promotion's video plays from the package's resources with the desktop's media player.
TEST(PromotionPlayerTest, TheRealPlayerPlaysTheBundledVideo)
{
    if (!QMediaPlayer().isAvailable())
        GTEST_SKIP() << "no media backend on this machine";
    auto player = OVBasePackage::OVPlayer::make(OVBasePackage::promoVideoPath());
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->videoWidget(), nullptr);
    player->play();
    QElapsedTimer waited;
    waited.start();
    while (!player->isPlaying() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(player->isPlaying());
    player->pause();
    EXPECT_FALSE(player->isPlaying());
}

} // namespace
