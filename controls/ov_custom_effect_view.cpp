/*
 * Runs the equaliser editor panel: six band controls, a drawer with the frequency and Q sliders of
 * one activated band, and the reset, zoom, load and save buttons. User actions end in the owner's
 * handler callbacks, and the owner pushes values back through setSliderValues, setFrequency,
 * setZoomed and setAvailableHeight. activatedSlider_ (−1 for none) is the shared state.
 * setActivatedSlider clamps it, refreshActivation dims the other bands and opens or closes the
 * drawer, and the drawer's sliders apply their changes to that band. The panel's heights come from
 * heightBesideBands plus a bands height, which layoutBands shrinks when the panel gets less room.
 */
#include "controls/ov_custom_effect_view.h"

#include "controls/ov_scroll_view_slider.h"
#include "controls/ov_slider_view.h"
#include "controls/ov_vertical_slider.h"
#include "controls/package_resources.h"
#include "platform/core/console.h"
#include "platform/core/label_step.h"
#include "platform/ui/ui_clock.h"
#include "platform/ui/view.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>

namespace OVBasePackage {

using platform::Console;
using platform::ui::setAlpha;

OVCustomEffectView::OVCustomEffectView(QWidget* parent) : PinnedBaseView(parent)
{
    // setupFromNib has to run first, because every outlet lookup below finds a widget it built.
    setupFromNib();
    titleLabel = outlet<QLabel>("titleLabel");
    // The bands have Q labels of their own: the drawer's is the one inside its box.
    qLabel = outlet<QWidget>("fqBox")->findChild<QLabel*>(QStringLiteral("qLabel"));
    frequencyLabel = outlet<platform::ui::Button>("frequencyLabel");
    slider1 = outlet<OVSliderView>("slider1");
    slider2 = outlet<OVSliderView>("slider2");
    slider3 = outlet<OVSliderView>("slider3");
    slider4 = outlet<OVSliderView>("slider4");
    slider5 = outlet<OVSliderView>("slider5");
    slider6 = outlet<OVSliderView>("slider6");
    resetButton = outlet<platform::ui::Button>("resetButton");
    zoomButton = outlet<platform::ui::Button>("zoomButton");
    loadButton = outlet<platform::ui::Button>("loadButton");
    saveButton = outlet<platform::ui::Button>("saveButton");
    drawer = outlet<QWidget>("drawer");
    frequencySlider = outlet<OVScrollViewSlider>("frequencySlider");
    qSlider = outlet<OVScrollViewSlider>("qSlider");
    bands_ = outlet<QWidget>("bands");
    // Click focus lets a click on the panel give it focus, which is how keyPressEvent receives
    // Escape.
    setFocusPolicy(Qt::ClickFocus);
    setupControls();
}

ResourceBundle* OVCustomEffectView::nibBundle() const
{
    return &packageResourceBundle();
}

QString OVCustomEffectView::buttonTitle(const char* key) const
{
    // Localised titles are shown in lower case.
    return packageResourceBundle().localizedString(QString::fromLatin1(key)).toLower();
}

void OVCustomEffectView::setupControls()
{
    Console::print(QStringLiteral("Init from NIB"));
    resetButton->setText(buttonTitle("reset"));
    saveButton->setText(buttonTitle("save"));
    loadButton->setText(buttonTitle("load"));
    zoomButton->setText(buttonTitle("zoom"));
    for (platform::ui::Button* b : {resetButton, saveButton, loadButton, zoomButton}) {
        b->layer().cornerRadius = 4.0;
        b->layer().background = Qt::white;
        b->setTitleColor(Qt::black);
        b->setAccessibleName(b->text());
    }
    zoomButton->hide(); // offered once the owner says how much room there is

    // The order of allSliders is the band numbering (0 to 5) passed to every handler; the bands
    // are labelled "Band 1" to "Band 6".
    allSliders = {slider1, slider2, slider3, slider4, slider5, slider6};
    for (int i = 0; i < allSliders.size(); ++i) {
        // Each gain slider gets at least kLeastGainTravel of travel plus one thumb's height.
        allSliders[i]->slider->setMinimumHeight(kLeastGainTravel +
                                                static_cast<int>(platform::ui::Slider::kThumbSize));
        allSliders[i]->setBandName(
            packageResourceBundle().localizedString(QStringLiteral("Band %1")).arg(i + 1));
        install(allSliders[i]);
    }
    qSlider->setRange(kMinQ, kMaxQ);
    // Every input lands on the number the drawer's labels show: Q in tenths (an arrow or a wheel notch is
    // one), the frequency in whole Hz (an arrow about a hundredth of the band's range, see bandTapped).
    qSlider->setLabelSteps(kQLabelStep, 1, 5);
    qSlider->setAccessibleName(packageResourceBundle().localizedString(QStringLiteral("Q")));
    qSlider->setValueLabel(qLabel);
    frequencySlider->setAccessibleName(packageResourceBundle().localizedString(QStringLiteral("Frequency")));
    frequencyLabel->setAccessibleName(
        packageResourceBundle().localizedString(QStringLiteral("Type a frequency")));
    connect(frequencySlider, &platform::ui::Slider::valueChanged, this,
            [this] { frequencyChangedWithSender(frequencySlider); });
    connect(qSlider, &platform::ui::Slider::valueChanged, this, [this] { qChangedWithSender(qSlider); });
    connect(frequencyLabel, &QPushButton::clicked, this, [this] { frequencyLabelTappedWithSender(); });
    connect(resetButton, &QPushButton::clicked, this, [this] { resetTappedWithSender(); });
    connect(loadButton, &QPushButton::clicked, this, [this] { loadTappedWithSender(); });
    connect(saveButton, &QPushButton::clicked, this, [this] { saveTappedWithSender(); });
    connect(zoomButton, &QPushButton::clicked, this, [this] { zoomTappedWithSender(); });
    // The drawer starts closed and hidden before the first layoutBands, so the first height
    // computations count it as still to grow.
    drawer->setMaximumHeight(0);
    drawer->hide(); // closed: nothing of it is drawn, so a screen reader is not told of its controls either
    layoutBands();
}

void OVCustomEffectView::install(OVSliderView* band)
{
    // Each closure finds its band by identity, so the order of allSliders is the band numbering.
    band->buttonDoubleTapped = [this, band] {
        // A double tap asks the owner for a typed frequency for this band, whether or not the band
        // is activated.
        const int i = static_cast<int>(allSliders.indexOf(band));
        requestFrequencyInputHandler(band->frequency, band->minFrequency, band->maxFrequency, i);
    };
    band->buttonTapped = [this, band] { bandTapped(static_cast<int>(allSliders.indexOf(band))); };
    band->enabledChanged = [this, band](bool enabled) {
        const int i = static_cast<int>(allSliders.indexOf(band));
        // A change on any band but the activated one, including any change while none is
        // activated, goes through setActivatedSlider(-1) first. That closes the drawer and
        // re-enables every band before the owner hears of the change.
        if (i != activatedSlider_)
            setActivatedSlider(-1);
        enabledChangedHandler(enabled, i);
    };
    band->sliderChanged = [this, band](float gain) {
        const int i = static_cast<int>(allSliders.indexOf(band));
        if (i != activatedSlider_)
            setActivatedSlider(-1);
        gainChangedHandler(gain, i);
    };
}

void OVCustomEffectView::bandTapped(int index)
{
    // With no band activated, the tap activates this one; any tap while a band is activated
    // deactivates it, even on another band. Example: tap band 2 → 2 is activated; tap it again →
    // −1 and the drawer closes. The drawer is loaded with the tapped band's values either way.
    setActivatedSlider(activatedSlider_ == -1 ? index : -1);
    OVSliderView* band = allSliders.value(index);
    if (!band)
        return;
    showDrawerFrequency(band->frequency);
    // The range is set before the value, so the band's frequency is placed in its own range and
    // not in the previous band's.
    frequencySlider->setRange(static_cast<double>(band->minFrequency),
                              static_cast<double>(band->maxFrequency));
    frequencySlider->setLabelSteps(kFrequencyLabelStep,
                                   platform::stepsInAHundredth(static_cast<double>(band->minFrequency),
                                                               static_cast<double>(band->maxFrequency),
                                                               kFrequencyLabelStep),
                                   10);
    frequencySlider->setValue(static_cast<double>(band->frequency));
    qLabel->setText(QString::asprintf("%.2f", static_cast<double>(band->q)));
    qSlider->setValue(static_cast<double>(band->q));
}

void OVCustomEffectView::setActivatedSlider(int index)
{
    // Any index outside the list, −1 included, means no band is activated.
    activatedSlider_ = index >= 0 && index < allSliders.size() ? index : -1;
    refreshActivation();
}

void OVCustomEffectView::refreshActivation()
{
    for (int i = 0; i < allSliders.size(); ++i) {
        OVSliderView* band = allSliders[i];
        // With no band activated every band is opaque and enabled. With one activated, the others
        // drop to half alpha and are disabled, so only the activated band takes input.
        const bool on = i == activatedSlider_ || activatedSlider_ == -1;
        const double a = on ? 1.0 : 0.5;
        setAlpha(band->button, a);
        setAlpha(band->slider, a);
        setAlpha(band->qLabel, a);
        band->setEnabled(on);
    }
    if (activatedSlider_ == -1)
        closeDrawer();
    else
        openDrawer();
}

void OVCustomEffectView::openDrawer()
{
    // drawerClosed_ records the state being moved to, so a repeated call does nothing and a
    // running opening is not restarted.
    if (!drawerClosed_)
        return;
    drawerClosed_ = false;
    animateDrawer(true);
}

void OVCustomEffectView::closeDrawer()
{
    if (drawerClosed_)
        return;
    drawerClosed_ = true;
    animateDrawer(false);
}

void OVCustomEffectView::animateDrawer(bool open)
{
    auto& clock = platform::ui::UiClock::current();
    if (drawerAnimation_)
        clock.cancel(drawerAnimation_);
    // Starting from the current maximum height lets a reversed animation continue from where the
    // drawer is instead of jumping; a drawer opened to 40 closes from 40 to 0.
    const int from = drawer->isHidden() ? 0 : drawer->maximumHeight();
    drawer->setMaximumHeight(from);
    // The drawer is shown before its size hint is read and before the first frame, so it is laid
    // out while it grows.
    drawer->show();
    const int to = open ? drawer->sizeHint().height() : 0;
    drawerAnimation_ = clock.animate(
        kDrawerSeconds, this,
        [this, from, to](double t) { drawer->setMaximumHeight(static_cast<int>(from + (to - from) * t)); },
        [this, open] {
            drawerAnimation_ = 0;
            // Closed to nothing, the drawer's controls are hidden: no Tab, and no screen reader, finds them.
            if (!open)
                drawer->hide();
        });
}

void OVCustomEffectView::setAvailableHeight(int pixels)
{
    if (pixels == availableHeight_)
        return;
    availableHeight_ = pixels;
    // The load button's visibility stands for "all buttons shown"; in the reset-only or hidden
    // states the zoom button stays hidden.
    if (!loadButton->isHidden()) // all buttons shown: zoom follows the room
        offerZoom();
}

bool OVCustomEffectView::zoomFits() const
{
    // While no height has been reported (0), zoom never fits.
    return availableHeight_ > 0 && heightBesideBands() + kZoomedBandsHeight <= availableHeight_;
}

void OVCustomEffectView::offerZoom()
{
    // The zoom button stays visible while zoomed, so the user can always shrink; otherwise it
    // appears only when the zoomed bands would fit.
    zoomLeading_ = zoomed_ || zoomFits();
    zoomButton->setHidden(!zoomLeading_);
}

void OVCustomEffectView::showAllButtons()
{
    offerZoom();
    // Whether zoom is offered depends on the room; the other three buttons are always shown.
    resetButton->show();
    loadButton->show();
    saveButton->show();
}

void OVCustomEffectView::hideAllButtons()
{
    for (platform::ui::Button* b : {zoomButton, resetButton, loadButton, saveButton})
        b->hide();
}

void OVCustomEffectView::showResetButtonOnly()
{
    // Hiding load also stops later setAvailableHeight or showZoom calls from bringing zoom back.
    zoomButton->hide();
    loadButton->hide();
    saveButton->hide();
    resetButton->show();
}

void OVCustomEffectView::setZoomed(bool zoomed)
{
    // Takes the same path as a zoom tap but without calling zoomHandler, so the owner's state is
    // shown without asking the owner again.
    showZoom(zoomed);
}

void OVCustomEffectView::showZoom(bool zoomed)
{
    zoomButton->setText(buttonTitle(zoomed ? "shrink" : "zoom"));
    zoomButton->setAccessibleName(zoomButton->text());
    zoomed_ = zoomed;
    if (!loadButton->isHidden())
        offerZoom();
    // Refits the bands to the height of the new zoom state.
    layoutBands();
}

int OVCustomEffectView::heightBesideBands() const
{
    // The column's own answer, less the bands, plus what the drawer still has to grow to stand open.
    const QLayout* column = bands_->parentWidget()->layout();
    // Example: a drawer wanting 80 while closed at a maximum of 0 adds 80; fully open it adds 0.
    // The result is the height beside the bands as if the drawer stood open.
    const int drawerGrowth = std::max(0, drawer->sizeHint().height() - drawer->maximumHeight());
    return column->sizeHint().height() - bands_->minimumHeight() + drawerGrowth;
}

int OVCustomEffectView::preferredHeight() const
{
    // The height the owner should give the panel for its current zoom state.
    return heightBesideBands() + (zoomed_ ? kZoomedBandsHeight : kDefaultBandsHeight);
}

int OVCustomEffectView::leastBandsHeight() const
{
    // The bands' floor is their layout's minimum, which follows the band controls' own minimum
    // sizes.
    return bands_->layout()->minimumSize().height();
}

QSize OVCustomEffectView::minimumSizeHint() const
{
    // The width is the owner's (the panel is as wide as its window); the height keeps the gain sliders
    // usable. The drawer counts only as far as it is open: an owner that scrolls the editor has no empty
    // room to scroll through below the buttons, and grows the editor as the drawer opens.
    const int drawerGrowth = std::max(0, drawer->sizeHint().height() - drawer->maximumHeight());
    return {0, heightBesideBands() - drawerGrowth + leastBandsHeight()};
}

void OVCustomEffectView::layoutBands()
{
    int bandsHeight = zoomed_ ? kZoomedBandsHeight : kDefaultBandsHeight;
    // WA_Resized is set only once the widget has been given a size, so before that the full bands
    // height is kept. Example: 200 beside the bands, a bands height of 300 and a panel height of
    // 420 → the bands get max(least height, 220).
    if (testAttribute(Qt::WA_Resized) && height() < heightBesideBands() + bandsHeight) {
        // Given a height too short for all (by a layout or a resize): the bands give up theirs, so the
        // opening drawer still finds its room below them instead of being laid over their buttons.
        bandsHeight = std::max(leastBandsHeight(), height() - heightBesideBands());
    }
    // The fixed height is set only when it differs, so a resize that keeps it does not set it
    // again.
    if (bands_->minimumHeight() != bandsHeight || bands_->maximumHeight() != bandsHeight)
        bands_->setFixedHeight(bandsHeight);
}

void OVCustomEffectView::resizeEvent(QResizeEvent* event)
{
    PinnedBaseView::resizeEvent(event);
    // The base class handles the resize first; then the bands refit the new height.
    layoutBands();
}

void OVCustomEffectView::setFrequency(int index, float frequency)
{
    OVSliderView* band = allSliders.value(index);
    if (!band)
        return;
    band->frequency = frequency;
    band->showFrequency(frequency);
    // For the activated band the drawer follows too. The value goes through the slider and
    // frequencyChangedWithSender, so the drawer label, the band and frequencyChangedHandler all
    // get the value read back from the slider.
    if (index == activatedSlider_) {
        frequencySlider->setValue(static_cast<double>(frequency));
        frequencyChangedWithSender(frequencySlider);
    }
}

void OVCustomEffectView::setSliderValues(int index, bool enabled, float frequency, float minFrequency,
                                         float maxFrequency, float q, float gain)
{
    Console::print(QStringLiteral("Setting slider values: ") + platform::formatFloat(frequency) +
                   QStringLiteral(", ") + platform::formatFloat(gain));
    // QList::value gives nullptr for an index outside 0–5, so such a call only logs. The band's
    // setValues takes the gain before the frequency.
    if (OVSliderView* band = allSliders.value(index))
        band->setValues(enabled, gain, frequency, minFrequency, maxFrequency, q);
}

void OVCustomEffectView::showDrawerFrequency(float hz)
{
    frequencyLabel->setText(QString::asprintf("%.0f Hz", static_cast<double>(hz)));
    // The slider reads as the frequency the drawer shows.
    frequencySlider->setAccessibleValueText(frequencyLabel->text());
}

void OVCustomEffectView::frequencyChangedWithSender(OVScrollViewSlider* sender)
{
    const auto value = static_cast<float>(sender->value());
    showDrawerFrequency(value);
    // With no band activated (index −1) only the drawer label changes. Otherwise the owner is told
    // first, then the band's stored and shown frequency are updated.
    OVSliderView* band = allSliders.value(activatedSlider_);
    if (!band)
        return;
    frequencyChangedHandler(value, activatedSlider_);
    band->frequency = value;
    band->showFrequency(value);
}

void OVCustomEffectView::qChangedWithSender(OVScrollViewSlider* sender)
{
    const auto value = static_cast<float>(sender->value());
    // The drawer shows Q with one decimal, and the band's own label shows it as "Q=" with one
    // decimal.
    qLabel->setText(QString::asprintf("%.1f", static_cast<double>(value)));
    OVSliderView* band = allSliders.value(activatedSlider_);
    if (!band)
        return;
    qChangedHandler(value, activatedSlider_);
    band->q = value;
    band->qLabel->setText(QString::asprintf("Q=%.1f", static_cast<double>(value)));
}

void OVCustomEffectView::frequencyLabelTappedWithSender()
{
    Console::print(QStringLiteral("Frequency label tapped"));
    // Does nothing while no band is activated.
    if (OVSliderView* band = allSliders.value(activatedSlider_))
        requestFrequencyInputHandler(band->frequency, band->minFrequency, band->maxFrequency,
                                     activatedSlider_);
}

void OVCustomEffectView::viewTapped()
{
    // A first background tap or Escape deactivates the band and closes the drawer; a second one,
    // with nothing activated, asks the owner to close the editor.
    if (activatedSlider_ != -1)
        setActivatedSlider(-1);
    else
        closeHandler();
}

void OVCustomEffectView::resetTappedWithSender()
{
    // The band is deactivated first, so the drawer closes before the owner resets the values.
    setActivatedSlider(-1);
    resetHandler();
}

void OVCustomEffectView::loadTappedWithSender()
{
    loadHandler();
}

void OVCustomEffectView::saveTappedWithSender()
{
    saveHandler();
}

void OVCustomEffectView::zoomTappedWithSender()
{
    // zoomHandler returns the new zoom state; the button title, the zoom offer and the bands
    // height follow it.
    showZoom(zoomHandler());
}

void OVCustomEffectView::mousePressEvent(QMouseEvent* event)
{
    // Accepting the left-button press is what makes Qt deliver the matching release here; other
    // buttons are ignored and pass on to the parent.
    event->setAccepted(event->button() == Qt::LeftButton);
}

// Only a left-button release inside the panel counts as a tap, so a press dragged out of the panel
// does nothing.
void OVCustomEffectView::mouseReleaseEvent(QMouseEvent* event)
{
    // Presses no control took reach the panel: a tap on its background.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        viewTapped();
    event->accept();
}

void OVCustomEffectView::keyPressEvent(QKeyEvent* event)
{
    // Escape acts like a background tap; every other key goes to the base class.
    if (event->key() == Qt::Key_Escape) {
        viewTapped();
        event->accept();
        return;
    }
    PinnedBaseView::keyPressEvent(event);
}

} // namespace OVBasePackage
