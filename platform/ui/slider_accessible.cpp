/*
 * Gives screen readers a Slider's own double value, range and value text instead of QSlider's
 * integer position. A factory, installed once, builds a SliderAccessible for each Slider, and
 * every query reads the slider live through slider(), so nothing is cached here.
 */
#include "platform/ui/slider_accessible.h"

#include "platform/ui/slider.h"

namespace platform::ui {

namespace {

// Returns null for any object that is not a Slider, so Qt falls back to its other factories.
QAccessibleInterface* makeSliderAccessible(const QString& /*className*/, QObject* object)
{
    auto* slider = qobject_cast<Slider*>(object);
    return slider ? new SliderAccessible(slider) : nullptr;
}

} // namespace

SliderAccessible::SliderAccessible(Slider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

void SliderAccessible::installFactory()
{
    // A function-local static runs its initializer once, so repeated calls install the factory
    // only once.
    static const bool installed = [] {
        QAccessible::installFactory(makeSliderAccessible);
        return true;
    }();
    (void)installed;
}

Slider* SliderAccessible::slider() const
{
    return static_cast<Slider*>(widget());
}

void* SliderAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString SliderAccessible::text(QAccessible::Text type) const
{
    if (type == QAccessible::Value)
        return slider()->valueText();
    return QAccessibleWidget::text(type);
}

QVariant SliderAccessible::currentValue() const
{
    return slider()->value();
}

// Ignored when the variant does not convert to a number or when the slider is disabled.
void SliderAccessible::setCurrentValue(const QVariant& value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (ok && slider()->isEnabled())
        slider()->setValueFromAssistant(number);
}

QVariant SliderAccessible::maximumValue() const
{
    return slider()->maximumValue();
}

QVariant SliderAccessible::minimumValue() const
{
    return slider()->minimumValue();
}

QVariant SliderAccessible::minimumStepSize() const
{
    // One hundredth of the range: a 0 to 10 slider reports 0.1.
    return (slider()->maximumValue() - slider()->minimumValue()) / 100.0;
}

} // namespace platform::ui
