/*
 * Implements a horizontal slider that holds a double value over a range of any direction, while
 * QSlider underneath only keeps an integer position from 0 to kSteps. Every change made by the
 * user, whether by mouse drag, arrow or page keys, wheel or a screen reader, goes through
 * setFromUser(), which clamps and snaps the value, redraws, announces it and emits valueChanged.
 * setValue() and setRange() are the quiet programmatic path, with no user signal. An accessibility
 * factory, installed by the first slider made, shows screen readers the value in shown numbers. It
 * covers the slider itself or any control that draws it through drawnBy().
 */
#include "platform/ui/slider.h"

#include "platform/core/label_step.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform::ui {

// Draws the image in three parts: the two caps at their natural width, and the middle slice tiled,
// never stretched, across what remains; all widths are in logical pixels, the image's pixels
// divided by its device pixel ratio.
void ResizableImage::draw(QPainter& painter, const QRectF& target) const
{
    if (image.isNull() || target.width() <= 0.0)
        return;
    const double ratio = image.devicePixelRatio();
    const double w = image.width() / ratio;
    const double h = image.height() / ratio;
    // When the target is narrower than both caps, the left cap takes what it can and the right
    // gets the rest. For a width of 15 with caps of 10 and 10, left is 10 and right 5, taken from
    // the image's right edge.
    const double left = std::min(capLeft, target.width());
    const double right = std::min(capRight, std::max(0.0, target.width() - left));
    auto source = [&](double x, double width) { return QRectF(x * ratio, 0, width * ratio, h * ratio); };
    painter.drawImage(QRectF(target.left(), target.top(), left, target.height()), image, source(0, left));
    painter.drawImage(QRectF(target.right() - right, target.top(), right, target.height()), image,
                      source(w - right, right));
    // Example: an image 30 wide with caps of 10 and 10 gives a middle slice of 10; a target of 55
    // tiles pieces of 10, 10, 10 and 5 between the caps.
    const double middleSource = w - capLeft - capRight;
    if (middleSource <= 0.0)
        return;
    double x = target.left() + left;
    const double end = target.right() - right;
    // The small tolerance stops the loop from drawing a near-zero sliver left over by
    // floating-point error.
    while (x < end - 1e-6) {
        const double piece = std::min(middleSource, end - x);
        painter.drawImage(QRectF(x, target.top(), piece, target.height()), image, source(capLeft, piece));
        x += piece;
    }
}

namespace {

// QSlider's own accessible interface reports the integer step position; this one reports the double value
// the owner set (and its text), so a screen reader says what the user sees. The control it stands for is the
// kit slider itself, or a control that draws a hidden kit slider in its own way (turned upright, say).
class SliderAccessible final : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    SliderAccessible(QWidget* control, Slider* slider)
        : QAccessibleWidget(control, QAccessible::Slider), slider_(slider)
    {
    }

    // Once the Slider is gone the interface reports invalid, even when the drawing control still
    // lives.
    bool isValid() const override { return QAccessibleWidget::isValid() && !slider_.isNull(); }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    // A slider is a leaf: the hidden kit slider of a control that draws it is no element of its own.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Value)
            return slider_ ? slider_->accessibleValueText() : QString();
        return QAccessibleWidget::text(type);
    }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override
    {
        auto found = QAccessibleWidget::relations(match);
        // The value label, when set, is added as a Controlled relation only when that relation is
        // asked for.
        if (slider_ && slider_->valueLabel() && (match & QAccessible::Controlled))
            if (QAccessibleInterface* label = QAccessible::queryAccessibleInterface(slider_->valueLabel()))
                found.append({label, QAccessible::Controlled});
        return found;
    }
    // Plain doubles always, in the numbers the slider shows: the bridge hands these on as numbers, and a
    // reader says them.
    QVariant currentValue() const override { return slider_ ? slider_->shownNumber(slider_->value()) : 0.0; }
    void setCurrentValue(const QVariant& value) override
    {
        // A reader's new value is passed on as a shown number; values that cannot convert to
        // double are ignored.
        if (slider_ && value.canConvert<double>())
            slider_->setShownNumberFromReader(value.toDouble());
    }
    QVariant maximumValue() const override
    {
        return slider_ ? slider_->shownNumber(slider_->maximumValue()) : 0.0;
    }
    QVariant minimumValue() const override
    {
        return slider_ ? slider_->shownNumber(slider_->minimumValue()) : 0.0;
    }
    QVariant minimumStepSize() const override { return slider_ ? slider_->shownStepSize() : 0.0; }

private:
    QPointer<Slider> slider_;
};

QAccessibleInterface* sliderAccessibleFactory(const QString&, QObject* object)
{
    if (auto* slider = qobject_cast<Slider*>(object))
        return new SliderAccessible(slider, slider);
    if (auto* widget = qobject_cast<QWidget*>(object)) {
        const auto drawn = widget->property(Slider::kDrawnSliderProperty).value<QPointer<Slider>>();
        if (drawn)
            return new SliderAccessible(widget, drawn);
    }
    // Returning null leaves any other object to the other factories and Qt's own interfaces.
    return nullptr;
}

} // namespace

Slider::Slider(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    // The static local makes the factory install once per process, on the first slider built.
    static const bool factoryInstalled = (QAccessible::installFactory(sliderAccessibleFactory), true);
    Q_UNUSED(factoryInstalled);
    QSlider::setRange(0, kSteps);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(static_cast<int>(kThumbSize));
    // Keys and wheel move the integer position; they count as the user's changes.
    connect(this, &QSlider::actionTriggered, this, [this](int) {
        QMetaObject::invokeMethod(
            this,
            [this]() {
                if (!tracking_)
                    setFromUser(minimum_ + (maximum_ - minimum_) * QSlider::value() / double(kSteps));
            },
            Qt::QueuedConnection);
    });
}

QSize Slider::sizeHint() const
{
    return QSize(200, static_cast<int>(kThumbSize));
}

int Slider::toPosition(double value) const
{
    // An empty or reversed range always maps to position 0.
    if (maximum_ <= minimum_)
        return 0;
    return static_cast<int>(std::lround((value - minimum_) / (maximum_ - minimum_) * kSteps));
}

void Slider::setValue(double value)
{
    // std::clamp needs its lower bound first, so the bounds are ordered; a reversed range still
    // clamps between its two ends.
    value_ = std::clamp(value, std::min(minimum_, maximum_), std::max(minimum_, maximum_));
    {
        // Signals are blocked so the integer update triggers no QSlider signals; setValue is the
        // programmatic path and emits no valueChanged of its own.
        const QSignalBlocker blocker(this);
        QSlider::setValue(toPosition(value_));
    }
    update();
    layoutSubviews();
    announceValue();
}

QString Slider::accessibleValueText() const
{
    // The text a reader hears comes first from an explicit text, then from thumbText(), then from
    // the value label, and last from the bare value.
    if (!accessibleValueText_.isEmpty())
        return accessibleValueText_;
    const QString shown = thumbText();
    if (!shown.isEmpty())
        return shown;
    if (valueLabel_ && !valueLabel_->text().isEmpty())
        return valueLabel_->text();
    return QString::number(value_);
}

QLabel* Slider::valueLabel() const
{
    return valueLabel_;
}

void Slider::setValueLabel(QLabel* label)
{
    valueLabel_ = label;
    announceValue();
}

void Slider::drawnBy(QWidget* control)
{
    drawingControl_ = control;
    // The property lets the accessibility factory find this slider from the control, and
    // announcements are then sent for the control rather than this slider.
    control->setProperty(kDrawnSliderProperty, QVariant::fromValue(QPointer<Slider>(this)));
}

void Slider::setAccessibleValueText(const QString& text)
{
    accessibleValueText_ = text;
    announceValue();
}

void Slider::announceValue()
{
    // Nothing is built or sent while no assistive technology is listening.
    if (!QAccessible::isActive())
        return;
    // A drawn slider is seen through its control.
    QAccessibleValueChangeEvent event(drawingControl_ ? drawingControl_.data() : static_cast<QObject*>(this),
                                      shownNumber(value_));
    QAccessible::updateAccessibility(&event);
}

bool Slider::event(QEvent* event)
{
    // The base handles the event first; a change of size, position, parent or visibility then lays
    // out the subviews again, and the base's result is returned as is.
    const bool handled = QSlider::event(event);
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::ParentChange:
    case QEvent::Show:
    case QEvent::Hide:
        layoutSubviews();
        break;
    default:
        break;
    }
    return handled;
}

void Slider::setShownNumber(std::function<double(double)> toShown, std::function<double(double)> toValue)
{
    toShown_ = std::move(toShown);
    toValue_ = std::move(toValue);
    announceValue();
}

void Slider::setKeyStepper(KeyStepper stepper, int pageSteps)
{
    keyStepper_ = std::move(stepper);
    pageKeySteps_ = std::max(1, pageSteps);
}

void Slider::setLabelSteps(double labelStep, int keySteps, int pageSteps, bool endKeyToTop)
{
    // A step that is NaN, infinite or not positive is stored as 0.
    labelStep_ = std::isfinite(labelStep) && labelStep > 0.0 ? labelStep : 0.0;
    endKeyToTop_ = endKeyToTop;
    setSnapper([this](double value) { return onLabelStep(value); });
    const int arrow = std::max(1, keySteps);
    setKeyStepper(
        [this, arrow](double value, int steps) {
            // Example: with a label step of 0.5 and keySteps of 2, Right from 3.0 asks for 4.0
            // before snapping, and PageUp with pageSteps of 5 asks for 8.0.
            return onLabelStep(value + double(steps) * arrow * labelStep_);
        },
        pageSteps);
}

double Slider::onLabelStep(double value) const
{
    return platform::onLabelStep(value, labelStep_, minimum_, maximum_);
}

void Slider::keyPressEvent(QKeyEvent* event)
{
    // Without a stepper, keys keep QSlider's integer behaviour, which reaches the value through
    // the queued actionTriggered handler.
    if (!keyStepper_) {
        QSlider::keyPressEvent(event);
        return;
    }
    int steps = 0;
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Up:
        steps = 1;
        break;
    case Qt::Key_Left:
    case Qt::Key_Down:
        steps = -1;
        break;
    case Qt::Key_PageUp:
        steps = pageKeySteps_;
        break;
    case Qt::Key_PageDown:
        steps = -pageKeySteps_;
        break;
    case Qt::Key_Home:
        setFromUser(minimum_);
        event->accept();
        return;
    case Qt::Key_End:
        // Without endKeyToTop, End does nothing but is still accepted.
        if (endKeyToTop_)
            setFromUser(maximum_);
        event->accept(); // taken, so that it reaches no other control either
        return;
    default:
        QSlider::keyPressEvent(event);
        return;
    }
    // Inverted controls flip the direction of every stepped key, but not Home and End.
    if (invertedControls())
        steps = -steps;
    setFromUser(keyStepper_(value_, steps));
    event->accept();
}

void Slider::wheelEvent(QWheelEvent* event)
{
    if (!keyStepper_) {
        QSlider::wheelEvent(event);
        return;
    }
    // One notch (120 eighths of a degree) is one step, whatever the desktop's lines per notch; a finer wheel
    // adds up to notches.
    const QPoint delta = event->angleDelta();
    // A horizontal delta is used only when the vertical one is zero. Example: three trackpad
    // deltas of 40 add up to 120, which is one step with no remainder.
    wheelEighths_ += delta.y() != 0 ? delta.y() : delta.x();
    // Integer division truncates toward zero, so -130 gives -1 step and keeps -10 for the next
    // event.
    int steps = wheelEighths_ / QWheelEvent::DefaultDeltasPerStep;
    wheelEighths_ -= steps * QWheelEvent::DefaultDeltasPerStep;
    // The direction flips when exactly one of the event's natural scrolling and the slider's
    // inverted controls holds.
    if (event->inverted() != invertedControls())
        steps = -steps;
    if (steps != 0)
        setFromUser(keyStepper_(value_, steps));
    // The wheel is accepted even when no whole step has built up yet, so a parent scroll area does
    // not scroll under the slider.
    event->accept();
}

bool Slider::setShownNumberFromReader(double shown)
{
    // The range is checked in the numbers the reader sees: the top shown number maps back to the top exactly.
    const double least = std::min(shownNumber(minimum_), shownNumber(maximum_));
    const double most = std::max(shownNumber(minimum_), shownNumber(maximum_));
    // A non-finite or out-of-range number returns false, and the value is left unchanged.
    if (!std::isfinite(shown) || shown < least || shown > most)
        return false;
    const double asked =
        std::clamp(valueForShownNumber(shown), std::min(minimum_, maximum_), std::max(minimum_, maximum_));
    double target = snapper_ ? snapper_(asked) : asked;
    if (keyStepper_) {
        // A reader that adds a small increment is not held where it is by the snapping.
        const bool unmoved = !(target < value_) && !(target > value_);
        // Example: with a label step of 1 at value 3, a reader asking for 3.1 snaps back to 3, so
        // the slider moves one key step up instead.
        if (unmoved && (asked < value_ || asked > value_))
            target = keyStepper_(value_, asked > value_ ? 1 : -1);
        // With a raise limit set, an upward move from a reader goes at most that many key steps
        // above the current value.
        if (readerRaiseSteps_ > 0 && target > value_)
            target = std::min(target, keyStepper_(value_, readerRaiseSteps_));
    }
    setFromUser(target);
    return true;
}

double Slider::shownStepSize() const
{
    // Without a stepper, the step is one hundredth of the shown span.
    if (!keyStepper_)
        return (shownNumber(maximum_) - shownNumber(minimum_)) / 100.0;
    const double up = shownNumber(keyStepper_(value_, 1)) - shownNumber(value_);
    // At the top, where a step up cannot grow, the size of one step down is reported instead.
    return up > 0.0 ? up : shownNumber(value_) - shownNumber(keyStepper_(value_, -1));
}

void Slider::setRange(double minimum, double maximum)
{
    minimum_ = minimum;
    maximum_ = maximum;
    // The current value is clamped into the new range through the quiet path, so narrowing the
    // range sends no user change.
    setValue(value_);
}

void Slider::setFromUser(double value)
{
    if (!std::isfinite(value))
        return;
    const double lo = std::min(minimum_, maximum_), hi = std::max(minimum_, maximum_);
    const double clamped = std::clamp(value, lo, hi);
    // The snapped value is clamped again, because a snapper may round past either end of the
    // range.
    value_ = snapper_ ? std::clamp(snapper_(clamped), lo, hi) : clamped;
    {
        const QSignalBlocker blocker(this);
        QSlider::setValue(toPosition(value_));
    }
    update();
    layoutSubviews();
    announceValue();
    // Redraw, layout and announcement come before the hook and the signal, so listeners see a
    // slider that is already up to date.
    userValueChanged();
    emit valueChanged(value_);
}

QRectF Slider::trackRect(const QRectF& bounds) const
{
    const double height = 4.0;
    return QRectF(bounds.left() + 2.0, bounds.center().y() - height / 2.0,
                  std::max(0.0, bounds.width() - 4.0), height);
}

QRectF Slider::thumbRect(const QRectF& bounds, const QRectF& track, double value) const
{
    const double span = maximum_ - minimum_;
    const double fraction = span > 0.0 ? std::clamp((value - minimum_) / span, 0.0, 1.0) : 0.0;
    // The thumb runs from the left edge of the bounds to the right edge less its own width, so it
    // never leaves the widget. An empty or reversed span keeps it at the left.
    const double x = track.left() - 2.0 + (track.width() + 4.0 - kThumbSize) * fraction;
    return QRectF(x, bounds.center().y() - kThumbSize / 2.0, kThumbSize, kThumbSize);
}

QRectF Slider::currentThumbRect() const
{
    const QRectF bounds(rect());
    return thumbRect(bounds, trackRect(bounds), value_);
}

void Slider::setMinimumTrackImage(const ResizableImage& image)
{
    minImage_ = image;
    if (!painting_)
        update(); // a subclass may set its images while painting: no second paint for that
}

void Slider::setMaximumTrackImage(const ResizableImage& image)
{
    maxImage_ = image;
    if (!painting_)
        update();
}

void Slider::setMinimumTrackTintColor(const QColor& color)
{
    minTint_ = color;
    update();
}

void Slider::setMaximumTrackTintColor(const QColor& color)
{
    maxTint_ = color;
    update();
}

void Slider::setThumbTintColor(const QColor& color)
{
    thumbTint_ = color;
    update();
}

bool Slider::beginTracking(const QPointF& pos)
{
    // A press counts when it lands within 10 pixels around the thumb.
    return currentThumbRect().adjusted(-10, -10, 10, 10).contains(pos);
}

void Slider::trackTo(const QPointF& pos)
{
    const QRectF bounds(rect());
    const QRectF track = trackRect(bounds);
    const double usable = track.width() + 4.0 - kThumbSize;
    // A widget no wider than the thumb gives no room to drag in, so the move is ignored.
    if (usable <= 0.0)
        return;
    // This is thumbRect in reverse: grabOffset keeps the point where the thumb was grabbed under
    // the pointer, so the thumb does not jump when drag begins.
    const double fraction = std::clamp((pos.x() - grabOffset_ - (track.left() - 2.0)) / usable, 0.0, 1.0);
    setFromUser(minimum_ + (maximum_ - minimum_) * fraction);
}

void Slider::mousePressEvent(QMouseEvent* event)
{
    // Ignored presses go on to the parent, including any press away from the thumb's area, which
    // therefore does not jump the value.
    if (event->button() != Qt::LeftButton || !isEnabled() || !beginTracking(event->position())) {
        event->ignore();
        return;
    }
    tracking_ = true;
    const QRectF thumb = currentThumbRect();
    // A press inside the thumb keeps its offset; a press in the margin around it centres the thumb
    // under the pointer and moves it there at once.
    grabOffset_ = thumb.contains(event->position()) ? event->position().x() - thumb.left() : kThumbSize / 2.0;
    setSliderDown(true);
    if (!thumb.contains(event->position()))
        trackTo(event->position());
    event->accept();
}

void Slider::mouseMoveEvent(QMouseEvent* event)
{
    if (!tracking_) {
        event->ignore();
        return;
    }
    trackTo(event->position());
    event->accept();
}

void Slider::mouseReleaseEvent(QMouseEvent* event)
{
    if (!tracking_) {
        event->ignore();
        return;
    }
    tracking_ = false;
    setSliderDown(false);
    // trackingEnded carries the final value once per drag, after the valueChanged signals the drag
    // sent along the way.
    emit trackingEnded(value_);
    event->accept();
}

void Slider::paintEvent(QPaintEvent*)
{
    // While prepareToPaint runs, painting_ makes the track image setters skip update(), so setting
    // images during a paint does not ask for another one.
    painting_ = true;
    prepareToPaint();
    painting_ = false;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const QRectF track = trackRect(bounds);
    const QRectF thumb = currentThumbRect();
    // The track splits at the thumb's centre: the part of the minimum track is to its left, the
    // part of the maximum track to its right.
    const double split = thumb.center().x();
    const QRectF minPart(track.left(), track.top(), std::max(0.0, split - track.left()), track.height());
    const QRectF maxPart(split, track.top(), std::max(0.0, track.right() - split), track.height());
    if (!minImage_.isNull()) {
        // An image is drawn at its own logical height, centred vertically, and is not scaled to
        // the 4-pixel track.
        const double h = minImage_.image.height() / minImage_.image.devicePixelRatio();
        minImage_.draw(painter, QRectF(minPart.left(), bounds.center().y() - h / 2.0, minPart.width(), h));
    } else {
        painter.setPen(Qt::NoPen);
        // When the slider is disabled, only the minimum part is drawn lighter; the maximum part
        // and the thumb keep their colours.
        painter.setBrush(isEnabled() ? minTint_ : minTint_.lighter(150));
        painter.drawRoundedRect(minPart, track.height() / 2, track.height() / 2);
    }
    if (!maxImage_.isNull()) {
        const double h = maxImage_.image.height() / maxImage_.image.devicePixelRatio();
        maxImage_.draw(painter, QRectF(maxPart.left(), bounds.center().y() - h / 2.0, maxPart.width(), h));
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(maxTint_);
        painter.drawRoundedRect(maxPart, track.height() / 2, track.height() / 2);
    }
    const QRectF knob = thumb.adjusted(2, 2, -2, -2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 50));
    // A translucent copy of the knob, 1.5 pixels lower, is drawn first as its shadow.
    painter.drawEllipse(knob.translated(0, 1.5));
    painter.setBrush(thumbTint_);
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.drawEllipse(knob);
    // Keyboard focus is shown as a ring in the minimum track colour just outside the knob.
    if (hasFocus()) {
        painter.setPen(QPen(minTint_, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(knob.adjusted(-1, -1, 1, 1));
    }
}

} // namespace platform::ui
