#pragma once

#include <QColor>
#include <QWidget>

namespace OVBasePackage {

// One stroked ring of the circular progress (what a shape layer held).
struct ShapeLayer
{
    QColor strokeColor;
    double lineWidth = 0.0;
    double strokeEnd = 0.0; // fraction of the circle drawn, from the top, clockwise
    bool added = false;     // configured and drawn
};

// A ring that fills clockwise from the top over a faint full track. The circle is computed from the view's
// size when it is painted, so the ring follows every resize. Main thread only.
class OVCircularProgressView : public QWidget
{
    Q_OBJECT
public:
    explicit OVCircularProgressView(QWidget* parent = nullptr);

    ShapeLayer& progressLayer() { return progressLayer_; }
    ShapeLayer& tracklayer() { return tracklayer_; }
    const ShapeLayer& progressLayer() const { return progressLayer_; }
    const ShapeLayer& tracklayer() const { return tracklayer_; }

    void setProgressColor(const QColor& color);
    QColor progressColor() const { return progressLayer_.strokeColor; }
    void setTrackColor(const QColor& color);
    QColor trackColor() const { return tracklayer_.strokeColor; }

    virtual void configureLayer(ShapeLayer& layer, double lineWidth, double strokeEnd);
    // The arc's end becomes progress at once.
    virtual void setProgress(float progress);
    // Animates the arc from 0 to progress (linear), replacing a running one; the arc's end stays at progress.
    virtual void animateProgress(double duration, float progress);
    // The arc's end as drawn now (differs from progressLayer().strokeEnd while an animation runs).
    double presentedStrokeEnd() const { return presented_; }

    // Centre and radius of the ring for the current size: radius (width − 1.5) / 2.
    QPointF ringCentre() const;
    double ringRadius() const;

    QSize sizeHint() const override { return {120, 120}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ShapeLayer progressLayer_;
    ShapeLayer tracklayer_;
    double presented_ = 0.0;
    int animation_ = 0;
};

} // namespace OVBasePackage
