/*
 * Tests small views against a manual UI clock. BlinkImageView alternates between its own image and
 * a given one each second, and stopping leaves whichever image shows. The test also checks the
 * geometry of the circle views, the curve's path, the aligned image view, the padded text field
 * and the text layer. Finally it checks the alpha pulse that blink starts and stopBlink ends, with
 * nothing left pending.
 */
#include "controls/small_views.h"
#include "platform/ui/ui_clock.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace OVBasePackage;

namespace {
// Solid images in distinct colours compare unequal, so each check tells which image is shown.
QImage solid(int w, int h, QColor c)
{
    QImage i(w, h, QImage::Format_ARGB32);
    i.fill(c);
    return i;
}
} // namespace

TEST(BlinkImageView, AlternatesEverySecondAndStopsWhereItIs)
{
    platform::ui::ManualUiClock clock;
    platform::ui::ScopedUiClock scoped(clock);
    const QImage own = solid(4, 4, Qt::red);
    const QImage given = solid(4, 4, Qt::green);
    BlinkImageView view(own);
    view.startBlinking(given);
    EXPECT_TRUE(view.isBlinking());
    EXPECT_EQ(view.image(), own); // the first step is queued
    // Advancing by zero runs the queued first step, which shows the given image; after that the
    // images swap every 1 s.
    clock.advance(0.0);
    EXPECT_EQ(view.image(), given);
    clock.advance(1.0);
    EXPECT_EQ(view.image(), own);
    clock.advance(1.0);
    EXPECT_EQ(view.image(), given); // next round
    // Stop while the given image shows: it stays, and an immediate restart starts nothing.
    view.stopBlinking();
    // A restart right after stop queues nothing: even 5 s later the given image stays and the
    // clock has no pending work.
    view.startBlinking(solid(4, 4, Qt::blue));
    clock.advance(5.0);
    EXPECT_EQ(view.image(), given);
    EXPECT_FALSE(view.isBlinking());
    EXPECT_EQ(clock.pending(), 0u);
}

TEST(BlinkImageView, AnImageSetWhileBlinkingIsRememberedForTheNextRound)
{
    platform::ui::ManualUiClock clock;
    platform::ui::ScopedUiClock scoped(clock);
    BlinkImageView view(solid(4, 4, Qt::red));
    const QImage given = solid(4, 4, Qt::green);
    const QImage later = solid(4, 4, Qt::yellow);
    view.startBlinking(given);
    clock.advance(1.5); // red is back
    // At 1.5 s the own image is back, and setImage replaces it while blinking. The round at 2.0
    // shows the given image, and at 3.0 the new yellow one appears instead of red.
    view.setImage(later);
    clock.advance(0.5); // the next round starts and remembers yellow
    EXPECT_EQ(view.image(), given);
    clock.advance(1.0);
    EXPECT_EQ(view.image(), later);
}

TEST(SmallViews, GeometryOfCircleCurveAlignedPaddedAndTextLayer)
{
    CircleView circle;
    circle.resize(60, 60);
    circle.show();
    // The corner radius is half the side (60 → 30, 80 → 40), which makes both views round.
    EXPECT_DOUBLE_EQ(circle.layer().cornerRadius, 30.0);
    EXPECT_DOUBLE_EQ(circle.layer().borderWidth, 1.0);
    CircleButton button;
    button.resize(80, 80);
    button.show();
    EXPECT_DOUBLE_EQ(button.layer().cornerRadius, 40.0);

    CurveView curve;
    curve.setFillColor(Qt::blue);
    curve.resize(300, 100);
    curve.show();
    EXPECT_EQ(curve.shapeColor(), QColor(Qt::blue));
    // The filled shape lies below its top edge. That edge sits between y 78 and 90 at the middle
    // but between 58 and 61 near the left end, so it is lower in the middle.
    EXPECT_TRUE(curve.shapePath().contains(QPointF(150, 90)));
    EXPECT_FALSE(curve.shapePath().contains(QPointF(150, 78)));
    EXPECT_TRUE(curve.shapePath().contains(QPointF(2, 61)));
    EXPECT_FALSE(curve.shapePath().contains(QPointF(2, 58)));

    // Aspect-fit puts the 100×100 image into a 100×100 frame inside 200×100. Left puts it at x 0,
    // right at 100 and centre at (200 − 100)/2 = 50, and left together with right behaves as left.
    UIImageViewAligned aligned(solid(100, 100, Qt::red));
    aligned.setContentMode(platform::ui::ContentMode::ScaleAspectFit);
    aligned.resize(200, 100);
    aligned.show();
    const struct
    {
        int mask;
        QRect frame;
    } cases[] = {{UIImageViewAlignmentMask::left, {0, 0, 100, 100}},
                 {UIImageViewAlignmentMask::right, {100, 0, 100, 100}},
                 {UIImageViewAlignmentMask::center, {50, 0, 100, 100}},
                 {UIImageViewAlignmentMask::left | UIImageViewAlignmentMask::right, {0, 0, 100, 100}}};
    for (const auto& c : cases) {
        aligned.setAlignment({c.mask});
        EXPECT_EQ(aligned.realImageView()->geometry(), c.frame) << c.mask;
    }
    aligned.setAlignment({0});
    aligned.setAlignRight(true);
    EXPECT_TRUE(aligned.alignRight());
    // Clearing the mask and then setting align-right leaves a raw value of 2.
    EXPECT_EQ(aligned.alignment().rawValue, 2);
    // The outer content mode changes the content size, not the inner view's mode.
    aligned.setContentMode(platform::ui::ContentMode::ScaleToFill);
    // With ScaleToFill the content size becomes the full 200×100 view.
    EXPECT_EQ(aligned.realContentSize(), QSizeF(200, 100));
    EXPECT_EQ(aligned.realImageView()->contentMode(),
              platform::ui::ContentMode::ScaleToFill); // copied at creation

    // The text rect is inset 10 on both sides, so 200 wide gives x 10 and width 180, and the
    // height is kept.
    EXPECT_EQ(UIPaddedTextField::textRect(QRectF(0, 0, 200, 40)), QRectF(10, 0, 180, 40));
    LCTextLayer text;
    text.resize(100, 40);
    text.setFontSize(20);
    // For a layer 40 high with font size 20, the text is offset by 8.
    EXPECT_DOUBLE_EQ(text.textOffset(), 8.0);
}

TEST(SmallViews, BlinkPulsesUntilStopped)
{
    platform::ui::ManualUiClock clock;
    platform::ui::ScopedUiClock scoped(clock);
    QLabel label;
    // On the label the pulse falls from 1.0 to 0.4 over 1.2 s and returns to 1.0 after another 1.2
    // s.
    blink(&label);
    EXPECT_DOUBLE_EQ(platform::ui::alpha(&label), 1.0);
    clock.advance(1.2);
    EXPECT_NEAR(platform::ui::alpha(&label), 0.4, 1e-9);
    clock.advance(1.2);
    EXPECT_NEAR(platform::ui::alpha(&label), 1.0, 1e-9);
    QWidget view;
    // On a plain widget the pulse starts on the next turn. It still shows full alpha at 0.9 s and
    // is near 0.5 at 1.35 s.
    blink(&view);
    EXPECT_DOUBLE_EQ(platform::ui::alpha(&view), 1.0); // starts on the next turn
    clock.advance(0.9);
    EXPECT_NEAR(platform::ui::alpha(&view), 1.0, 1e-9);
    clock.advance(0.45);
    EXPECT_NEAR(platform::ui::alpha(&view), 0.5, 0.02);
    // After stopBlink on both views, no animation remains pending, even after 3 s.
    stopBlink(&label);
    stopBlink(&view);
    clock.advance(3.0);
    EXPECT_EQ(clock.pending(), 0u);
}
