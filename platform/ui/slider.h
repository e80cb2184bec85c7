#pragma once

#include <QImage>
#include <QPointer>
#include <QSlider>

#include <algorithm>
#include <functional>

class QLabel;

namespace platform::ui {

// An image drawn into any width: fixed caps at both ends, the middle tiled (the platform's resizable image).
struct ResizableImage
{
    QImage image;
    double capLeft = 0.0;  // points
    double capRight = 0.0; // points
    bool isNull() const { return image.isNull(); }
    void draw(QPainter& painter, const QRectF& target) const;
};

// A horizontal slider over doubles (the platform slider). QSlider counts in integers, so the exact double the
// owner set is kept beside the integer position: value() returns it unchanged. Only the user's drags, taps
// and keys emit valueChanged(); setValue() never does. Main thread only.
class Slider : public QSlider
{
    Q_OBJECT
public:
    static constexpr double kThumbSize = 31.0; // points
    static constexpr int kSteps = 10000;       // integer positions of the underlying QSlider

    explicit Slider(QWidget* parent = nullptr);

    double value() const { return value_; }
    // Clamped to the range; kept exactly otherwise. Emits nothing.
    void setValue(double value);
    void setRange(double minimum, double maximum);
    double minimumValue() const { return minimum_; }
    double maximumValue() const { return maximum_; }

    // Geometry in the slider's own coordinates, as the platform slider computes it.
    virtual QRectF trackRect(const QRectF& bounds) const;
    virtual QRectF thumbRect(const QRectF& bounds, const QRectF& track, double value) const;
    QRectF currentThumbRect() const;

    void setMinimumTrackImage(const ResizableImage& image);
    void setMaximumTrackImage(const ResizableImage& image);
    const ResizableImage& minimumTrackImage() const { return minImage_; }
    const ResizableImage& maximumTrackImage() const { return maxImage_; }
    void setMinimumTrackTintColor(const QColor& color);
    void setMaximumTrackTintColor(const QColor& color);
    void setThumbTintColor(const QColor& color);

    QSize sizeHint() const override;

    // What assistive technology reads as the value: the text set here (a gain "2.0x"), else the text shown
    // on the thumb, else the text of the value label, else the value itself. The value interface always
    // carries value(), never the integer step position.
    QString accessibleValueText() const;
    void setAccessibleValueText(const QString& text);
    // The number assistive technology reads for a value of this slider: the value itself, unless the owner
    // shows another number for it (a gain slider's position shows as a gain). The inverse turns a number a
    // reader sets back into a value.
    void setShownNumber(std::function<double(double value)> toShown,
                        std::function<double(double shown)> toValue);
    double shownNumber(double value) const { return toShown_ ? toShown_(value) : value; }
    double valueForShownNumber(double shown) const { return toValue_ ? toValue_(shown) : shown; }
    // The label beside the slider that shows its value ("2.0" beside a band's gain): read as the value, and
    // named to assistive technology as the element the slider controls.
    void setValueLabel(QLabel* label);
    QLabel* valueLabel() const;
    // For a control that draws this (hidden) slider in its own way and hands it the input: assistive
    // technology sees the control as this slider, with its value, range and value text.
    void drawnBy(QWidget* control);
    static constexpr const char* kDrawnSliderProperty = "platformDrawnSlider";
    // Sets the value as a user would (emits valueChanged()); a value that is not a finite number is refused.
    void setValueFromAccessibility(double value) { setFromUser(value); }
    // A number a screen reader sets (in the numbers the slider shows). Refused, and nothing changes, when it
    // is not finite or lies outside the range. With a key stepper it moves at least one step towards it and
    // at most readerRaiseSteps steps upwards (see setReaderRaiseLimit). Returns whether it was taken.
    bool setShownNumberFromReader(double shown);
    // How many key steps one reader call may raise the value; 0 (the default) sets no limit.
    void setReaderRaiseLimit(int steps) { readerRaiseSteps_ = std::max(0, steps); }
    // The smallest change a reader can ask for at the value now, in shown numbers (one key step).
    double shownStepSize() const;

    // Every value a user's input proposes (drag, click, keys, wheel, reader) passes through the snapper
    // before it is taken: a slider whose label shows steps takes only values the label can show.
    using Snapper = std::function<double(double value)>;
    void setSnapper(Snapper snapper) { snapper_ = std::move(snapper); }

    // The value `steps` key steps away from `value` (negative steps go down); the result is clamped to the
    // range.
    using KeyStepper = std::function<double(double value, int steps)>;
    // Makes the keys step through the values the owner shows instead of the integer positions: an arrow is
    // one step, a Page key pageSteps, Home goes to the minimum and End does nothing (no single key takes the
    // value to the top at once); a notch of the mouse wheel is one step. An empty stepper gives the keys and
    // the wheel back to QSlider.
    void setKeyStepper(KeyStepper stepper, int pageSteps);

    // For a slider whose label shows its value in steps of labelStep (0.1 for one decimal, 1 for whole
    // numbers): every input (drag, click, keys, wheel, a reader) lands on a number the label can show, inside
    // the range. An arrow key or a wheel notch moves keySteps label steps, a Page key pageSteps arrows; Home
    // and End go to the ends unless endKeyToTop is false (a level that must never reach its top at once).
    void setLabelSteps(double labelStep, int keySteps, int pageSteps, bool endKeyToTop = true);
    // value on the label's steps, inside the range (an end that is no step gives way to the nearest step
    // inside). value itself without label steps.
    double onLabelStep(double value) const;

signals:
    // The user changed the value (every step of a drag).
    void valueChanged(double value);
    // The user let go of the thumb.
    void trackingEnded(double value);

protected:
    // Whether a press at pos starts a drag; the platform slider starts only on (or near) the thumb.
    virtual bool beginTracking(const QPointF& pos);
    // The text a subclass shows on or over the thumb; empty when it shows none.
    virtual QString thumbText() const { return {}; }
    // Called after the value changed by the user, before valueChanged() is emitted.
    virtual void userValueChanged() {}
    // Runs first in every drawing pass; the track images may be replaced here.
    virtual void prepareToPaint() {}
    // A layout pass: after every resize, move, re-parenting, show and value change.
    virtual void layoutSubviews() {}

    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int toPosition(double value) const;
    void announceValue();
    void setFromUser(double value);
    void trackTo(const QPointF& pos);

    double minimum_ = 0.0;
    double maximum_ = 1.0;
    double value_ = 0.0;
    bool tracking_ = false;
    double grabOffset_ = 0.0;
    QString accessibleValueText_;
    QPointer<QLabel> valueLabel_;
    QPointer<QWidget> drawingControl_;
    KeyStepper keyStepper_;
    std::function<double(double)> toShown_;
    std::function<double(double)> toValue_;
    int pageKeySteps_ = 1;
    double labelStep_ = 0.0;
    bool endKeyToTop_ = false;
    int readerRaiseSteps_ = 0;
    int wheelEighths_ = 0; // wheel travel not yet a whole notch (a fine-grained wheel or touchpad)
    Snapper snapper_;
    bool painting_ = false;
    ResizableImage minImage_;
    ResizableImage maxImage_;
    QColor minTint_{10, 132, 255};
    QColor maxTint_{200, 200, 205};
    QColor thumbTint_{Qt::white};
};

// The platform's haptic tick. Desktops have no haptics, so the default does nothing; tests count ticks.
class ImpactFeedbackGenerator
{
public:
    virtual ~ImpactFeedbackGenerator() = default;
    virtual void prepare() {}
    virtual void impactOccurred() {}
};

} // namespace platform::ui
