#include "menu/menu_storyboards.h"
#include "menu/ov_oskira_advertisement_view_controller.h"
#include "menu/ov_player_view_controller.h"
#include "menu/promotion_rule.h"
#include "platform/core/user_defaults.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/view.h"
#include "tests/support/menu/menu_fixture.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace OVBasePackage;
using testing_support::MenuFixture;

// Records what the promotion asks of its player.
class RecordingPlayer : public OVPlayer
{
public:
    explicit RecordingPlayer(QStringList* log) : log_(log) {}
    void play() override
    {
        playing_ = true;
        *log_ << QStringLiteral("play");
    }
    void pause() override
    {
        playing_ = false;
        *log_ << QStringLiteral("pause");
    }
    bool isPlaying() const override { return playing_; }
    QWidget* videoWidget() const override { return nullptr; }

private:
    QStringList* log_;
    bool playing_ = false;
};

class PromotionScreenTest : public ::testing::Test
{
protected:
    PromotionScreenTest()
    {
        OVPlayer::installMaker([this](const QString& path) {
            playerPaths << path;
            return std::make_unique<RecordingPlayer>(&playerLog);
        });
    }
    ~PromotionScreenTest() override { OVPlayer::installMaker({}); }

    OVOskiraAdvertisementViewController* presented() const
    {
        return qobject_cast<OVOskiraAdvertisementViewController*>(fixture.host->presentedScreen());
    }

    MenuFixture fixture;
    QStringList playerLog;
    QStringList playerPaths;
};

TEST_F(PromotionScreenTest, NeverShownWhileTheSiblingIsInstalled)
{
    fixture.opener.setOpenableSchemes({QStringLiteral("oskira")});
    OVOskiraAdvertisementViewController::presentIfNeeded(*fixture.host);
    EXPECT_EQ(presented(), nullptr);
    EXPECT_EQ(PromotionRule::shownCount(), 0);
    EXPECT_EQ(fixture.console.printed(),
              QStringList{QStringLiteral("Oskira add: NO - already has oskira  (shown 0 times)")});
    EXPECT_EQ(fixture.opener.asked(), QStringList{QStringLiteral("oskira://")});
}

TEST_F(PromotionScreenTest, ShownOncePlaysItsVideoAndCloses)
{
    OVOskiraAdvertisementViewController::presentIfNeeded(*fixture.host);
    OVOskiraAdvertisementViewController* screen = presented();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(fixture.console.printed(), QStringList{QStringLiteral("Oskira add: YES - not shown yet")});
    EXPECT_EQ(PromotionRule::shownCount(), 1);
    EXPECT_TRUE(
        platform::UserDefaults::standard().dateValue(QLatin1String(PromotionRule::kDateKey)).has_value());

    // The container takes the video's own proportions; the player reads the same file.
    EXPECT_NEAR(screen->embedContainerView->ratio(), 480.0 / 270.0, 1e-9);
    EXPECT_EQ(playerPaths, QStringList{promoVideoPath()});
    ASSERT_NE(screen->embeddedViewController, nullptr);
    EXPECT_EQ(screen->closeButton->layer().borderWidth, 1.0);

    fixture.clock.advance(0.3); // the cross-dissolve; the screen has appeared after it
    fixture.clock.advance(0.49);
    EXPECT_TRUE(playerLog.isEmpty());
    fixture.clock.advance(0.02);
    EXPECT_EQ(playerLog, QStringList{QStringLiteral("play")});
    EXPECT_FALSE(MenuFixture::screenshot(fixture.host.get(), QStringLiteral("promotion")).isEmpty());

    // Due no more, whatever the date.
    fixture.console.clear();
    EXPECT_FALSE(OVOskiraAdvertisementViewController::shouldPresent());
    EXPECT_EQ(fixture.console.printed(), QStringList{QStringLiteral("Oskira add: NO - already shown")});

    QPointer<OVOskiraAdvertisementViewController> guard(screen);
    QTest::mouseClick(screen->closeButton, Qt::LeftButton);
    EXPECT_EQ(playerLog.last(), QStringLiteral("pause"));
    fixture.clock.advance(0.3);
    EXPECT_EQ(presented(), nullptr);
    MenuFixture::drain();
    EXPECT_TRUE(guard.isNull());
}

TEST_F(PromotionScreenTest, TheActionOpensTheStorePageOrExplainsWhyNot)
{
    OVOskiraAdvertisementViewController::presentIfNeeded(*fixture.host);
    OVOskiraAdvertisementViewController* screen = presented();
    ASSERT_NE(screen, nullptr);

    screen->actionTapped(); // the browser cannot open https here
    auto* alert = MenuFixture::lastAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), QStringLiteral("Cannot Open Link"));
    EXPECT_EQ(alert->message(), QStringLiteral("On this device, it's not possible to open app store links."));
    EXPECT_EQ(alert->actionTitles(), QStringList{QStringLiteral("Close")});
    EXPECT_EQ(alert->actionStyle(QStringLiteral("Close")),
              platform::ui::AlertController::ActionStyle::Cancel);
    fixture.clock.advance(0.3);
    EXPECT_EQ(presented(), screen);
    MenuFixture::closeAlerts();

    fixture.opener.setOpenableSchemes({QStringLiteral("https")});
    screen->actionTapped();
    EXPECT_EQ(fixture.opener.opened(), QStringList{OVOskiraAdvertisementViewController::storePage()});
    fixture.clock.advance(0.3);
    EXPECT_EQ(presented(), nullptr);
}

TEST(AspectContainerTest, ARatioWithoutProportionIsRefused)
{
    AspectContainer container(2.0);
    container.resize(400, 400);
    EXPECT_EQ(container.contentRect(), QRect(0, 100, 400, 200));
    for (double bad :
         {0.0, -1.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE(container.setRatio(bad));
    EXPECT_EQ(container.ratio(), 2.0);
    EXPECT_TRUE(container.setRatio(36.0 / 64.0)); // a portrait video
    EXPECT_EQ(container.contentRect(), QRect(88, 0, 225, 400));
}

} // namespace
