// The equaliser editor and its band controls: activation and drawer, the drawer's texts, typed frequencies,
// zoom, the keyboard, and the controls' own behaviour.
#include "controls/ov_custom_effect_view.h"
#include "controls/ov_scroll_view_slider.h"
#include "controls/ov_slider_view.h"
#include "controls/ov_vertical_slider.h"
#include "platform/ui/ui_clock.h"
#include "platform/ui/view.h"
#include "tests/support/accessibility/accessibility_walk.h"
#include "tests/support/focus_sweep/focus_sweep.h"
#include "tests/support/console_capture.h"
#include "tests/support/screenshot/screenshot.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace OVBasePackage;

namespace {

// The editor with the six bands of the main screen pushed in, every handler recorded.
struct Editor
{
    // Builds the view at a fixed size, pushes in the bands and routes every handler into log as
    // one text line per call. It then shows the view so that layout, focus and key events apply.
    Editor()
    {
        view.resize(390, 470);
        // Each row is frequency, lower bound, upper bound, Q and gain, in the order
        // setSliderValues takes them after the index and enabled flag; band 0, for instance, sits
        // at 90 Hz within 20 to 1000 with Q 0.8 and gain 0.
        const float bands[6][5] = {{90, 20, 1000, 0.8f, 0},      {350, 20, 800, 0.8f, 0},
                                   {800, 400, 1500, 0.8f, 0},    {2000, 500, 5000, 0.8f, 0},
                                   {7000, 1000, 20000, 0.8f, 0}, {10000, 20, 20000, 0.8f, 0}};
        for (int i = 0; i < 6; ++i)
            view.setSliderValues(i, true, bands[i][0], bands[i][1], bands[i][2], bands[i][3], bands[i][4]);
        // Later tests compare log lines as exact strings, so the format matters: QString::arg
        // prints a float of 3.0 as "3", which is what "gain 3 2" expects.
        view.gainChangedHandler = [this](float g, int i) {
            log << QStringLiteral("gain %1 %2").arg(g).arg(i);
        };
        view.enabledChangedHandler = [this](bool e, int i) {
            log << QStringLiteral("enabled %1 %2").arg(e ? "true" : "false").arg(i);
        };
        view.frequencyChangedHandler = [this](float f, int i) {
            log << QStringLiteral("frequency %1 %2").arg(f).arg(i);
        };
        view.qChangedHandler = [this](float q, int i) { log << QStringLiteral("q %1 %2").arg(q).arg(i); };
        view.closeHandler = [this] { log << QStringLiteral("close"); };
        view.resetHandler = [this] { log << QStringLiteral("reset"); };
        // Records the value, both bounds and the band, so "input 800 400 1500 2" means band 2
        // asked with its 400 to 1500 range.
        view.requestFrequencyInputHandler = [this](float f, float lo, float hi, int i) {
            log << QStringLiteral("input %1 %2 %3 %4").arg(f).arg(lo).arg(hi).arg(i);
        };
        view.show();
    }
    // Indexes allSliders directly, so only 0 to 5 are valid here.
    OVSliderView* band(int i) const { return view.allSliders[i]; }
    // The clock is declared before the scoped installer and the view, so it is built first and
    // destroyed last; the view's animations and timers move only when a test calls clock.advance.
    platform::ui::ManualUiClock clock;
    platform::ui::ScopedUiClock scoped{clock};
    OVCustomEffectView view;
    QStringList log;
};

} // namespace

// Each case runs its steps on a fresh editor, then checks three things: which band is activated
// (-1 for none), that the drawer's bottom constraint is active exactly when none is, and the
// logged handler calls.
TEST(EqualiserEditor, ActivationAndDrawerFollowTheTapsTable)
{
    enum Step { TapBand, Background, Gain, OnOff, Reset };
    const struct
    {
        const char* what;
        std::vector<std::pair<Step, int>> steps;
        int activated;
        QStringList log;
    } cases[] = {
        {"tap opens", {{TapBand, 2}}, 2, {}},
        {"second tap closes", {{TapBand, 2}, {TapBand, 2}}, -1, {}},
        {"gain of the open band keeps it", {{TapBand, 2}, {Gain, 2}}, 2, {"gain 3 2"}},
        {"on/off of the open band keeps it", {{TapBand, 2}, {OnOff, 2}}, 2, {"enabled false 2"}},
        {"gain of another band closes", {{TapBand, 1}, {Gain, 4}}, -1, {"gain 3 4"}},
        {"on/off of another band closes", {{TapBand, 1}, {OnOff, 0}}, -1, {"enabled false 0"}},
        {"background closes first", {{TapBand, 4}, {Background, 0}}, -1, {}},
        {"background then close", {{TapBand, 4}, {Background, 0}, {Background, 0}}, -1, {"close"}},
        {"reset closes", {{TapBand, 3}, {Reset, 0}}, -1, {"reset"}},
    };
    // A new editor per case keeps one case's open band or log from reaching the next.
    for (const auto& c : cases) {
        Editor e;
        for (const auto& [step, i] : c.steps) {
            switch (step) {
            case TapBand:
                e.band(i)->buttonTappedWithSender();
                break;
            case Background:
                // With a band open, a background tap only closes it; only a second tap, with
                // nothing open, reaches closeHandler, as the "background then close" row shows.
                e.view.viewTapped();
                break;
            case Gain:
                // The value is set first and then the handler is called, as a drag would; the band
                // then reports gain 3 for its own index.
                e.band(i)->slider->setValue(3.0);
                e.band(i)->sliderChangedWithSender();
                break;
            case OnOff:
                e.band(i)->onOffTappedWithSender();
                break;
            case Reset:
                e.view.resetTappedWithSender();
                break;
            }
        }
        EXPECT_EQ(e.view.activatedSlider(), c.activated) << c.what;
        EXPECT_EQ(e.view.drawerBottomConstraintActive(), c.activated == -1) << c.what;
        EXPECT_EQ(e.log, c.log) << c.what;
        for (int i = 0; i < 6; ++i) {
            // With no band open every band stays on; with one open, only that one does, and the
            // rest are disabled and drawn at half alpha.
            const bool on = c.activated == -1 || i == c.activated;
            EXPECT_EQ(e.band(i)->isEnabled(), on) << c.what << " band " << i;
            EXPECT_DOUBLE_EQ(platform::ui::alpha(e.band(i)->button), on ? 1.0 : 0.5)
                << c.what << " band " << i;
            EXPECT_DOUBLE_EQ(platform::ui::alpha(e.band(i)->slider), on ? 1.0 : 0.5) << c.what;
        }
    }
}

TEST(EqualiserEditor, TheDrawerSlidesOnceAndOpeningAnOpenDrawerDoesNothing)
{
    Editor e;
    // A closed drawer is held at zero height rather than hidden.
    EXPECT_EQ(e.view.drawer->maximumHeight(), 0);
    // Closed, the drawer's Frequency, Q and "Type a frequency" are not drawn: a reader is not told of them.
    EXPECT_TRUE(testing_support::everyShownObjectSeen(&e.view));
    e.band(1)->buttonTappedWithSender();
    // Opening starts at least one pending animation on the manual clock; calling openDrawer again
    // must leave that count unchanged.
    const std::size_t running = e.clock.pending();
    EXPECT_GE(running, 1u);
    e.view.openDrawer(); // already open: no second animation
    EXPECT_EQ(e.clock.pending(), running);
    // Advancing just past the drawer's duration lets the slide finish, so the height checked next
    // is the final one.
    e.clock.advance(OVCustomEffectView::kDrawerSeconds + 0.05);
    EXPECT_GT(e.view.drawer->maximumHeight(), 60);
    QCoreApplication::processEvents(); // laid out as it is drawn
    EXPECT_TRUE(testing_support::everyShownObjectSeen(&e.view));
    // A background tap closes the open band, and the drawer slides back to zero.
    e.view.viewTapped();
    e.clock.advance(OVCustomEffectView::kDrawerSeconds + 0.05);
    EXPECT_EQ(e.view.drawer->maximumHeight(), 0);
    EXPECT_TRUE(testing_support::everyShownObjectSeen(&e.view));
}

TEST(EqualiserEditor, DrawerShowsTheBandAndItsQTexts)
{
    Editor e;
    e.band(0)->buttonTappedWithSender();
    // The drawer shows the frequency as a whole number with " Hz" and the Q as "0.80".
    EXPECT_EQ(e.view.frequencyLabel->text(), QStringLiteral("90 Hz"));
    EXPECT_EQ(e.view.qLabel->text(), QStringLiteral("0.80"));
    // The drawer's frequency slider takes the band's own bounds and value.
    EXPECT_EQ(e.view.frequencySlider->minimumValue(), 20.0);
    EXPECT_EQ(e.view.frequencySlider->maximumValue(), 1000.0);
    EXPECT_EQ(e.view.frequencySlider->value(), 90.0);

    // One Q change updates the drawer's label, the band's label and stored q, and logs once for
    // band 0.
    e.view.qSlider->setValue(1.5);
    e.view.qChangedWithSender(e.view.qSlider);
    EXPECT_EQ(e.view.qLabel->text(), QStringLiteral("1.5"));
    EXPECT_EQ(e.band(0)->qLabel->text(), QStringLiteral("Q=1.5"));
    EXPECT_EQ(e.band(0)->q, 1.5f);

    e.view.frequencySlider->setValue(440.0);
    e.view.frequencyChangedWithSender(e.view.frequencySlider);
    EXPECT_EQ(e.view.frequencyLabel->text(), QStringLiteral("440 Hz"));
    EXPECT_EQ(e.band(0)->button->text(), QStringLiteral("440"));
    // The log keeps the call order: Q first, then frequency.
    EXPECT_EQ(e.log, (QStringList{"q 1.5 0", "frequency 440 0"}));

    // With no band open the drawer only updates its own text.
    e.view.viewTapped();
    e.log.clear();
    e.view.qChangedWithSender(e.view.qSlider);
    e.view.frequencyChangedWithSender(e.view.frequencySlider);
    // Without an open band, a tap on the frequency label does not ask for typed input either.
    e.view.frequencyLabelTappedWithSender();
    EXPECT_TRUE(e.log.isEmpty());
}

TEST(EqualiserEditor, TypedFrequencyEndsOnTheDrawerRangeOnlyForTheOpenBand)
{
    Editor e;
    e.band(4)->buttonTappedWithSender(); // 1000 to 20000
    // 30000 is above band 4's upper bound of 20000, and the band is open, so the value ends at
    // 20000 on the band, its button and the drawer.
    e.view.setFrequency(4, 30000.0f);
    EXPECT_EQ(e.band(4)->frequency, 20000.0f);
    EXPECT_EQ(e.band(4)->button->text(), QStringLiteral("20000"));
    EXPECT_EQ(e.view.frequencyLabel->text(), QStringLiteral("20000 Hz"));
    EXPECT_EQ(e.log, QStringList{"frequency 20000 4"});

    e.view.viewTapped();
    e.log.clear();
    // Band 3 is not open, so 30000 is stored as typed and no handler is called.
    e.view.setFrequency(3, 30000.0f);
    EXPECT_EQ(e.band(3)->frequency, 30000.0f);
    EXPECT_EQ(e.band(3)->button->text(), QStringLiteral("30000"));
    EXPECT_TRUE(e.log.isEmpty());
    // Indexes outside 0 to 5 must be ignored; the test passes if these calls do nothing.
    e.view.setFrequency(6, 100.0f); // no such band
    e.view.setFrequency(-1, 100.0f);
}

TEST(EqualiserEditor, PushedValuesShowWithoutReportingAndAWrongIndexOnlyLogs)
{
    testing_support::ConsoleCapture console;
    Editor e;
    // Clears what the editor's construction printed, so only the two calls below are compared.
    console.clear();
    // The button shows 349.6 rounded to "350", while the gain label keeps one decimal.
    e.view.setSliderValues(1, true, 349.6f, 20, 800, 0.8f, -3.5f);
    EXPECT_EQ(e.band(1)->gainLevelLabel->text(), QStringLiteral("-3.5"));
    EXPECT_EQ(e.band(1)->button->text(), QStringLiteral("350"));
    EXPECT_EQ(e.band(1)->qLabel->text(), QStringLiteral("Q=0.8"));
    EXPECT_EQ(e.band(1)->slider->value(), -3.5);
    // Index 6 names no band, so this call only prints its line.
    e.view.setSliderValues(6, false, 1, 1, 1, 1, 1);
    // Each printed line gives the frequency and gain with one decimal, so 1 is printed as "1.0".
    EXPECT_EQ(console.printed(),
              (QStringList{"Setting slider values: 349.6, -3.5", "Setting slider values: 1.0, 1.0"}));
    // Pushed values call no handler and open no band.
    EXPECT_TRUE(e.log.isEmpty());
    EXPECT_EQ(e.view.activatedSlider(), -1);
}

TEST(EqualiserEditor, ZoomIsOfferedWhereTheZoomedEditorFitsAndFollowsTheOwner)
{
    {
        Editor e;
        EXPECT_TRUE(e.view.zoomButton->isHidden()) << "no room known yet";
        // The height the editor needs once zoomed: its preferred height, with the default band
        // height swapped for the zoomed one.
        const int zoomedHeight = e.view.preferredHeight() - OVCustomEffectView::kDefaultBandsHeight +
                                 OVCustomEffectView::kZoomedBandsHeight;
        // Tries one pixel short, exactly enough, the preferred height and ample room; the button
        // appears from zoomedHeight upwards.
        for (int room : {zoomedHeight - 1, zoomedHeight, e.view.preferredHeight(), zoomedHeight + 300}) {
            e.view.setAvailableHeight(room);
            EXPECT_EQ(e.view.zoomButton->isHidden(), room < zoomedHeight) << room;
            EXPECT_EQ(e.view.zoomLeadingConstraintActive(), room >= zoomedHeight) << room;
        }
        // Zoomed, the button stays (as "shrink") however little room is left, so that zoom can be left.
        e.view.setZoomed(true);
        e.view.setAvailableHeight(zoomedHeight - 100);
        EXPECT_FALSE(e.view.zoomButton->isHidden());
        // Once unzoomed with too little room, the button is hidden again.
        e.view.setZoomed(false);
        EXPECT_TRUE(e.view.zoomButton->isHidden());
    }

    Editor e;
    e.view.setAvailableHeight(2000);
    bool zoomed = false;
    // The owner's handler flips and returns the new state, and the button text follows that return
    // value.
    e.view.zoomHandler = [&] { return zoomed = !zoomed; };
    EXPECT_EQ(e.view.zoomButton->text(), QStringLiteral("zoom"));
    e.view.zoomTappedWithSender();
    EXPECT_EQ(e.view.zoomButton->text(), QStringLiteral("shrink"));
    EXPECT_TRUE(e.view.zoomedHeightConstraintActive());
    EXPECT_FALSE(e.view.defaultHeightConstraintActive());
    e.view.setZoomed(false); // shows the state without asking the owner
    // Still true, since setZoomed did not call the handler.
    EXPECT_TRUE(zoomed);
    EXPECT_EQ(e.view.zoomButton->text(), QStringLiteral("zoom"));
    EXPECT_TRUE(e.view.defaultHeightConstraintActive());

    // These three calls switch the buttons independently of zoom: reset alone, none, or all.
    e.view.showResetButtonOnly();
    EXPECT_TRUE(e.view.saveButton->isHidden());
    EXPECT_FALSE(e.view.resetButton->isHidden());
    e.view.hideAllButtons();
    EXPECT_TRUE(e.view.resetButton->isHidden());
    e.view.showAllButtons();
    EXPECT_FALSE(e.view.loadButton->isHidden());
}

// Given less height than it asks for, the editor gives up band height only down to where every gain thumb
// still travels kLeastGainTravel; its minimum says so, and an owner with less room scrolls it.
TEST(EqualiserEditor, TheGainSlidersKeepTheirTravelHoweverShortTheEditor)
{
    Editor e;
    e.view.show();
    // The minimum is below the preferred height, so the editor can shrink at all.
    EXPECT_LT(e.view.minimumSizeHint().height(), e.view.preferredHeight());
    // The 200 case gives less than the minimum; the bands still must not lose travel.
    for (int height : {e.view.preferredHeight(), e.view.minimumSizeHint().height(), 200}) {
        e.view.resize(390, height);
        // Lets the layout apply the resize before the slider heights are read.
        QCoreApplication::processEvents();
        for (OVSliderView* band : e.view.allSliders)
            EXPECT_GE(band->slider->height() - platform::ui::Slider::kThumbSize,
                      OVCustomEffectView::kLeastGainTravel)
                << height;
    }
}

TEST(EqualiserEditor, UsableFromTheKeyboardWithEveryControlNamed)
{
    Editor e;
    // Key clicks and focus reach the widgets only in the active window.
    QApplication::setActiveWindow(&e.view);
    // Open band 2 with Space on its frequency button, raise its gain with Up, ask for a typed frequency.
    e.band(2)->button->setFocus();
    QTest::keyClick(e.band(2)->button, Qt::Key_Space);
    EXPECT_EQ(e.view.activatedSlider(), 2);
    e.band(2)->slider->setFocus();
    // One Up step raises the gain from 0 by 0.5.
    QTest::keyClick(e.band(2)->slider, Qt::Key_Up);
    QCoreApplication::processEvents();
    EXPECT_EQ(e.log, QStringList{"gain 0.5 2"});
    EXPECT_EQ(e.band(2)->gainLevelLabel->text(), QStringLiteral("0.5"));
    e.view.qSlider->setFocus();
    // One Right step raises Q from 0.8 to 0.9.
    QTest::keyClick(e.view.qSlider, Qt::Key_Right);
    QCoreApplication::processEvents();
    EXPECT_EQ(e.log.size(), 2);
    EXPECT_EQ(e.log.last(), QStringLiteral("q 0.9 2")) << "one tenth, the step the Q label shows";
    // Space on the frequency label asks for typed input with band 2's value and range.
    QTest::keyClick(e.view.frequencyLabel, Qt::Key_Space);
    EXPECT_EQ(e.log.last(), QStringLiteral("input 800 400 1500 2"));
    // Escape closes the open band.
    QTest::keyClick(&e.view, Qt::Key_Escape);
    EXPECT_EQ(e.view.activatedSlider(), -1);
    // Switching a band off with the keyboard.
    QTest::keyClick(e.band(5)->onOffImage, Qt::Key_Space);
    EXPECT_EQ(e.log.last(), QStringLiteral("enabled false 5"));

    // Every visible widget reachable by Tab must carry an accessible name; the class name
    // identifies any that does not.
    for (QWidget* w : e.view.findChildren<QWidget*>()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(&e.view)) {
            EXPECT_FALSE(w->accessibleName().isEmpty()) << w->metaObject()->className();
        }
    }
    EXPECT_EQ(e.band(0)->button->accessibleName(), QStringLiteral("Band 1 frequency"));
    EXPECT_TRUE(testing_support::isAccessible(&e.view));
}

TEST(EqualiserBand, ADoubleClickIsOnlyADoubleTapAndASingleClickWaitsForIt)
{
    Editor e;
    OVSliderView* band = e.band(1);
    // Qt's own event order for a double click: press, release (a click), double-click, release (a click).
    QTest::mouseClick(band->button, Qt::LeftButton);
    // The double-click event is built and sent directly so that the sequence matches Qt's own
    // order.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), band->button->mapToGlobal(QPointF(5, 5)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(band->button, &dbl);
    QTest::mouseRelease(band->button, Qt::LeftButton);
    // One second is well past the interval, yet the held single tap never fires; only the double
    // tap asks for input with band 1's 350 within 20 to 800.
    e.clock.advance(1.0);
    EXPECT_EQ(e.log, QStringList{"input 350 20 800 1"});
    EXPECT_EQ(e.view.activatedSlider(), -1);

    // A single click counts once the double-click interval has passed.
    QTest::mouseClick(band->button, Qt::LeftButton);
    EXPECT_EQ(e.view.activatedSlider(), -1);
    // The interval is converted from milliseconds to seconds plus a margin: an interval of 400 ms
    // advances by 0.41.
    e.clock.advance(QApplication::doubleClickInterval() / 1000.0 + 0.01);
    EXPECT_EQ(e.view.activatedSlider(), 1);
}

TEST(EqualiserBand, OnOffTwiceComesBackAndRepeatSwallowsTheNextTap)
{
    Editor e;
    OVSliderView* band = e.band(3);
    QStringList seen;
    band->enabledChanged = [&](bool on) { seen << (on ? QStringLiteral("on") : QStringLiteral("off")); };
    band->buttonTapped = [&] { seen << QStringLiteral("tap"); };
    band->buttonDoubleTapped = [&] { seen << QStringLiteral("double"); };
    // Two toggles report off and then on, leaving the band enabled.
    band->onOffTappedWithSender();
    band->onOffTappedWithSender();
    EXPECT_TRUE(band->isBandEnabled);
    // A repeat tap reports a double tap and swallows the next tap, so the two taps after it give
    // one "tap".
    band->repeatTappedWithSender();
    band->buttonTappedWithSender();
    band->buttonTappedWithSender();
    EXPECT_EQ(seen, (QStringList{"off", "on", "double", "tap"}));
}

TEST(EqualiserBand, UprightSliderRunsAlongItsHeightEitherWay)
{
    QWidget host;
    OVVerticalSlider slider(&host);
    slider.setGeometry(0, 0, 40, 200);
    host.show();
    // The inner slider is horizontal and turned, so its width equals the control's height of 200.
    EXPECT_EQ(slider.slider->width(), 200);
    // The top of the control is the maximum end unless ascending.
    EXPECT_DOUBLE_EQ(slider.toInner(QPointF(20, 0)).x(), 200.0);
    EXPECT_DOUBLE_EQ(slider.toInner(QPointF(20, 200)).x(), 0.0);
    slider.setAscending(true);
    EXPECT_DOUBLE_EQ(slider.toInner(QPointF(20, 0)).x(), 0.0);
    // Descending again, so the drags below run in the default direction.
    slider.setAscending(false);

    // A drag from the thumb upwards raises the value.
    slider.setRange(-20, 20);
    slider.setValue(0);
    // The press at y 100 is mid-height, where value 0 sits in -20 to 20. Moving 60 of 200 pixels
    // up would give about 12 across a range of 40, and the check allows margin below that.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(20, 100));
    QTest::mouseMove(&slider, QPoint(20, 40));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(20, 40));
    EXPECT_GT(slider.value(), 8.0);
    // A drag down 150 pixels from there passes 0 and comes near the bottom of the range.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(20, 40));
    QTest::mouseMove(&slider, QPoint(20, 190));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(20, 190));
    EXPECT_LT(slider.value(), -15.0);
}

TEST(EqualiserBand, DrawerSliderTakesOnlyItsThumbAndPassesOtherPressesOn)
{
    // The view behind the slider counts the presses that reach it.
    struct Behind : QWidget
    {
        // Counts the presses the slider passes on.
        int presses = 0;
        void mousePressEvent(QMouseEvent* event) override
        {
            ++presses;
            event->accept();
        }
    } behind;
    behind.resize(300, 60);
    OVScrollViewSlider slider(&behind);
    slider.setGeometry(0, 10, 300, 31);
    slider.setRange(0, 100);
    slider.setValue(10);
    behind.show();
    // x 250 is far from the thumb at value 10, so the value stays put and the press reaches the
    // view behind.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(250, 15));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(250, 15));
    EXPECT_EQ(slider.value(), 10.0);
    EXPECT_EQ(behind.presses, 1);
    // A press on the thumb's centre starts a drag; 100 pixels to the right moves the value past 30
    // and is not passed on.
    const QPoint thumb = slider.currentThumbRect().center().toPoint();
    QTest::mousePress(&slider, Qt::LeftButton, {}, thumb);
    QTest::mouseMove(&slider, thumb + QPoint(100, 0));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, thumb + QPoint(100, 0));
    EXPECT_GT(slider.value(), 30.0);
    EXPECT_EQ(behind.presses, 1);
}

TEST(EqualiserEditor, Screenshots)
{
    Editor e;
    e.view.titleLabel->setText(QStringLiteral("Equalizer"));
    // Varied gains and a switched-off band give the screenshot more than flat sliders.
    e.view.setSliderValues(0, true, 90, 20, 1000, 0.8f, 4.5f);
    e.view.setSliderValues(2, false, 800, 400, 1500, 1.2f, -6.0f);
    e.view.setSliderValues(3, true, 2000, 500, 5000, 0.8f, 9.0f);
    EXPECT_TRUE(testing_support::saveScreenshot(e.view, QStringLiteral("equaliser_editor.png"), Qt::black));
    // Opens band 3 and finishes the drawer animation before the second shot.
    e.band(3)->buttonTappedWithSender();
    e.clock.advance(1.0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(
        testing_support::saveScreenshot(e.view, QStringLiteral("equaliser_editor_drawer.png"), Qt::black));
}
