#include "controls/sliders.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace OVBasePackage;
using platform::ui::Slider;

namespace {
class CountingGenerator : public platform::ui::ImpactFeedbackGenerator
{
public:
    void impactOccurred() override { ++ticks; }
    int ticks = 0;
};

// A slider whose thumb sits where a test puts it.
class PinnedThumbSlider : public ThumbTextSlider
{
public:
    using ThumbTextSlider::ThumbTextSlider;
    QRectF thumbRect(const QRectF&, const QRectF&, double) const override { return {100, 0, 31, 31}; }
};
} // namespace

TEST(ThumbTextSlider, LabelRidesAboveTheThumbAndKeepsItsColour)
{
    QWidget host;
    host.resize(400, 200);
    PinnedThumbSlider pinned(&host);
    pinned.setGeometry(20, 100, 300, 31);
    host.show();
    EXPECT_EQ(pinned.thumbTextLabelFrame(), QRectF(80, -25, 71, 31));
    // The label stands beside the slider so that nothing clips it.
    EXPECT_EQ(pinned.thumbTextLabel()->geometry(), QRect(100, 75, 71, 31));
    EXPECT_TRUE(pinned.thumbTextLabel()->isVisible());

    ThumbTextSlider slider(&host);
    slider.setGeometry(20, 150, 300, 31);
    slider.setRange(0.0, 200.0);
    slider.setValue(100.0);
    slider.show();
    const QRectF thumb = slider.currentThumbRect();
    EXPECT_EQ(slider.thumbTextLabelFrame(),
              QRectF(thumb.x() - 20, thumb.y() - 25, thumb.width() + 40, thumb.height()));
    slider.thumbTextLabel()->setText(QStringLiteral("100"));
    QPalette pal = slider.thumbTextLabel()->palette();
    pal.setColor(QPalette::WindowText, Qt::red);
    slider.thumbTextLabel()->setPalette(pal);
    slider.setValue(150.0);
    EXPECT_EQ(slider.thumbTextLabel()->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(slider.thumbTextLabel()->text(), QStringLiteral("100")); // the slider never writes the text

    CenterOriginThumbTextSlider centre(&host);
    centre.setGeometry(20, 50, 300, 31);
    centre.thumbTextLabel()->setPalette(pal);
    centre.setValue(0.7);
    EXPECT_EQ(centre.thumbTextLabel()->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(centre.thumbTextLabel()->font().pixelSize(), 10);
}

TEST(CenterOriginSlider, TrackImagesFollowTheSideOfTheMiddleAndTheMiddleTicks)
{
    CenterOriginSlider slider;
    slider.resize(240, 31);
    slider.show(); // a layout pass: the images take the slider's size
    slider.setRange(-12.0, 12.0);
    auto generator = std::make_shared<CountingGenerator>();
    slider.feedbackGenerator = generator;
    const struct
    {
        double value;
        bool minStretchable;
    } cases[] = {{0.0, false}, {6.0, true}, {-6.0, false}};
    for (const auto& c : cases) {
        slider.setValue(c.value);
        slider.applyTrackImages();
        EXPECT_EQ(
            slider.minimumTrackImage().image.cacheKey(),
            (c.minStretchable ? slider.minimumTrackStretchableImage().image : slider.minimumBackgroundImage())
                .cacheKey())
            << c.value;
        EXPECT_EQ(
            slider.maximumTrackImage().image.cacheKey(),
            (c.minStretchable ? slider.maximumBackgroundImage() : slider.maximumTrackStretchableImage().image)
                .cacheKey())
            << c.value;
    }
    // The stretchable images: caps around a one-point column of foreground.
    EXPECT_DOUBLE_EQ(slider.minimumTrackStretchableImage().capLeft, 121.0);
    EXPECT_DOUBLE_EQ(slider.minimumTrackStretchableImage().capRight, 1.0);
    EXPECT_DOUBLE_EQ(slider.maximumTrackStretchableImage().capRight, 121.0);

    // Rendering at 6: black from the middle to the thumb, grey left of the middle.
    slider.setValue(6.0);
    QImage shot(slider.size() * 2, QImage::Format_ARGB32);
    shot.setDevicePixelRatio(2);
    shot.fill(Qt::white);
    slider.render(&shot);
    const int y = 31;                             // middle row in pixels
    EXPECT_LT(qGray(shot.pixel(2 * 135, y)), 60); // between the middle and the thumb
    EXPECT_GT(qGray(shot.pixel(2 * 60, y)), 150); // left half stays background

    // Changing a maximum colour leaves the minimum side's images alone.
    const qint64 minKey = slider.minimumBackgroundImage().cacheKey();
    const qint64 maxKey = slider.maximumBackgroundImage().cacheKey();
    slider.setMaximumTrackForegroundColor(Qt::red);
    EXPECT_EQ(slider.minimumBackgroundImage().cacheKey(), minKey);
    EXPECT_NE(slider.maximumBackgroundImage().cacheKey(), maxKey);

    // Ticks only for user changes landing exactly on the middle: a page step from −3 lands on 0.
    slider.show();
    slider.setPageStep(Slider::kSteps / 8);
    slider.setValue(-3.0);
    EXPECT_EQ(generator->ticks, 0);
    QTest::keyClick(&slider, Qt::Key_PageUp);
    QCoreApplication::processEvents();
    EXPECT_EQ(slider.value(), 0.0);
    EXPECT_EQ(generator->ticks, 1);
    QTest::keyClick(&slider, Qt::Key_PageUp);
    QCoreApplication::processEvents();
    EXPECT_EQ(slider.value(), 3.0);
    EXPECT_EQ(generator->ticks, 1);
    slider.isCenterFeedbackEnabled = false;
    slider.setValue(-3.0);
    QTest::keyClick(&slider, Qt::Key_PageUp);
    QCoreApplication::processEvents();
    EXPECT_EQ(generator->ticks, 1);
}

TEST(ExtendedUISlider, StartsTrackingAnywhere)
{
    ExtendedUISlider slider;
    slider.resize(300, 31);
    slider.setValue(0.0);
    slider.show();
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(250, 15));
    QTest::mouseMove(&slider, QPoint(260, 15));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(260, 15));
    EXPECT_GT(slider.value(), 0.8);
}
