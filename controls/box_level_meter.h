#pragma once

#include "controls/pinned_base_view.h"

#include <QColor>
#include <QList>

namespace OVBasePackage {

class ResourceBundle;

// A stereo level meter drawn as a row of boxes per channel, lowest level first; the boxes below the level are
// lit green, yellow or red, the rest grey. Subclasses give the number of boxes, the thresholds and the red
// limit. Created from its nib only. Main thread only.
class BoxLevelMeter : public PinnedBaseView
{
    Q_OBJECT
public:
    static constexpr double volumeCorrectionFactor = 1.8;

    ResourceBundle* nibBundle() const override;

    double leftVolume() const { return leftVolume_; }
    double rightVolume() const { return rightVolume_; }
    // Stores the level, scales it by 1.8 × √2 and repaints that side. Not clamped.
    void setLeftVolume(double volume);
    void setRightVolume(double volume);
    double internalLeftVolume() const { return internalLeftVolume_; }
    double internalRightVolume() const { return internalRightVolume_; }

    const QColor silentColor = QColor::fromRgbF(1, 1, 1, 0.3f);
    const QColor yellowColor = QColor::fromRgbF(1, 1, 0, 0.6f);
    const QColor greenColor = QColor::fromRgbF(0, 1, 0, 0.6f);
    const QColor redColor = QColor::fromRgbF(1, 0, 0, 0.6f);

    const QList<platform::ui::View*>& leftBoxes() const { return leftBoxes_; }
    const QList<platform::ui::View*>& rightBoxes() const { return rightBoxes_; }
    virtual void updateLeftBoxes();
    virtual void updateRightBoxes();
    // One colour per box for a scaled level, lowest box first.
    virtual QList<QColor> colors(double level) const;

    int boxCount() const { return boxCount_; }
    // The threshold of box k and the limit above which a lit box is red.
    virtual double threshold(int k) const = 0;
    virtual double redLimit() const = 0;

protected:
    BoxLevelMeter(int boxCount, QWidget* parent);
    // Connects the box outlets and paints every box silent; subclasses call it after setupFromNib().
    void connectBoxes();

private:
    int boxCount_;
    double leftVolume_ = 0.0;
    double rightVolume_ = 0.0;
    double internalLeftVolume_ = 0.0;
    double internalRightVolume_ = 0.0;
    QList<platform::ui::View*> leftBoxes_;
    QList<platform::ui::View*> rightBoxes_;
};

// 20 boxes per channel at thresholds k × 0.05; the top box red.
class HorizontalVolumeMeterView : public BoxLevelMeter
{
    Q_OBJECT
public:
    explicit HorizontalVolumeMeterView(QWidget* parent = nullptr);
    double threshold(int k) const override { return k * 0.05; }
    double redLimit() const override { return 0.9; }
};

// 10 boxes per channel at thresholds 0.05 + k × 0.1; the top two red.
class VerticalVolumeMeterView : public BoxLevelMeter
{
    Q_OBJECT
public:
    explicit VerticalVolumeMeterView(QWidget* parent = nullptr);
    double threshold(int k) const override { return 0.05 + k * 0.1; }
    double redLimit() const override { return 0.8; }
};

} // namespace OVBasePackage
