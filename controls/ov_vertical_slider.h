#pragma once

#include "platform/ui/slider.h"

#include <QWidget>

namespace OVBasePackage {

// An upright slider: a standard slider turned by a quarter turn. The inner slider keeps the value and sends
// valueChanged(); this control draws it turned and hands it presses, drags and keys in its own coordinates.
// With ascending off the minimum is at the bottom (the value grows upwards), with it on at the top. Up and
// Right raise the value whichever way the track runs. Main thread.
class OVVerticalSlider : public QWidget
{
    Q_OBJECT
public:
    explicit OVVerticalSlider(QWidget* parent = nullptr);

    platform::ui::Slider* const slider;

    bool ascending() const { return ascending_; }
    void setAscending(bool ascending);
    double minimumValue() const { return slider->minimumValue(); }
    double maximumValue() const { return slider->maximumValue(); }
    void setRange(double minimum, double maximum) { slider->setRange(minimum, maximum); }
    double value() const { return slider->value(); }
    void setValue(double value);
    void setThumbTintColor(const QColor& color) { slider->setThumbTintColor(color); }
    void setMinimumTrackTintColor(const QColor& color) { slider->setMinimumTrackTintColor(color); }
    void setMaximumTrackTintColor(const QColor& color) { slider->setMaximumTrackTintColor(color); }

    // Where a point of this control lies on the inner (horizontal) slider.
    QPointF toInner(const QPointF& point) const;

    QSize sizeHint() const override;

protected:
    virtual void configureSlider();
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void forwardMouse(QMouseEvent* event);
    bool ascending_ = false;
};

} // namespace OVBasePackage
