#pragma once

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

namespace platform::ui {

class Slider;

// What screen readers see of a Slider: its value as a number and as text (Slider::valueText()), its range,
// and a way to set it. QSlider's own interface would report the integer step position instead.
class SliderAccessible final : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit SliderAccessible(Slider* slider);

    // Makes Qt build this interface for every Slider; once per process, main thread.
    static void installFactory();

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text type) const override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant& value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    Slider* slider() const;
};

} // namespace platform::ui
