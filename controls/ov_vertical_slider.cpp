/*
 * Wraps a hidden platform Slider and shows it a quarter turn round: the inner slider keeps the
 * value, range and colours, while this widget takes focus, paints a pixmap of the inner slider
 * rotated, and flipped where needed, and forwards mouse and key events mapped into the inner
 * horizontal frame. resizeEvent keeps the inner slider as long as this widget is high, and toInner
 * maps points with the same geometry that paintEvent draws with. Because the inner slider is never
 * on screen, each of its value changes and each focus change repaints this widget.
 */
#include "controls/ov_vertical_slider.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace OVBasePackage {

OVVerticalSlider::OVVerticalSlider(QWidget* parent) : QWidget(parent), slider(new platform::ui::Slider(this))
{
    // This widget takes the keyboard and the inner slider never does, so every key passes through
    // keyPressEvent's translation.
    setFocusPolicy(Qt::StrongFocus);
    // The inner slider is drawn by this control, turned; it never shows or takes input by itself.
    slider->setAttribute(Qt::WA_DontShowOnScreen);
    slider->setFocusPolicy(Qt::NoFocus);
    slider->hide();
    slider->drawnBy(this);
    configureSlider();
    // The inner slider never paints itself, so its value changes must repaint this widget.
    connect(slider, &platform::ui::Slider::valueChanged, this, [this] { update(); });
}

// Only painting and point mapping depend on ascending_, so a repaint is all a change needs.
void OVVerticalSlider::configureSlider()
{
    update();
}

void OVVerticalSlider::setAscending(bool ascending)
{
    ascending_ = ascending;
    configureSlider();
}

void OVVerticalSlider::setValue(double value)
{
    slider->setValue(value);
    update();
}

QSize OVVerticalSlider::sizeHint() const
{
    const QSize inner = slider->sizeHint();
    // Width and height swap: an inner hint of 200×28 becomes 28×200.
    return {inner.height(), inner.width()};
}

void OVVerticalSlider::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The inner slider is as long as this control is high, centred.
    const int length = height();
    // At least the thumb's size, so a narrow control does not clip the thumb.
    const int thickness = std::max(static_cast<int>(platform::ui::Slider::kThumbSize), width());
    slider->resize(length, thickness);
}

QPointF OVVerticalSlider::toInner(const QPointF& p) const
{
    // The inner thickness is centred across this width: thickness 30 in a 20 px wide control gives
    // an offset of 5, so x 0 lands at inner y 5.
    const double offset = (slider->height() - width()) / 2.0;
    // Minimum at the bottom: the inner x runs from the bottom edge upwards; at the top it runs downwards.
    const double x = ascending_ ? p.y() : height() - p.y();
    return {x, p.x() + offset};
}

void OVVerticalSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Drawn at the resolution of what is painted on (a screenshot may be finer than the screen).
    const double ratio = std::max(devicePixelRatioF(), painter.device()->devicePixelRatioF());
    QPixmap inner(slider->size() * ratio);
    inner.setDevicePixelRatio(ratio);
    inner.fill(Qt::transparent);
    slider->render(&inner, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(width() / 2.0, height() / 2.0);
    // -90° sends the inner minimum to the bottom and 90° to the top; the vertical flip for
    // ascending keeps inner y running rightwards in both cases, as toInner assumes.
    painter.rotate(ascending_ ? 90.0 : -90.0);
    if (ascending_)
        painter.scale(1.0, -1.0);
    painter.drawPixmap(QPointF(-slider->width() / 2.0, -slider->height() / 2.0), inner);
    if (hasFocus()) {
        // The focus ring is drawn unrotated, in this widget's own coordinates.
        painter.resetTransform();
        painter.setPen(QPen(QColor(10, 132, 255), 1.5));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    }
}

void OVVerticalSlider::forwardMouse(QMouseEvent* event)
{
    // Only the local position is mapped; the global position, buttons and modifiers are copied
    // unchanged.
    QMouseEvent turned(event->type(), toInner(event->position()), event->globalPosition(), event->button(),
                       event->buttons(), event->modifiers());
    QApplication::sendEvent(slider, &turned);
    // The inner slider's answer is copied back, so a press it refuses goes on to the views behind.
    event->setAccepted(turned.isAccepted());
    update();
}

void OVVerticalSlider::mousePressEvent(QMouseEvent* event)
{
    forwardMouse(event);
}

void OVVerticalSlider::mouseMoveEvent(QMouseEvent* event)
{
    forwardMouse(event);
}

void OVVerticalSlider::mouseReleaseEvent(QMouseEvent* event)
{
    forwardMouse(event);
}

void OVVerticalSlider::keyPressEvent(QKeyEvent* event)
{
    int key = 0;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Right:
        key = Qt::Key_Right;
        break;
    case Qt::Key_Down:
    case Qt::Key_Left:
        key = Qt::Key_Left;
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        // Page, Home and End reach the inner slider unchanged; it alone decides what they do.
        key = event->key();
        break;
    default:
        // Any other key, Tab for instance, is handled as on a plain widget.
        QWidget::keyPressEvent(event);
        return;
    }
    QKeyEvent forwarded(QEvent::KeyPress, key, event->modifiers());
    QApplication::sendEvent(slider, &forwarded);
    event->accept();
}

void OVVerticalSlider::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void OVVerticalSlider::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

} // namespace OVBasePackage
