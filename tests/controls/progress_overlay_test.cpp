/*
 * Tests the progress overlay and its circular ring against a manual UI clock, so that fades and
 * ring animations move only when the test calls advance. The overlay starts hidden. Its first
 * update shows it and fades it in. Later updates only change labels and ring while no animation is
 * queued. After a hide, the next update fades in again. The ring test checks that geometry follows
 * resizes, that the target is set at once while the presented value animates, and which rendered
 * pixels the arc and track colour.
 */
#include "controls/ov_circular_progress_view.h"
#include "controls/ov_progress_overlay_view.h"
#include "platform/ui/ui_clock.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace OVBasePackage;
using platform::ui::alpha;

TEST(ProgressOverlay, FirstUpdateFadesInAndLaterOnesOnlyChangeContent)
{
    platform::ui::ManualUiClock clock;
    // Everything animated in this test reads time from the manual clock for the life of this
    // scope.
    platform::ui::ScopedUiClock scoped(clock);
    OVProgressOverlayView overlay;
    overlay.resize(390, 844);
    EXPECT_TRUE(overlay.isHidden());
    EXPECT_EQ(overlay.progressLabel()->text(), QStringLiteral("0%"));
    EXPECT_TRUE(overlay.closeButton()->isHidden());
    EXPECT_TRUE(overlay.closeButtonLine()->isHidden());
    EXPECT_EQ(overlay.closeButton()->text(), QStringLiteral("Close"));
    EXPECT_EQ(overlay.circularProgress()->progressColor(), QColor::fromRgb(0xEC, 0x5E, 0x32));
    // The track takes the progress colour's RGB at about 30% alpha; the tolerance allows 8-bit
    // rounding, since 0.3 × 255 = 76.5 is stored as 77, and 77/255 ≈ 0.302.
    EXPECT_NEAR(overlay.circularProgress()->trackColor().alphaF(), 0.3, 0.002);
    EXPECT_EQ(overlay.circularProgress()->trackColor().rgb(), QColor::fromRgb(0xEC, 0x5E, 0x32).rgb());

    overlay.update(QStringLiteral("Transcribing"), QStringLiteral("Uploading"), 0.25f);
    EXPECT_FALSE(overlay.isHidden());
    // 0.3 s is enough for the fade-in to reach full opacity.
    clock.advance(0.3);
    EXPECT_DOUBLE_EQ(alpha(&overlay), 1.0);
    EXPECT_EQ(overlay.progressLabel()->text(), QStringLiteral("25%"));
    EXPECT_DOUBLE_EQ(overlay.circularProgress()->progressLayer().strokeEnd, 0.25);

    // nullopt keeps the current title and subtitle, and 1.2 is shown as "120%", so the percentage
    // is not clamped at 100.
    overlay.update(std::nullopt, std::nullopt, 1.2f);
    EXPECT_EQ(clock.pending(), 0u); // no second fade
    EXPECT_EQ(overlay.titleLabel()->text(), QStringLiteral("Transcribing"));
    EXPECT_EQ(overlay.subtitleLabel()->text(), QStringLiteral("Uploading"));
    EXPECT_EQ(overlay.progressLabel()->text(), QStringLiteral("120%"));

    // hide(false) hides at once. The next update then restarts the fade from alpha 0, unlike the
    // earlier update on the visible overlay.
    overlay.hide(false);
    EXPECT_TRUE(overlay.isHidden());
    overlay.update(std::nullopt, std::nullopt, 0.5f);
    EXPECT_DOUBLE_EQ(alpha(&overlay), 0.0);
    clock.advance(0.3);
    EXPECT_DOUBLE_EQ(alpha(&overlay), 1.0);
    // The animated hide needs the same 0.3 s before the overlay reports hidden.
    overlay.hide(true);
    clock.advance(0.3);
    EXPECT_TRUE(overlay.isHidden());

    int closed = 0;
    overlay.closeHandler = [&]() { ++closed; };
    // The close button becomes visible only once both the flag is set and the overlay is shown,
    // and one click calls closeHandler exactly once.
    overlay.setShowCloseButton(true);
    overlay.show();
    EXPECT_FALSE(overlay.closeButton()->isHidden());
    QTest::mouseClick(overlay.closeButton(), Qt::LeftButton);
    EXPECT_EQ(closed, 1);
    overlay.setProgressColor(Qt::blue);
    EXPECT_EQ(overlay.circularProgress()->progressColor(), QColor(Qt::blue));
}

TEST(CircularProgress, RingFollowsTheSizeAndAnimatesToItsTarget)
{
    platform::ui::ManualUiClock clock;
    platform::ui::ScopedUiClock scoped(clock);
    OVCircularProgressView ring;
    EXPECT_DOUBLE_EQ(ring.tracklayer().strokeEnd, 1.0);
    EXPECT_DOUBLE_EQ(ring.progressLayer().strokeEnd, 0.0);
    EXPECT_DOUBLE_EQ(ring.progressLayer().lineWidth, 10.0);
    ring.resize(100, 100);
    // The radius is half the side less 1.5, so 100 gives 49.25 and 200 gives 99.25.
    EXPECT_DOUBLE_EQ(ring.ringRadius(), (100 - 1.5) / 2);
    ring.resize(200, 200); // resized after creation: the geometry follows
    EXPECT_DOUBLE_EQ(ring.ringRadius(), (200 - 1.5) / 2);
    EXPECT_EQ(ring.ringCentre(), QPointF(100, 100));

    // The model strokeEnd jumps to the target at once (0.800000011920929 is float 0.8 widened to
    // double). Only the presented value moves, reaching about 0.4 halfway through and 0.8 at the
    // end.
    ring.animateProgress(1.0, 0.8f);
    EXPECT_DOUBLE_EQ(ring.progressLayer().strokeEnd, 0.800000011920929);
    clock.advance(0.5);
    EXPECT_NEAR(ring.presentedStrokeEnd(), 0.4, 0.02);
    clock.advance(0.5);
    EXPECT_NEAR(ring.presentedStrokeEnd(), 0.8, 1e-6);

    // A quarter arc from 12 to 3 o'clock: pixels at 1:30 are orange, at 4:30 only the faint track.
    ring.setProgressColor(QColor(255, 0, 0));
    ring.setTrackColor(QColor(0, 0, 255, 77));
    ring.setProgress(0.25f);
    QImage image(ring.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    ring.render(&image);
    const double r = ring.ringRadius();
    // 0.7071 ≈ cos 45°. With r = 99.25 the offset is about 70.18, giving (170, 29) for 1:30 and
    // (170, 170) for 4:30.
    const QPoint at130(int(100 + r * 0.7071), int(100 - r * 0.7071));
    const QPoint at430(int(100 + r * 0.7071), int(100 + r * 0.7071));
    EXPECT_GT(qRed(image.pixel(at130)), 200);
    EXPECT_LT(qRed(image.pixel(at430)), 50);
    // Low red but nonzero alpha at 4:30 shows that only the translucent blue track is drawn there.
    EXPECT_GT(qAlpha(image.pixel(at430)), 0);
}
