/*
 * Drives the two rows of level boxes. Each set…Volume call stores the raw level, keeps a scaled
 * copy and repaints its side, and colors() picks each box's colour from the subclass's threshold
 * and red limit. The box views come from the nib through outlets named leftBoxN and rightBoxN, so
 * connectBoxes has to run after setupFromNib. Until it runs the box lists are empty and a repaint
 * changes nothing.
 */
#include "controls/box_level_meter.h"

#include "controls/package_resources.h"

#include <cmath>

namespace OVBasePackage {

BoxLevelMeter::BoxLevelMeter(int boxCount, QWidget* parent) : PinnedBaseView(parent), boxCount_(boxCount) {}

ResourceBundle* BoxLevelMeter::nibBundle() const
{
    return &packageResourceBundle();
}

void BoxLevelMeter::connectBoxes()
{
    for (int k = 0; k < boxCount_; ++k) {
        leftBoxes_.append(
            outlet<platform::ui::View>(QStringLiteral("leftBox%1").arg(k).toLatin1().constData()));
        rightBoxes_.append(
            outlet<platform::ui::View>(QStringLiteral("rightBox%1").arg(k).toLatin1().constData()));
    }
    updateLeftBoxes();
    updateRightBoxes();
}

void BoxLevelMeter::setLeftVolume(double volume)
{
    leftVolume_ = volume;
    // Example: 0.3 × 1.8 × √2 ≈ 0.764. On the 20-box meter this lights boxes 0 to 15 (15 × 0.05 =
    // 0.75 is below 0.764, 16 × 0.05 = 0.8 is above), the upper lit ones yellow and none red.
    internalLeftVolume_ = leftVolume_ * volumeCorrectionFactor * std::sqrt(2.0);
    updateLeftBoxes();
}

void BoxLevelMeter::setRightVolume(double volume)
{
    rightVolume_ = volume;
    internalRightVolume_ = rightVolume_ * volumeCorrectionFactor * std::sqrt(2.0);
    updateRightBoxes();
}

QList<QColor> BoxLevelMeter::colors(double level) const
{
    QList<QColor> out;
    for (int k = 0; k < boxCount_; ++k) {
        const double t = threshold(k);
        // The test is written as !(level > t), so a box stays silent at exactly its threshold and
        // for a NaN level. The horizontal meter's box 0 has threshold 0, so any positive level
        // lights it. Red and yellow follow the box's own threshold, not how far the level passes
        // it.
        if (!(level > t))
            out.append(silentColor);
        else if (t > redLimit())
            out.append(redColor);
        else if (t > 0.6)
            out.append(yellowColor);
        else
            out.append(greenColor);
    }
    return out;
}

void BoxLevelMeter::updateLeftBoxes()
{
    const QList<QColor> c = colors(internalLeftVolume_);
    // Bounded by both sizes, so this is a no-op while the outlet lists are still empty.
    for (qsizetype k = 0; k < leftBoxes_.size() && k < c.size(); ++k)
        leftBoxes_[k]->setBackgroundColor(c[k]);
}

void BoxLevelMeter::updateRightBoxes()
{
    const QList<QColor> c = colors(internalRightVolume_);
    for (qsizetype k = 0; k < rightBoxes_.size() && k < c.size(); ++k)
        rightBoxes_[k]->setBackgroundColor(c[k]);
}

// The nib must provide this many leftBox and rightBox outlets per side: 20 here, 10 for the
// vertical meter.
HorizontalVolumeMeterView::HorizontalVolumeMeterView(QWidget* parent) : BoxLevelMeter(20, parent)
{
    setupFromNib();
    connectBoxes();
}

VerticalVolumeMeterView::VerticalVolumeMeterView(QWidget* parent) : BoxLevelMeter(10, parent)
{
    setupFromNib();
    connectBoxes();
}

} // namespace OVBasePackage
