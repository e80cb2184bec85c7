// The review prompt and the screens the app opens by storyboard name.
#include "engine/config.h"
#include "export/ov_transcription_view_controller.h"
#include "platform/core/info_list.h"
#include "platform/services/fake_services.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/ui_clock.h"
#include "screens/screen_launchers.h"
#include "screens/storyboard_ids.h"
#include "tests/support/temp_home.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace Aurivander;
using platform::ui::Screen;
using platform::ui::Storyboard;

namespace {

// Two rounds of event processing: the second delivers work that the handlers run in the first
// round posted in turn, so a deferred review request has been made before the test checks it.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// A shown phone-sized presenter, and an advertisement builder that counts each time it is asked
// and returns a new screen only while promotionDue is true (null otherwise), so a test can tell
// whether the promotion was asked for and whether anything appeared.
struct LaunchersTest : ::testing::Test
{
    LaunchersTest()
    {
        presenter.resize(390, 844);
        presenter.show();
        Storyboard::registerScreen(StoryboardIds::kAdvertisementStoryboard,
                                   StoryboardIds::kAdvertisementScreen, [this]() -> Screen* {
                                       ++promotionsAsked;
                                       return promotionDue ? new Screen : nullptr;
                                   });
    }
    // The storyboard registry is reached through static calls, so it is reset here to keep this
    // fixture's builders out of the next test; any screen still presented is dismissed first.
    ~LaunchersTest() override
    {
        if (presenter.presentedScreen())
            presenter.dismiss(false);
        Storyboard::reset();
    }

    testing_support::TempHome home;
    platform::ui::ManualUiClock clock;
    // Declared after clock because members are built in declaration order: the scope must take a
    // clock that already exists, and it is torn down before it.
    platform::ui::ScopedUiClock clockScope{clock};
    platform::services::FakeAppServices services;
    Screen presenter;
    // Counts builder calls, reset per case by the loop below.
    int promotionsAsked = 0;
    bool promotionDue = true;
};

} // namespace

// Ten days is 864000 s: a date stored exactly that long ago does not yet earn a review, and 864001
// s does. No stored date reviews, while a date in the future (-3600) or 60 s ago falls back to the
// promotion.
TEST_F(LaunchersTest, ReviewAtMostEveryTenDaysOtherwiseThePromotion)
{
    const QDateTime now = QDateTime::currentDateTime();
    const struct
    {
        std::optional<double> storedSecondsAgo; // none: nothing stored
        bool review;
    } cases[] = {
        {std::nullopt, true}, {864000.0, false}, // exactly ten days: not yet
        {864001.0, true},     {-3600.0, false},  // a date in the future
        {60.0, false},
    };
    for (const auto& c : cases) {
        // Seconds ago become a negative millisecond offset from now, e.g. 864000.0 gives now minus
        // 864000000 ms.
        Config::setLastRatingDate(
            c.storedSecondsAgo
                ? std::optional<QDateTime>(now.addMSecs(static_cast<qint64>(-*c.storedSecondsAgo * 1000.0)))
                : std::nullopt);
        // Read back after storing, so the no-review branch can check that the date was left
        // exactly as it was.
        const auto before = Config::lastRatingDate();
        services.storeReview.requests = 0;
        promotionsAsked = 0;
        ScreenLaunchers::askForReviewOrPromote(presenter, services.storeReview, now);
        // The request is deferred: nothing may reach the store review before the call returns.
        EXPECT_EQ(services.storeReview.requests, 0) << "never inside the caller's action";
        settle();
        // Settling runs the queued work, and the 0.25 s step passes the promotion's delay (between
        // 0.1 and 0.25 s, as the not-due test shows).
        clock.advance(0.25);
        if (c.review) {
            EXPECT_EQ(services.storeReview.requests, 1);
            EXPECT_EQ(Config::lastRatingDate(), now);
            EXPECT_EQ(promotionsAsked, 0);
        } else {
            EXPECT_EQ(services.storeReview.requests, 0);
            EXPECT_EQ(Config::lastRatingDate(), before);
            EXPECT_EQ(promotionsAsked, 1);
            EXPECT_NE(presenter.presentedScreen(), nullptr);
            // Dismissed so the next case presents into an empty presenter.
            presenter.dismiss(false);
        }
    }
}

// With the presenter hidden no review is requested, yet the date is still written, so the next ten
// days are counted from now.
TEST_F(LaunchersTest, NoShownWindowNoReviewButTheDateIsStored)
{
    const QDateTime now = QDateTime::currentDateTime();
    presenter.hide();
    ScreenLaunchers::askForReviewOrPromote(presenter, services.storeReview, now);
    settle();
    EXPECT_EQ(services.storeReview.requests, 0);
    EXPECT_EQ(Config::lastRatingDate(), now);
}

// A stored date of now rules out a review. The builder is not asked after 0.1 s, is asked once by
// 0.25 s, and returns null, so nothing is presented.
TEST_F(LaunchersTest, APromotionThatIsNotDueShowsNothing)
{
    Config::setLastRatingDate(QDateTime::currentDateTime());
    promotionDue = false;
    ScreenLaunchers::askForReviewOrPromote(presenter, services.storeReview);
    clock.advance(0.1);
    EXPECT_EQ(promotionsAsked, 0) << "0.2 s later";
    clock.advance(0.15);
    EXPECT_EQ(promotionsAsked, 1);
    EXPECT_EQ(presenter.presentedScreen(), nullptr);
}

// With no builder registered, openMenu presents nothing; once one is registered, the screen it
// built is presented with the presenter as its parent.
TEST_F(LaunchersTest, TheMenuOpensFromItsBuilder)
{
    ScreenLaunchers::openMenu(presenter);
    EXPECT_EQ(presenter.presentedScreen(), nullptr) << "nothing registered, nothing shown";
    Screen* made = nullptr;
    Storyboard::registerScreen(StoryboardIds::kMenuStoryboard, StoryboardIds::kMenuScreen,
                               [&made] { return made = new Screen; });
    ScreenLaunchers::openMenu(presenter);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(presenter.presentedScreen(), made);
    EXPECT_EQ(made->parentWidget(), &presenter);
}

// The key is read from the environment through the reloaded info list. The variable is unset and
// the list reloaded at the end so other tests do not see the key.
TEST_F(LaunchersTest, TheTranscriptionScreenGetsTheRecordingTheAppIdAndTheKey)
{
    qputenv("OVBACKEND_KEY", "key-from-the-environment");
    platform::InfoList::reloadMain();
    OVBasePackage::registerTranscriptionStoryboard(services.bundle());
    const QUrl recording = QUrl::fromLocalFile(home.file(QStringLiteral("2026-12-13.m4a")));
    ScreenLaunchers::openTranscription(presenter, recording);
    auto* screen = qobject_cast<OVBasePackage::OVTranscriptionViewController*>(presenter.presentedScreen());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->appId, QStringLiteral("aurivander"));
    EXPECT_EQ(screen->ovBackendKey, QStringLiteral("key-from-the-environment"));
    EXPECT_EQ(screen->transcriptionURL, std::optional<QUrl>(recording));
    EXPECT_EQ(screen->buttonColor, QColor(Qt::black));
    EXPECT_EQ(screen->buttonTextColor, QColor(Qt::white));
    qunsetenv("OVBACKEND_KEY");
    platform::InfoList::reloadMain();
}
