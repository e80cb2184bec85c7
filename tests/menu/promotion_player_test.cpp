#include "menu/menu_storyboards.h"
#include "menu/ov_player_view_controller.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMediaPlayer>

#include <gtest/gtest.h>

namespace {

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
