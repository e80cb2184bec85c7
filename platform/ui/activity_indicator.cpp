/*
 * Draws a ring of kSteps strokes that fade around the circle and turns it by advancing phase_ on a
 * timer; the static paint is the one drawing, shared by paintEvent and by views that draw their
 * own spinners, and the widget shows only between startAnimating and stopAnimating.
 */
#include "platform/ui/activity_indicator.h"

#include <QPainter>

#include <cmath>

namespace platform::ui {

ActivityIndicator::ActivityIndicator(QWidget* parent) : QWidget(parent)
{
    setFixedSize(kLargeSize, kLargeSize);
    setAccessibleName(tr("In progress"));
    // One step every 100 ms: with 8 steps a full turn takes 0.8 s.
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, [this]() {
        phase_ = (phase_ + 1) % kSteps;
        update();
    });
    hide();
}

void ActivityIndicator::startAnimating()
{
    timer_.start();
    show();
}

void ActivityIndicator::stopAnimating()
{
    timer_.stop();
    hide();
}

void ActivityIndicator::setColor(const QColor& color)
{
    color_ = color;
    update();
}

void ActivityIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), color_, phase_);
}

void ActivityIndicator::paint(QPainter& painter, const QRectF& bounds, const QColor& color, int phase)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(bounds.center());
    const double outer = std::min(bounds.width(), bounds.height()) / 2.0;
    for (int i = 0; i < kSteps; ++i) {
        QColor c = color;
        // Alpha runs from 0.25 to 1 around the ring: at phase 0 stroke 0 gets 0.25 and stroke 7
        // gets 1; each step moves the brightest stroke one place clockwise.
        c.setAlphaF(static_cast<float>(0.25 + 0.75 * ((i + kSteps - phase) % kSteps) / (kSteps - 1.0)));
        painter.setPen(QPen(c, outer * 0.22, Qt::SolidLine, Qt::RoundCap));
        const double angle = 2.0 * M_PI * i / kSteps;
        painter.drawLine(QPointF(std::sin(angle), -std::cos(angle)) * outer * 0.45,
                         QPointF(std::sin(angle), -std::cos(angle)) * outer * 0.9);
    }
    painter.restore();
}

} // namespace platform::ui
