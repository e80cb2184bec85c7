/*
 * Checks the overlay helpers against a manual clock: fade timing, the box's place, progress text,
 * where the overlay is parented, and when completion overlays remove themselves. The fixture shows
 * a 390 × 844 screen and finds overlay parts by tag, so each check sees the views the helpers
 * really created. Time moves only through clock.advance, so each test reads alpha at exact
 * moments. The last test checks the failure and plain alerts.
 */
#include "controls/overlay_helpers.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/navigation_screen.h"
#include "platform/ui/ui_clock.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace OVBasePackage;
using platform::ui::alpha;

namespace {

class OverlayTest : public ::testing::Test
{
protected:
    // The screen is shown before any overlay is added, so geometry and visibility are those of a
    // visible widget.
    OverlayTest()
    {
        screen.resize(390, 844);
        screen.show();
    }
    // box and dim return nullptr when the tag is absent; text and shown dereference the lookup, so
    // they are called only while the view exists.
    QWidget* box() { return viewWithTag(&screen, kBoxTag); }
    QWidget* dim() { return viewWithTag(&screen, kDimViewTag); }
    QString text(int tag) { return qobject_cast<QLabel*>(viewWithTag(&screen, tag))->text(); }
    bool shown(int tag) { return !viewWithTag(&screen, tag)->isHidden(); }

    // The clock is declared before the scope and the screen, so it is still installed while the
    // screen is destroyed.
    platform::ui::ManualUiClock clock;
    platform::ui::ScopedUiClock scoped{clock};
    platform::ui::Screen screen;
};

} // namespace

TEST_F(OverlayTest, LoadingOverlayFadesInCentredAboveTheMiddleAndShowsProgressOnRequest)
{
    ov_showLoadingOverlay(screen, QStringLiteral("Converting"), false);
    ASSERT_NE(box(), nullptr);
    // The 220 × 140 box is centred horizontally and raised 30 px: (390 − 220) / 2 = 85 and (844 −
    // 140) / 2 − 30 = 322.
    EXPECT_EQ(box()->geometry(), QRect((390 - 220) / 2, (844 - 140) / 2 - 30, 220, 140));
    EXPECT_EQ(dim()->geometry(), screen.rect());
    // The box starts transparent and reaches full alpha after 0.3 s.
    EXPECT_DOUBLE_EQ(alpha(box()), 0.0);
    clock.advance(0.3);
    EXPECT_DOUBLE_EQ(alpha(box()), 1.0);
    EXPECT_DOUBLE_EQ(alpha(dim()), 1.0);
    EXPECT_EQ(text(kTextLabelTag), QStringLiteral("Converting"));
    EXPECT_FALSE(shown(kProgressLabelTag));
    EXPECT_FALSE(shown(kCheckmarkTag));
    EXPECT_TRUE(
        qobject_cast<platform::ui::ActivityIndicator*>(viewWithTag(&screen, kSpinnerTag))->isAnimating());

    // Progress is formatted, not clamped, and a hidden label stays hidden.
    const std::pair<double, const char*> cases[] = {{0.456, "(46%)"}, {1.0, "(100%)"}, {1.5, "(150%)"}};
    for (const auto& [progress, expected] : cases) {
        ov_updateLoadingOverlayProgress(screen, progress);
        EXPECT_EQ(text(kProgressLabelTag), QString::fromLatin1(expected));
    }
    // Updating progress does not reveal a label that was shown hidden.
    EXPECT_FALSE(shown(kProgressLabelTag));
    // Showing again over an existing overlay reuses its views, so the last percentage survives.
    ov_showLoadingOverlay(screen, QStringLiteral("Uploading"), true);
    EXPECT_TRUE(shown(kProgressLabelTag));
    EXPECT_EQ(text(kProgressLabelTag), QStringLiteral("(150%)")); // keeps its last percentage
    ov_updateLoadingOverlay(screen, QStringLiteral("Almost"));
    EXPECT_EQ(text(kTextLabelTag), QStringLiteral("Almost"));

    // With false, the views are gone at once, without any clock advance.
    ov_hideLoadingOverlay(screen, false);
    EXPECT_EQ(box(), nullptr);
    EXPECT_EQ(dim(), nullptr);
    ov_showLoadingOverlay(screen, QString(), true);
    EXPECT_EQ(text(kProgressLabelTag), QStringLiteral("(0%)")); // fresh views
    EXPECT_DOUBLE_EQ(alpha(box()), 0.0);
}

// Every call on a screen without an overlay does nothing, and advancing the clock shows no delayed
// work creating one later.
TEST_F(OverlayTest, OperationsWithoutAnOverlayDoNothing)
{
    ov_updateLoadingOverlay(screen, QStringLiteral("x"));
    ov_updateLoadingOverlayProgress(screen, 0.5);
    ov_hideLoadingOverlay(screen, true);
    clock.advance(1.0);
    EXPECT_EQ(box(), nullptr);
}

TEST_F(OverlayTest, OverlayOfAScreenInANavigationScreenGoesOnTheNavigationScreen)
{
    auto* inner = new platform::ui::Screen();
    platform::ui::NavigationScreen nav(inner);
    nav.resize(390, 844);
    // The overlay goes on the navigation screen, not on the inner screen it was asked for.
    ov_showLoadingOverlay(*inner, QStringLiteral("Wait"), false);
    EXPECT_EQ(viewWithTag(inner, kBoxTag), nullptr);
    ASSERT_NE(viewWithTag(&nav, kBoxTag), nullptr);
    // With true the removal is animated and finishes within 0.31 s.
    ov_hideLoadingOverlay(*inner, true);
    clock.advance(0.31);
    EXPECT_EQ(viewWithTag(&nav, kBoxTag), nullptr);
}

TEST_F(OverlayTest, CompletionOverlayIsShownAfterAFadeAndRemovesItselfAfterItsDelay)
{
    // The checkmark shows and the spinner hides at once, even before any time passes.
    ov_showCompletionOverlay(screen, QStringLiteral("Saved"), QStringLiteral("To Files"), 2.0);
    EXPECT_TRUE(shown(kCheckmarkTag));
    EXPECT_FALSE(shown(kSpinnerTag));
    EXPECT_EQ(text(kCompletionTextTag), QStringLiteral("Saved"));
    EXPECT_EQ(text(kCompletionSubTextTag), QStringLiteral("To Files"));
    EXPECT_EQ(viewWithTag(&screen, kCheckmarkTag)->size(), QSize(44, 44)); // the artwork's own size
    clock.advance(0.3);
    EXPECT_DOUBLE_EQ(alpha(box()), 1.0);
    // Timeline for a 2-second delay: the box fades in by 0.3 s, stays opaque until 2.0 s, is
    // partly faded at 2.15 s and is gone with its dim view at 2.31 s.
    clock.advance(1.7);
    EXPECT_DOUBLE_EQ(alpha(box()), 1.0); // the fade out starts at 2 s
    clock.advance(0.15);
    EXPECT_LT(alpha(box()), 1.0);
    clock.advance(0.16);
    EXPECT_EQ(box(), nullptr);
    EXPECT_EQ(dim(), nullptr);
}

TEST_F(OverlayTest, CompletionOverALoadingOverlayFadesTheBoxOutFirstAndItsDelayCountsFromThen)
{
    // Over an open loading overlay, the box fades out for 0.3 s before its content changes, while
    // the dim view stays opaque. The delay counts from the change: removal starts at 1.3 s and is
    // over by 1.61 s.
    ov_showLoadingOverlay(screen, QStringLiteral("Saving"), false);
    clock.advance(0.3);
    ov_showCompletionOverlay(screen, QStringLiteral("Done"), QString(), 1.0);
    clock.advance(0.29);
    EXPECT_TRUE(shown(kSpinnerTag)); // still the loading content, fading out
    EXPECT_DOUBLE_EQ(alpha(dim()), 1.0);
    clock.advance(0.02);
    EXPECT_TRUE(shown(kCheckmarkTag));
    EXPECT_FALSE(shown(kSpinnerTag));
    clock.advance(0.99); // 1.3 s after the call, 1.0 s after the content changed
    ASSERT_NE(box(), nullptr);
    EXPECT_DOUBLE_EQ(alpha(box()), 1.0);
    clock.advance(0.31);
    EXPECT_EQ(box(), nullptr);
}

TEST_F(OverlayTest, ACompletionsRemovalTakesAwayOnlyItsOwnOverlay)
{
    // Work that starts while a completion overlay is up keeps its loading overlay.
    ov_showCompletionOverlay(screen, QStringLiteral("Exported"), QString(), 1.0);
    // The loading overlay arrives at 0.5 s. At 2.5 s, well past the completion's 1.0 s removal
    // time, it is still up and opaque.
    clock.advance(0.5);
    ov_showLoadingOverlay(screen, QStringLiteral("Transcribing"), true);
    clock.advance(2.0);
    ASSERT_NE(box(), nullptr);
    EXPECT_TRUE(shown(kSpinnerTag));
    EXPECT_DOUBLE_EQ(alpha(box()), 1.0);
    ov_hideLoadingOverlay(screen, false);

    // A second completion overlay stays for its own delay, not the first one's.
    ov_showCompletionOverlay(screen, QStringLiteral("First"), QString(), 1.0);
    clock.advance(0.8);
    // First is called at 0 and would start leaving at 1.0 s. Second is called at 0.8 s, its
    // content arrives at 1.1 s, and it starts leaving at 2.1 s. It is still present at 2.05 s and
    // gone by 2.45 s.
    ov_showCompletionOverlay(screen, QStringLiteral("Second"), QString(), 1.0);
    clock.advance(0.7); // past the first one's removal time
    ASSERT_NE(box(), nullptr);
    EXPECT_EQ(text(kCompletionTextTag), QStringLiteral("Second"));
    clock.advance(0.55); // its content came 0.3 s after the call; its removal starts 1.0 s later
    ASSERT_NE(box(), nullptr);
    clock.advance(0.4);
    EXPECT_EQ(box(), nullptr);
}

TEST_F(OverlayTest, AlertsCloseWithTheirCloseButton)
{
    // A failure alert is titled "Failure" and has a single "Close" action; answering it closes it,
    // so only the next alert is open afterwards.
    showFailureAlert(screen, QStringLiteral("The file is gone."));
    auto alerts = platform::ui::AlertController::openAlerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.first()->title(), QStringLiteral("Failure"));
    EXPECT_EQ(alerts.first()->message(), QStringLiteral("The file is gone."));
    EXPECT_EQ(alerts.first()->actionTitles(), QStringList{QStringLiteral("Close")});
    EXPECT_TRUE(alerts.first()->answer(QStringLiteral("Close")));
    // With no message, the alert's message is empty.
    showAlert(screen, QStringLiteral("Title only"), std::nullopt);
    alerts = platform::ui::AlertController::openAlerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts.first()->message().isEmpty());
    alerts.first()->answer(QStringLiteral("Close"));
}
