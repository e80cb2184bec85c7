/*
 * Loads one equaliser band from its nib, styles the frequency button and sets the gain slider's
 * range, value label and step sizes. Each control is connected to a ...WithSender method that
 * updates what is shown and then calls the matching closure. setValues writes all displayed values
 * directly, with user actions arriving only through those methods. Clicks on the frequency button
 * are sorted by origin: a mouse click is held back for the double-click interval and dropped when
 * a double click follows, while a click without a mouse press taps at once. An event filter on the
 * button marks mouse presses, handles double clicks and refits the title on every resize.
 */
#include "controls/ov_slider_view.h"

#include "controls/ov_vertical_slider.h"
#include "controls/package_resources.h"
#include "platform/core/console.h"
#include "platform/ui/ui_clock.h"
#include "platform/ui/view.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

#include <cmath>

namespace OVBasePackage {

using platform::Console;

OVSliderView::OVSliderView(QWidget* parent) : PinnedBaseView(parent)
{
    setupFromNib();
    // Outlets can only be read after setupFromNib has built the views.
    slider = outlet<OVVerticalSlider>("slider");
    qLabel = outlet<QLabel>("qLabel");
    button = outlet<platform::ui::Button>("button");
    onOffImage = outlet<platform::ui::Button>("onOffImage");
    gainLevelLabel = outlet<QLabel>("gainLevelLabel");
    button->layer().borderWidth = 1.0;
    button->layer().cornerRadius = 4.0;
    button->layer().borderColor = Qt::white;
    button->layer().masksToBounds = true;
    slider->setRange(kMinGainDb, kMaxGainDb);
    slider->slider->setValueLabel(gainLevelLabel);
    // The label shows tenths of a dB: a drag, a key, the wheel or a reader lands on one, so the band gets
    // what it shows. An arrow or a wheel notch is half a dB, a Page key 5 dB; no key takes the band to +20 dB
    // at once, and a reader raises it by at most a Page key a call.
    slider->slider->setLabelSteps(kGainLabelStepDb, kGainArrowLabelSteps, kGainPageArrows, false);
    slider->slider->setReaderRaiseLimit(kGainPageArrows);
    connect(slider->slider, &platform::ui::Slider::valueChanged, this, [this] { sliderChangedWithSender(); });
    connect(onOffImage, &QPushButton::clicked, this, [this] { onOffTappedWithSender(); });
    // pressedByMouse_ is set only by the event filter on a mouse press, so a click without it came
    // from a key or an assistive action and counts at once.
    connect(button, &QPushButton::clicked, this, [this] {
        if (!pressedByMouse_) {
            buttonTappedWithSender();
            return;
        }
        pressedByMouse_ = false;
        // Each mouse click bumps the generation and schedules a check; the call fires only if
        // nothing bumped it since. Example: a click schedules generation 3, a double click raises
        // it to 4, and the call for 3 then does nothing.
        const int generation = ++pendingTap_;
        platform::ui::UiClock::current().schedule(QApplication::doubleClickInterval() / 1000.0, this,
                                                  [this, generation] {
                                                      if (generation == pendingTap_)
                                                          buttonTappedWithSender();
                                                  });
    });
    button->installEventFilter(this);
    updateOnOffImage();
}

ResourceBundle* OVSliderView::nibBundle() const
{
    return &packageResourceBundle();
}

bool OVSliderView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == button) {
        // The room for the title depends on the button's width, so every resize refits it.
        if (event->type() == QEvent::Resize)
            fitFrequencyTitle();
        if (event->type() == QEvent::MouseButtonPress) {
            pressedByMouse_ = true;
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            ++pendingTap_; // the first click's single tap never comes
            repeatTappedWithSender();
            // Cleared so a click reported after the double click takes the immediate path, where
            // ignoreTap drops it.
            pressedByMouse_ = false;
        }
    }
    // Nothing is consumed here; the button still receives every event.
    return PinnedBaseView::eventFilter(watched, event);
}

void OVSliderView::showFrequency(float hz)
{
    button->setText(QString::asprintf("%.0f", static_cast<double>(hz)));
    fitFrequencyTitle();
    button->setAccessibleDescription(QString::asprintf("%.0f Hz", static_cast<double>(hz)));
}

void OVSliderView::fitFrequencyTitle()
{
    // The kit's button keeps 4 px free on each side of its title; 13 px type, down to 9 px where needed.
    QFont font = button->font();
    // Example: a 30 px wide button leaves 22 px; a title such as "16000" shrinks one pixel size at
    // a time until it fits or reaches 9 px.
    const int room = button->width() - 8;
    int pixels = 13;
    font.setPixelSize(pixels);
    while (pixels > 9 && QFontMetrics(font).horizontalAdvance(button->text()) > room)
        font.setPixelSize(--pixels);
    // Applied only when it differs, so a resize that changes nothing sets no font.
    if (font != button->font())
        button->setFont(font);
}

void OVSliderView::setValues(bool enabled, float gain, float frequency_, float minFrequency_,
                             float maxFrequency_, float q_)
{
    // One decimal: a gain of 2.04 shows "2.0".
    gainLevelLabel->setText(QString::asprintf("%.1f", static_cast<double>(gain)));
    minFrequency = minFrequency_;
    maxFrequency = maxFrequency_;
    slider->setValue(static_cast<double>(gain));
    frequency = frequency_;
    showFrequency(frequency);
    q = q_;
    qLabel->setText(QString::asprintf("Q=%.1f", static_cast<double>(q)));
    isBandEnabled = enabled;
    updateOnOffImage();
}

void OVSliderView::updateOnOffImage()
{
    // Image and spoken state both follow isBandEnabled, so every toggle must be followed by this
    // call.
    onOffImage->setImage(packageResourceBundle().image(
        isBandEnabled ? QStringLiteral("custom_on") : QStringLiteral("custom_off"), QSizeF(22, 22)));
    onOffImage->setAccessibleDescription(
        isBandEnabled ? packageResourceBundle().localizedString(QStringLiteral("On"))
                      : packageResourceBundle().localizedString(QStringLiteral("Off")));
}

void OVSliderView::setBandName(const QString& name)
{
    const ResourceBundle& bundle = packageResourceBundle();
    // The localized pattern takes the band's name: "Band 2" gives "Band 2 gain".
    slider->setAccessibleName(bundle.localizedString(QStringLiteral("%1 gain")).arg(name));
    button->setAccessibleName(bundle.localizedString(QStringLiteral("%1 frequency")).arg(name));
    onOffImage->setAccessibleName(bundle.localizedString(QStringLiteral("%1 on or off")).arg(name));
    // The two labels read as what they show ("Q=0.8", "2.0"); what they are is their description.
    qLabel->setAccessibleDescription(bundle.localizedString(QStringLiteral("%1 Q")).arg(name));
    gainLevelLabel->setAccessibleDescription(
        bundle.localizedString(QStringLiteral("%1 gain in dB")).arg(name));
}

void OVSliderView::sliderChangedWithSender()
{
    const auto gain = static_cast<float>(slider->value());
    // The label is refreshed before the closure runs, so it already shows the new gain when the
    // editor reacts.
    gainLevelLabel->setText(QString::asprintf("%.1f", static_cast<double>(gain)));
    sliderChanged(gain);
}

void OVSliderView::onOffTappedWithSender()
{
    // The flag flips and the image updates first, so enabledChanged sees the view already showing
    // the new state.
    isBandEnabled = !isBandEnabled;
    updateOnOffImage();
    enabledChanged(isBandEnabled);
}

void OVSliderView::buttonTappedWithSender()
{
    // ignoreTap swallows exactly one tap, then resets itself.
    if (ignoreTap) {
        ignoreTap = false;
        return;
    }
    Console::print(QStringLiteral("Button tapped"));
    buttonTapped();
}

void OVSliderView::doubleTappedWithSender()
{
    Console::print(QStringLiteral("Button double tapped"));
    buttonDoubleTapped();
}

void OVSliderView::repeatTappedWithSender()
{
    Console::print(QStringLiteral("Button repeat tapped"));
    // Set before the closure so that the single tap which may follow the double click is dropped
    // in buttonTappedWithSender.
    ignoreTap = true;
    buttonDoubleTapped();
}

} // namespace OVBasePackage
