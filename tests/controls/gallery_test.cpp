// Renders the base package's overlays, meters, sliders and small views, and the app's bordered views, into
// screenshots/gallery.png under the build folder for a person to look at.
#include "controls/box_level_meter.h"
#include "controls/monitor.h"
#include "controls/ov_progress_overlay_view.h"
#include "controls/overlay_helpers.h"
#include "controls/package_resources.h"
#include "controls/sliders.h"
#include "controls/small_views.h"
#include "platform/ui/screen.h"
#include "platform/ui/ui_clock.h"
#include "platform/ui/view.h"
#include "screens/bordered_views.h"
#include "tests/support/accessibility/accessibility_walk.h"
#include "tests/support/screenshot/screenshot.h"

#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace OVBasePackage;

namespace {

// Width of one column: the page holds two columns side by side with a 10 px gap, so it is 2 × 390
// + 10 = 790 px wide, and the right column starts at x = 400 or 410.
constexpr int kWidth = 390;

// Makes a light grey 11 px label owned by parent at (10, y), 16 px high and wide enough to span
// both columns less 10 px margins (760 px). Callers that place a caption in one column move or
// resize the returned label afterwards.
QLabel* caption(QWidget* parent, const QString& text, int y)
{
    auto* label = new QLabel(text, parent);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(200, 200, 200));
    label->setPalette(pal);
    QFont font = label->font();
    font.setPixelSize(11);
    label->setFont(font);
    label->setGeometry(10, y, 2 * kWidth - 20, 16);
    return label;
}

// A screen standing in for a real one under an overlay.
platform::ui::Screen* backdrop(QWidget* parent, const QRect& geometry, const QString& text)
{
    // The returned Screen is owned by parent and is what the overlay helpers are later shown on.
    // Its text sits in a word-wrapped 40 px band inset 16 px from each side.
    auto* screen = new platform::ui::Screen(parent);
    screen->setGeometry(geometry);
    screen->setBackgroundColor(QColor(236, 239, 244));
    auto* label = new QLabel(text, screen);
    label->setGeometry(16, 12, geometry.width() - 32, 40);
    label->setWordWrap(true);
    return screen;
}

} // namespace

TEST(Gallery, RendersEveryViewIntoAPng)
{
    // With the manual clock installed through ScopedUiClock, fades advance only when clock.advance
    // is called, so the screenshot is taken at a fixed point in every animation. The clock is
    // declared before the scope and the page, so it is destroyed after both.
    platform::ui::ManualUiClock clock;
    platform::ui::ScopedUiClock scoped(clock);
    platform::ui::View page;
    page.setBackgroundColor(QColor(28, 28, 30));
    // The page is 790 × 1180. y is the top of the current row, and each row below adds its caption
    // band, content height and gap to it.
    page.resize(kWidth * 2 + 10, 1180);
    int y = 8;

    // Overlays: loading with progress, and completion.
    caption(&page, QStringLiteral("Loading overlay (998–1002)"), y);
    // This caption is created at full width like the others and then given the right column's
    // place and width.
    caption(&page, QStringLiteral("Completion overlay (1003–1005)"), y)
        ->setGeometry(kWidth + 20, y, kWidth - 30, 16);
    // The first QLabel child is the left caption from the line above; narrowing it keeps it from
    // running under the right caption.
    page.findChildren<QLabel*>().first()->resize(kWidth - 30, 16);
    // Both backdrops start 18 px below the captions and are 260 px high, so the row takes 18 + 260
    // + 12 = 290, the amount y advances by below.
    auto* loading = backdrop(&page, QRect(0, y + 18, kWidth, 260), QStringLiteral("Recordings"));
    auto* done = backdrop(&page, QRect(kWidth + 10, y + 18, kWidth, 260), QStringLiteral("Player"));
    // Passing true shows the progress label; 0.456 then reads "(46%)", as the overlay tests check.
    ov_showLoadingOverlay(*loading, QStringLiteral("Converting recording"), true);
    ov_updateLoadingOverlayProgress(*loading, 0.456);
    // The 5-second delay is far beyond the 0.35 s the clock advances before the screenshot, so the
    // completion overlay is still fully up when the page is grabbed.
    ov_showCompletionOverlay(*done, QStringLiteral("Saved"), QStringLiteral("The file is in the Files app"),
                             5.0);
    y += 290;

    // Progress overlay over a screen.
    caption(&page, QStringLiteral("OVProgressOverlayView, 25 %, close button"), y);
    auto* underProgress = backdrop(&page, QRect(0, y + 18, kWidth, 330), QStringLiteral("Transcription"));
    // The overlay is a child of the backdrop and covers its whole rect; 0.25f is the 25 % named in
    // the caption.
    auto* progress = new OVProgressOverlayView(underProgress);
    progress->setGeometry(underProgress->rect());
    progress->setShowCloseButton(true);
    progress->update(QStringLiteral("Transcribing"), QStringLiteral("Uploading the recording"), 0.25f);

    // Meters and needle on the right.
    const int right = kWidth + 20;
    // move keeps the caption's 760 px width and only shifts it into the right column.
    caption(&page, QStringLiteral("HorizontalVolumeMeterView L 0.1 / R 0.3732"), y)->move(right, y);
    auto* horizontal = new HorizontalVolumeMeterView(&page);
    horizontal->setGeometry(right, y + 20, 360, 36);
    horizontal->setLeftVolume(0.1);
    horizontal->setRightVolume(0.3732);
    // These two captions sit under the vertical meter, which spans y + 84 to y + 234.
    caption(&page, QStringLiteral("Vertical"), y + 240)->move(right, y + 240);
    caption(&page, QStringLiteral("L .25 R .4"), y + 256)->move(right, y + 256);
    auto* vertical = new VerticalVolumeMeterView(&page);
    vertical->setGeometry(right, y + 84, 40, 150);
    vertical->setLeftVolume(0.25);
    vertical->setRightVolume(0.4);
    // The monitors stand 70 px right of the 40 px vertical meter, one above the other: y + 84 and
    // y + 192, each 100 high.
    caption(&page, QStringLiteral("Monitor at 0 dB and at −30 dB (165 × 100)"), y + 64)
        ->move(right + 70, y + 64);
    auto* monitor = new Monitor(&page);
    monitor->setGeometry(right + 70, y + 84, 165, 100);
    // Each Monitor is new, so its first reading is taken without smoothing and each needle shows
    // its own level at once.
    monitor->update(0.0);
    auto* monitorLow = new Monitor(&page);
    monitorLow->setGeometry(right + 70, y + 192, 165, 100);
    monitorLow->update(-30.0);
    // The row is 18 + 330 + 12 = 360 high, set by the progress overlay's backdrop.
    y += 360;

    // Sliders.
    caption(&page, QStringLiteral("ThumbTextSlider (gain 37.5 of 200)"), y);
    auto* thumbText = new ThumbTextSlider(&page);
    thumbText->setGeometry(20, y + 46, kWidth - 40, 31);
    // The thumb label's text is set by hand to match the value; the range 0…200 places 37.5 near
    // the left end.
    thumbText->setRange(0, 200);
    thumbText->setValue(37.5);
    thumbText->thumbTextLabel()->setText(QStringLiteral("37.5"));
    thumbText->setAccessibleName(QStringLiteral("Gain"));
    caption(&page, QStringLiteral("CenterOriginSlider −12…12 at 6, and at −6"), y + 86);
    // Both tracks get the same colour, so the fill reads the same whichever side of the centre the
    // value lies on.
    auto* centre = new CenterOriginSlider(&page);
    centre->setGeometry(20, y + 106, kWidth - 40, 31);
    centre->setRange(-12, 12);
    centre->setValue(6);
    centre->setAccessibleName(QStringLiteral("Treble"));
    centre->setMinimumTrackForegroundColor(QColor(0xEC, 0x5E, 0x32));
    centre->setMaximumTrackForegroundColor(QColor(0xEC, 0x5E, 0x32));
    // The second slider at −6 shows the fill on the other side of the origin from the one at 6.
    auto* centreLeft = new CenterOriginSlider(&page);
    centreLeft->setGeometry(20, y + 142, kWidth - 40, 31);
    centreLeft->setRange(-12, 12);
    centreLeft->setValue(-6);
    centreLeft->setAccessibleName(QStringLiteral("Bass"));
    centreLeft->setMinimumTrackForegroundColor(QColor(0x2E, 0x86, 0xDE));
    centreLeft->setMaximumTrackForegroundColor(QColor(0x2E, 0x86, 0xDE));
    caption(&page, QStringLiteral("CenterOriginThumbTextSlider at −3 dB"), y + 180);
    auto* centreText = new CenterOriginThumbTextSlider(&page);
    centreText->setGeometry(20, y + 224, kWidth - 40, 31);
    centreText->setRange(-12, 12);
    centreText->setValue(-3);
    centreText->setAccessibleName(QStringLiteral("Presence"));
    centreText->thumbTextLabel()->setText(QStringLiteral("−3 dB"));
    caption(&page, QStringLiteral("ExtendedUISlider"), y + 262);
    auto* extended = new ExtendedUISlider(&page);
    extended->setGeometry(20, y + 280, kWidth - 40, 31);
    // No range is set here, so 0.8 is placed within the slider's default range.
    extended->setValue(0.8);
    extended->setAccessibleName(QStringLiteral("Position"));

    // Small views on the right.
    caption(&page, QStringLiteral("CircleView, package CircleButton, BlinkImageView"), y)->move(right, y);
    auto* circle = new CircleView(&page);
    circle->setBackgroundColor(QColor(0xEC, 0x5E, 0x32));
    circle->setGeometry(right, y + 22, 50, 50);
    // This is the base package's CircleButton; the app's own CircleButton appears in the last row.
    // Its fill is set through its layer's background.
    auto* circleButton = new CircleButton(&page);
    circleButton->layer().background = QColor(60, 60, 64);
    circleButton->setImage(packageResourceBundle().image(QStringLiteral("OVCheckmarkWhite")));
    circleButton->setAccessibleName(QStringLiteral("Done"));
    circleButton->setGeometry(right + 64, y + 22, 50, 50);
    // The image is handed over at construction rather than set afterwards.
    auto* blinkView =
        new BlinkImageView(packageResourceBundle().image(QStringLiteral("OVCheckmarkWhite")), &page);
    blinkView->setContentMode(platform::ui::ContentMode::ScaleAspectFit);
    blinkView->setGeometry(right + 128, y + 22, 50, 50);
    caption(&page, QStringLiteral("CurveView (300 × 100)"), y + 80)->move(right, y + 80);
    auto* curve = new CurveView(&page);
    curve->setBackgroundColor(QColor(236, 239, 244));
    curve->setFillColor(QColor(0xC4, 0x2C, 0x17));
    curve->setGeometry(right, y + 98, 300, 100);
    caption(&page, QStringLiteral("UIImageViewAligned right, UIPaddedTextField, LCTextLayer"), y + 204)
        ->move(right, y + 204);
    auto* aligned =
        new UIImageViewAligned(packageResourceBundle().image(QStringLiteral("MonitorDial")), &page);
    aligned->setContentMode(platform::ui::ContentMode::ScaleAspectFit);
    aligned->setBackgroundColor(QColor(60, 60, 64));
    // The artwork is aspect-fitted into 180 × 60 and pushed against the right edge, leaving the
    // dark background visible on the left.
    aligned->setAlignment({UIImageViewAlignmentMask::right});
    aligned->setGeometry(right, y + 222, 180, 60);
    auto* field = new UIPaddedTextField(&page);
    field->setText(QStringLiteral("Morning walk"));
    field->setAccessibleName(QStringLiteral("Name"));
    field->setGeometry(right + 190, y + 222, 170, 30);
    auto* textLayer = new LCTextLayer(&page);
    textLayer->setString(QStringLiteral("00:42"));
    textLayer->setFontSize(20);
    textLayer->setGeometry(right + 190, y + 256, 170, 40);
    // The row is 330 high, set by the slider column, whose last slider ends at y + 311.
    y += 330;

    // The app's bordered and rounded views.
    caption(&page,
            QStringLiteral("App: BorderedView, RoundedView, RoundedButton, BorderedButton, CircleButton"), y);
    // The last row holds the app's own views from screens/bordered_views.h, all 44 px high except
    // the 70 × 70 circle button, which starts 10 px higher.
    auto* bordered = new Aurivander::BorderedView(&page);
    bordered->setGeometry(20, y + 24, 80, 44);
    auto* rounded = new Aurivander::RoundedView(&page);
    rounded->setBackgroundColor(QColor(0x2E, 0x86, 0xDE));
    rounded->setGeometry(116, y + 24, 110, 44);
    auto* roundedButton = new Aurivander::RoundedButton(QStringLiteral("Listen"), &page);
    roundedButton->layer().background = QColor(0xEC, 0x5E, 0x32);
    // The title colour is derived from the button's background, so the title stays readable
    // whatever fill is chosen above.
    roundedButton->setTitleColor(platform::ui::readableTitleColor(roundedButton->layer().background));
    roundedButton->setGeometry(242, y + 24, 120, 44);
    auto* borderedButton = new Aurivander::BorderedButton(QStringLiteral("Export"), &page);
    borderedButton->setGeometry(378, y + 24, 110, 44);
    auto* appCircle = new Aurivander::CircleButton(QStringLiteral("Start recording"), &page);
    appCircle->layer().background = QColor(0xC4, 0x2C, 0x17);
    appCircle->setGeometry(504, y + 14, 70, 70);

    page.show();
    // Overlays fade in over 0.3 s, so after 0.35 s every overlay is at full alpha, while the
    // 5-second completion delay has not yet run out.
    clock.advance(0.35); // fades done
    centre->update();

    // ASSERT stops the test if no image was written, so the later checks run only on a page that
    // was saved.
    ASSERT_TRUE(testing_support::saveScreenshot(page, QStringLiteral("gallery.png"), Qt::black));
    EXPECT_TRUE(testing_support::isAccessible(&page));
    // The loading overlay has no timer of its own and stays on its backdrop until it is hidden.
    EXPECT_FALSE(viewWithTag(loading, kBoxTag) == nullptr);
}
