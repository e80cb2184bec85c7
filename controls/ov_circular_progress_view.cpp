/*
 * Draws a track ring and a progress arc from two ShapeLayer records each time it paints. The
 * progress layer's strokeEnd takes the target value at once, while presented_ holds what is
 * actually drawn. setProgress sets both together. animateProgress lets a UiClock animation carry
 * presented_ from 0 to the target, and animation_ keeps that animation's id (0 for none) so a
 * later call can cancel it.
 */
#include "controls/ov_circular_progress_view.h"

#include "platform/ui/ui_clock.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace OVBasePackage {

OVCircularProgressView::OVCircularProgressView(QWidget* parent) : QWidget(parent)
{
    progressLayer_.strokeColor = Qt::red;
    tracklayer_.strokeColor = Qt::white;
    setAttribute(Qt::WA_TranslucentBackground);
    // The track starts full (end 1) and the progress empty (end 0), both 10 wide.
    configureLayer(tracklayer_, 10.0, 1.0);
    configureLayer(progressLayer_, 10.0, 0.0);
}

void OVCircularProgressView::setProgressColor(const QColor& color)
{
    progressLayer_.strokeColor = color;
    update();
}

void OVCircularProgressView::setTrackColor(const QColor& color)
{
    tracklayer_.strokeColor = color;
    update();
}

void OVCircularProgressView::configureLayer(ShapeLayer& layer, double lineWidth, double strokeEnd)
{
    layer.lineWidth = lineWidth;
    layer.strokeEnd = strokeEnd;
    layer.added = true;
    // Keeps the drawn end in step when the progress layer is configured directly.
    if (&layer == &progressLayer_)
        presented_ = strokeEnd;
    update();
}

void OVCircularProgressView::setProgress(float progress)
{
    if (animation_ != 0) {
        platform::ui::UiClock::current().cancel(animation_);
        animation_ = 0;
    }
    progressLayer_.strokeEnd = progress;
    presented_ = progress;
    update();
}

void OVCircularProgressView::animateProgress(double duration, float progress)
{
    auto& clock = platform::ui::UiClock::current();
    if (animation_ != 0)
        clock.cancel(animation_);
    progressLayer_.strokeEnd = progress;
    // Each animation restarts from an empty arc, not from what is drawn at the moment.
    presented_ = 0.0;
    const double target = progress;
    animation_ = clock.animate(
        duration, this,
        [this, target](double t) {
            presented_ = target * t;
            update();
        },
        [this, target]() {
            // The completion sets the exact target and clears the id, so a later setProgress does
            // not cancel a finished animation.
            animation_ = 0;
            presented_ = target;
            update();
        });
    update();
}

QPointF OVCircularProgressView::ringCentre() const
{
    return {width() / 2.0, height() / 2.0};
}

double OVCircularProgressView::ringRadius() const
{
    return std::max(0.0, (width() - 1.5) / 2.0);
}

void OVCircularProgressView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A widget cannot draw outside its bounds (a layer could): the stroke is kept inside them, so the ring is
    // whole rather than cut flat at four sides.
    const double halfStroke = std::max(tracklayer_.lineWidth, progressLayer_.lineWidth) / 2.0;
    // Example: at 120×120 with a 10-wide stroke, ringRadius is 59.25 while half the side less half
    // the stroke is 55, so the radius is 55 and the stroke's outer edge just meets the view's
    // edge.
    const double r = std::max(0.0, std::min(ringRadius(), std::min(width(), height()) / 2.0 - halfStroke));
    const QRectF circle(ringCentre() - QPointF(r, r), QSizeF(2 * r, 2 * r));
    auto stroke = [&](const ShapeLayer& layer, double end) {
        // A layer that was never configured, or an end of 0 or less, draws nothing; an end above 1
        // draws the full circle.
        if (!layer.added || end <= 0.0)
            return;
        QPen pen(layer.strokeColor, layer.lineWidth);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        const double fraction = std::min(end, 1.0);
        if (fraction >= 1.0) {
            painter.drawEllipse(circle);
            return;
        }
        QPainterPath arc;
        // Qt measures angles counter-clockwise from 3 o'clock, so 90 is the top and a negative
        // sweep runs clockwise. The flat cap makes the arc stop exactly at its fraction.
        arc.arcMoveTo(circle, 90.0);
        arc.arcTo(circle, 90.0, -360.0 * fraction); // clockwise from 12 o'clock
        painter.drawPath(arc);
    };
    stroke(tracklayer_, tracklayer_.strokeEnd);
    stroke(progressLayer_, presented_);
}

} // namespace OVBasePackage
