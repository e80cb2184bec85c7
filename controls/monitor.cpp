/*
 * Turns decibel readings into a needle angle in two steps. scalePosition maps the smoothed level
 * piecewise-linearly onto dial units, and needleAngle turns those units into an angle for the
 * view's width. update keeps the previous smoothed value between calls, so successive readings
 * form a running filter. The nib must provide the needle outlet, since the constructor uses it at
 * once.
 */
#include "controls/monitor.h"

#include "controls/package_resources.h"
#include "platform/ui/view.h"

#include <algorithm>
#include <cmath>

namespace OVBasePackage {

Monitor::Monitor(QWidget* parent) : PinnedBaseView(parent)
{
    setupFromNib();
    needle_ = outlet<platform::ui::ImageView>("needle");
    needle_->setRotation(0.0, QPointF(0.5, 1.0)); // turns about the middle of its bottom edge
    needle_->layer().cornerRadius = 1.0;
}

ResourceBundle* Monitor::nibBundle() const
{
    return &packageResourceBundle();
}

double Monitor::scalePosition(double v)
{
    // The pieces meet at their bends: −10 → −38, −7 → −20, −5 → −2, −3 → 15, 0 → 32 and +3 → 54.
    if (v < -10.0)
        return (v + 10.0) * 2.1 - 38.0;
    if (v <= -7.0)
        return (v + 7.0) * 6.0 - 20.0;
    if (v <= -5.0)
        return (v + 5.0) * 9.0 - 2.0;
    if (v <= -3.0)
        return (v + 3.0) * 8.5 + 15.0;
    if (v <= 0.0)
        return v * 5.666666666666667 + 32.0;
    return (v - 3.0) * 7.333333333333333 + 54.0;
}

double Monitor::needleAngle(double s, double viewWidth)
{
    // Positions beyond ±70 are clamped. Example: 0 dB gives position 32, 32 / 215 ≈ 0.149, asin ≈
    // 0.149 rad, and on a 165-wide view the angle stays 0.149 rad.
    double p = s / 215.0;
    if (s > 70.0)
        p = 70.0 / 215.0;
    else if (s < -70.0)
        p = -70.0 / 215.0;
    return std::asin(p) * viewWidth / 165.0;
}

void Monitor::update(double db)
{
    double v = std::isfinite(db) ? db : -30.0;
    if (previousDbValueSet_)
        v = previousDbValue_ + (v - previousDbValue_) * 0.2;
    previousDbValue_ = v;
    previousDbValueSet_ = true;
    needle_->setRotation(needleAngle(scalePosition(v), width()), QPointF(0.5, 1.0));
}

} // namespace OVBasePackage
