#pragma once

#include "controls/thumb_text_label.h"
#include "platform/ui/slider.h"

#include <QColor>
#include <QImage>

#include <memory>

class QLabel;

namespace OVBasePackage {

// A slider with a label riding above its thumb; the owner writes the label's text.
class ThumbTextSlider : public platform::ui::Slider
{
    Q_OBJECT
public:
    explicit ThumbTextSlider(QWidget* parent = nullptr);
    QLabel* thumbTextLabel() const { return thumbText_.label(); }
    // The label's frame in the slider's coordinates.
    QRectF thumbTextLabelFrame() const { return thumbText_.frame(); }

protected:
    virtual void setupThumbTextLabel();
    void layoutSubviews() override;
    QString thumbText() const override;

private:
    ThumbTextLabel thumbText_;
};

// What the two centre-origin sliders share: the filled part of the track runs from the middle of the track to
// the thumb, and a value exactly on the middle gives a haptic tick.
class CenterOriginSliderBase : public platform::ui::Slider
{
    Q_OBJECT
public:
    QColor minimumTrackBackgroundColor() const { return minimumTrackBackgroundColor_; }
    QColor minimumTrackForegroundColor() const { return minimumTrackForegroundColor_; }
    QColor maximumTrackBackgroundColor() const { return maximumTrackBackgroundColor_; }
    QColor maximumTrackForegroundColor() const { return maximumTrackForegroundColor_; }
    void setMinimumTrackBackgroundColor(const QColor& color);
    void setMinimumTrackForegroundColor(const QColor& color);
    void setMaximumTrackBackgroundColor(const QColor& color);
    void setMaximumTrackForegroundColor(const QColor& color);
    double trackHeight() const { return trackHeight_; }
    void setTrackHeight(double height);
    bool isCenterFeedbackEnabled = true;

    const QImage& minimumBackgroundImage() const { return minimumBackgroundImage_; }
    const QImage& maximumBackgroundImage() const { return maximumBackgroundImage_; }
    const platform::ui::ResizableImage& minimumTrackStretchableImage() const
    {
        return minimumTrackStretchable_;
    }
    const platform::ui::ResizableImage& maximumTrackStretchableImage() const
    {
        return maximumTrackStretchable_;
    }
    // Gives the tick; a desktop has no haptics, so the default generator does nothing.
    std::shared_ptr<platform::ui::ImpactFeedbackGenerator> feedbackGenerator;

    // (minimum + maximum) / 2 in 32-bit floats.
    float middleValue() const;

    virtual void updateMinimumTrackImages();
    virtual void updateMaximumTrackImages();
    virtual void handleValueChange();
    virtual void applyTrackImages();

protected:
    explicit CenterOriginSliderBase(QWidget* parent);
    void prepareToPaint() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyMinimumSide();
    void applyMaximumSide();
    bool valueAtMostMiddle() const;

    QColor minimumTrackBackgroundColor_{170, 170, 170};
    QColor minimumTrackForegroundColor_{Qt::black};
    QColor maximumTrackBackgroundColor_{170, 170, 170};
    QColor maximumTrackForegroundColor_{Qt::black};
    double trackHeight_ = 1.5;
    QImage minimumBackgroundImage_;
    QImage maximumBackgroundImage_;
    platform::ui::ResizableImage minimumTrackStretchable_;
    platform::ui::ResizableImage maximumTrackStretchable_;
};

class CenterOriginSlider : public CenterOriginSliderBase
{
    Q_OBJECT
public:
    explicit CenterOriginSlider(QWidget* parent = nullptr);
};

// The centre-origin slider with the thumb label; the label is made white, size 10 at every layout pass.
class CenterOriginThumbTextSlider : public CenterOriginSliderBase
{
    Q_OBJECT
public:
    explicit CenterOriginThumbTextSlider(QWidget* parent = nullptr);
    QLabel* thumbTextLabel() const { return thumbText_.label(); }
    QRectF thumbTextLabelFrame() const { return thumbText_.frame(); }

protected:
    virtual void setupSlider();
    void layoutSubviews() override;
    QString thumbText() const override;

private:
    ThumbTextLabel thumbText_;
};

// A slider that starts tracking wherever a press lands inside it.
class ExtendedUISlider : public platform::ui::Slider
{
    Q_OBJECT
public:
    explicit ExtendedUISlider(QWidget* parent = nullptr);

protected:
    bool beginTracking(const QPointF& pos) override;
};

} // namespace OVBasePackage
