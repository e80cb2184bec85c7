/*
 * Drives the promotion screen through a menu fixture whose clock, URL opener, console and host
 * window the test controls. The player maker is swapped for one that logs each requested path and
 * each play or pause, so the tests can see when the video starts and stops. The tests cover four
 * behaviours: the screen staying away while the sibling app is installed, a single showing that
 * records itself and closes, and the store action with and without a browser. They also cover
 * input routing between a freshly presented promotion and the screen below it.
 */
#include "menu/menu_storyboards.h"
#include "menu/ov_oskira_advertisement_view_controller.h"
#include "menu/ov_player_view_controller.h"
#include "menu/promotion_rule.h"
#include "platform/core/user_defaults.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/view.h"
#include "tests/support/focus_sweep/focus_sweep.h"
#include "tests/support/menu/menu_fixture.h"
#include "tests/support/window_click/window_click.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace OVBasePackage;
using testing_support::MenuFixture;

// Records what the promotion asks of its player.
class RecordingPlayer : public OVPlayer
{
public:
    // Every play or pause is appended through this pointer, so the log must outlive the player.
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
        // Installed before each test body, so every player the screen makes logs here. The lambda
        // captures this, which is why the destructor must clear it.
        OVPlayer::installMaker([this](const QString& path) {
            playerPaths << path;
            return std::make_unique<RecordingPlayer>(&playerLog);
        });
    }
    // Clears the maker with an empty function, so a later test never calls a lambda holding a
    // destroyed fixture.
    ~PromotionScreenTest() override { OVPlayer::installMaker({}); }

    // qobject_cast gives null both when nothing is presented and when something of another type
    // is, so tests compare straight to nullptr.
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
    // An openable scheme is how the opener reports the sibling as installed. The screen asks about
    // the bare scheme URL once, as checked below.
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
    // 0.3 + 0.49 = 0.79 s after presenting, no play has been logged yet. Another 0.02 s brings the
    // clock to 0.81 s and play arrives, so the video starts between those two times on the fixture
    // clock.
    fixture.clock.advance(0.49);
    EXPECT_TRUE(playerLog.isEmpty());
    fixture.clock.advance(0.02);
    EXPECT_EQ(playerLog, QStringList{QStringLiteral("play")});
    EXPECT_FALSE(MenuFixture::screenshot(fixture.host.get(), QStringLiteral("promotion")).isEmpty());
    QApplication::setActiveWindow(fixture.host.get());
    // The host is made active first because keyboard focus moves only inside an active window.
    EXPECT_TRUE(testing_support::everyStopSeen(screen));

    // Due no more, whatever the date.
    fixture.console.clear();
    // The showing was stored when the screen was presented, so the rule now says no.
    EXPECT_FALSE(OVOskiraAdvertisementViewController::shouldPresent());
    EXPECT_EQ(fixture.console.printed(), QStringList{QStringLiteral("Oskira add: NO - already shown")});

    // A QPointer turns null once the screen is deleted; drain below runs the deferred deletion.
    QPointer<OVOskiraAdvertisementViewController> guard(screen);
    QTest::mouseClick(screen->closeButton, Qt::LeftButton);
    // Pause is logged by the click itself, before the 0.3 s dismissal ends.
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
    // After a refused link the screen stays presented even past the dismissal time.
    fixture.clock.advance(0.3);
    EXPECT_EQ(presented(), screen);
    MenuFixture::closeAlerts();

    fixture.opener.setOpenableSchemes({QStringLiteral("https")});
    screen->actionTapped();
    EXPECT_EQ(fixture.opener.opened(), QStringList{OVOskiraAdvertisementViewController::storePage()});
    fixture.clock.advance(0.3);
    EXPECT_EQ(presented(), nullptr);
}

// The promotion comes over a player a moment after a share. Until it is drawn, clicks reach the player the
// person sees; once drawn, it has the keyboard, Tab stays in it, and the player's controls take no key, focus
// or click; Escape closes it and the keyboard goes back to the player's button.
TEST_F(PromotionScreenTest, OnlyTheDrawnPromotionTakesInputAndThePlayerBelowNone)
{
    using testing_support::clickAt;
    using testing_support::windowCentre;
    // A white screen with Rename and Delete buttons plays the player the promotion covers. Each
    // click appends the button's name to presses.
    platform::ui::Screen player;
    player.setBackgroundColor(Qt::white);
    QStringList presses;
    QPushButton* rename = nullptr;
    QPushButton* remove = nullptr;
    for (auto [button, name, y] : {std::tuple{&rename, "Rename", 560}, std::tuple{&remove, "Delete", 640}}) {
        *button = new QPushButton(QString::fromLatin1(name), &player);
        (*button)->setAccessibleName(QString::fromLatin1(name));
        (*button)->setGeometry(40, y, 200, 44);
        QObject::connect(*button, &QPushButton::clicked,
                         [&presses, name] { presses << QString::fromLatin1(name); });
    }
    fixture.host->present(&player, false);
    QApplication::setActiveWindow(fixture.host.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(fixture.host.get()));
    QWidget& window = *fixture.host;
    // Centres are taken once and reused after the promotion covers the same spots.
    const QPoint renameAt = windowCentre(*rename);
    const QPoint deleteAt = windowCentre(*remove);

    clickAt(window, renameAt);
    // The host still presents the player, so the cast in presented() gives null; the promotion
    // hangs off the player instead.
    OVOskiraAdvertisementViewController::presentIfNeeded(player);
    OVOskiraAdvertisementViewController* screen = presented();
    ASSERT_EQ(screen, nullptr) << "presented by the player, over it";
    screen = qobject_cast<OVOskiraAdvertisementViewController*>(player.presentedScreen());
    ASSERT_NE(screen, nullptr);
    // At 0.1 s the cross-dissolve has not finished, so the promotion is not drawn yet and the
    // click still presses Rename.
    fixture.clock.advance(0.1);
    clickAt(window, renameAt); // not drawn yet: the player the person sees takes it
    EXPECT_EQ(presses, (QStringList{"Rename", "Rename"}));
    // 0.1 + 0.25 = 0.35 s puts the clock past the 0.3 s dissolve, so the promotion is now drawn
    // and should hold focus.
    fixture.clock.advance(0.25);

    const auto focus = [] { return QApplication::focusWidget(); };
    ASSERT_NE(focus(), nullptr);
    EXPECT_TRUE(screen->isAncestorOf(focus()));
    // Each Tab must keep focus inside the promotion. Focus reaching Rename or Delete fails the
    // check with that tab's number.
    for (int tab = 0; tab < 6; ++tab) {
        QTest::keyClick(focus(), Qt::Key_Tab);
        EXPECT_TRUE(screen->isAncestorOf(focus())) << "tab " << tab;
    }
    // Neither keys sent straight to the covered button nor a direct setFocus may move focus or add
    // a press.
    QTest::keyClick(remove, Qt::Key_Space); // a focus left behind on the player
    QTest::keyClick(remove, Qt::Key_Return);
    remove->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen->isAncestorOf(focus()));
    // clickAt returns the widget that got the click; at both button spots it belongs to the
    // promotion.
    EXPECT_TRUE(screen->isAncestorOf(clickAt(window, deleteAt)));
    EXPECT_TRUE(screen->isAncestorOf(clickAt(window, renameAt)));
    EXPECT_EQ(presses, (QStringList{"Rename", "Rename"}));

    QPointer<OVOskiraAdvertisementViewController> guard(screen);
    QTest::keyClick(focus(), Qt::Key_Escape);
    fixture.clock.advance(0.35);
    EXPECT_EQ(player.presentedScreen(), nullptr);
    EXPECT_EQ(playerLog.last(), QStringLiteral("pause"));
    MenuFixture::drain();
    EXPECT_TRUE(guard.isNull()) << "released as its Close button releases it";
    // Focus returns to Rename, the button clicked just before the promotion came.
    EXPECT_EQ(focus(), rename);
    clickAt(window, deleteAt);
    EXPECT_EQ(presses, (QStringList{"Rename", "Rename", "Delete"}));
    // Dismissed so the host is not left presenting the local player when it goes out of scope.
    fixture.host->dismiss(false);
}

// A 2:1 container in a 400×400 box gets a 400×200 rect, centred at y 100. Zero, negative, infinite
// and NaN ratios are refused and the ratio stays 2.0. A ratio of 36/64 gives width 400 × 0.5625 =
// 225 and x = (400 − 225) / 2 = 87.5, placed at 88.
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
