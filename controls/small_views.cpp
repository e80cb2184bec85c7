/*
 * Implements small widgets of the package and two timed effects driven by the UI clock. BlinkCycle
 * is a state machine shared by BlinkImageView and CircleButton. It swaps in a given image, brings
 * back the remembered one a second later, and starts the next round after another second, until
 * shouldBlink is cleared; it reaches the view only through its get and set functions.
 * UIImageViewAligned lets an inner image view draw the image and moves that view against the
 * chosen edges when the size, image or alignment changes. The free blink functions pulse a
 * widget's alpha back and forth, keyed by a generation number stored on the widget, so that a new
 * blink or stopBlink silences any earlier pulse chain.
 */
#include "controls/small_views.h"

#include "platform/ui/ui_clock.h"

#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace OVBasePackage {

using platform::ui::UiClock;

// ---- BlinkCycle

BlinkCycle::BlinkCycle(QObject* owner, std::function<QImage()> get, std::function<void(const QImage&)> set)
    : owner_(owner), get_(std::move(get)), set_(std::move(set))
{
}

void BlinkCycle::startBlinking(const QImage& image)
{
    // A second start while a cycle runs is ignored: the new image is dropped and the running cycle
    // keeps its own.
    if (isBlinking)
        return;
    shouldBlink = true;
    isBlinking = true;
    // The first step runs on a later turn of the UI clock and is tied to owner_. The image is
    // captured by value, so the caller's later changes do not reach the cycle.
    UiClock::current().schedule(0.0, owner_, [this, image]() { showGiven(image); });
}

void BlinkCycle::showGiven(const QImage& image)
{
    if (!shouldBlink) {
        isBlinking = false;
        return;
    }
    // The current image is read just before the swap, so a view showing A and asked to blink B
    // shows B for a second and then A again.
    const QImage remembered = get_();
    set_(image);
    UiClock::current().schedule(1.0, owner_,
                                [this, image, remembered]() { showRemembered(image, remembered); });
}

void BlinkCycle::showRemembered(const QImage& image, const QImage& remembered)
{
    if (!shouldBlink) {
        isBlinking = false; // the given image stays
        return;
    }
    set_(remembered);
    UiClock::current().schedule(1.0, owner_, [this, image]() { endRound(image); });
}

void BlinkCycle::endRound(const QImage& image)
{
    // isBlinking is false between rounds. If stopBlinking was called during the last second, the
    // cycle ends here with the remembered image showing.
    isBlinking = false;
    if (!shouldBlink)
        return;
    shouldBlink = true;
    isBlinking = true;
    UiClock::current().schedule(0.0, owner_, [this, image]() { showGiven(image); });
}

BlinkImageView::BlinkImageView(const QImage& image, QWidget* parent)
    : platform::ui::ImageView(image, parent),
      cycle_(
          this, [this]() { return this->image(); }, [this](const QImage& i) { setImage(i); })
{
}

CircleButton::CircleButton(QWidget* parent)
    : platform::ui::Button(QString(), parent),
      cycle_(
          this, [this]() { return image(); }, [this](const QImage& i) { setImage(i); })
{
}

void CircleButton::resizeEvent(QResizeEvent* event)
{
    platform::ui::Button::resizeEvent(event);
    // Half the width as corner radius gives a circle only for a square button; the radius is set
    // again on every resize.
    layer().cornerRadius = width() / 2.0;
}

// ---- CircleView

CircleView::CircleView(QWidget* parent) : platform::ui::View(parent) {}

void CircleView::resizeEvent(QResizeEvent* event)
{
    platform::ui::View::resizeEvent(event);
    layer().cornerRadius = width() / 2.0;
    layer().borderColor = Qt::black;
    layer().borderWidth = 1.0;
}

// ---- CurveView

CurveView::CurveView(QWidget* parent) : platform::ui::View(parent) {}

// The quadratic's control point is at the bottom middle, so the top edge is 40 above the bottom at
// the sides and 20 above it at the centre, e.g. width 300 and height 100 give a top edge through
// (0, 60), (150, 80) and (300, 60).
QPainterPath CurveView::bandPath(double w, double h)
{
    QPainterPath path;
    path.moveTo(0, h - 40);
    path.quadTo(w / 2.0, h, w, h - 40);
    path.lineTo(w, h);
    path.lineTo(0, h);
    path.closeSubpath();
    return path;
}

void CurveView::resizeEvent(QResizeEvent* event)
{
    platform::ui::View::resizeEvent(event);
    shape_ = bandPath(width(), height());
    // The colour is copied only here, which is why setFillColor shows only after the next resize.
    shapeColor_ = fillColor_;
    update();
}

void CurveView::paintEvent(QPaintEvent* event)
{
    platform::ui::View::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape_, shapeColor_);
}

// ---- UIImageViewAligned

UIImageViewAligned::UIImageViewAligned(const QImage& image, QWidget* parent)
    : platform::ui::ImageView({}, parent)
{
    setupRealImageView(image);
}

void UIImageViewAligned::setupRealImageView(const QImage& image)
{
    // The inner view starts out filling the bounds with this view's content mode, and it lets
    // mouse events pass through to this view.
    realImageView_ = new platform::ui::ImageView(image, this);
    realImageView_->setGeometry(rect());
    realImageView_->setContentMode(contentMode());
    realImageView_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QImage UIImageViewAligned::image() const
{
    // QPointer becomes null if the inner view is deleted; then the image is empty, and setImage
    // and updateLayout do nothing.
    return realImageView_ ? realImageView_->image() : QImage();
}

void UIImageViewAligned::setImage(const QImage& image)
{
    if (!realImageView_)
        return;
    realImageView_->setImage(image);
    updateLayout();
}

void UIImageViewAligned::setAlignment(UIImageViewAlignmentMask alignment)
{
    if (alignment == alignment_)
        return;
    alignment_ = alignment;
    updateLayout();
}

void UIImageViewAligned::setBit(int member, bool on)
{
    UIImageViewAlignmentMask next = alignment_;
    // For example, topLeft (5) with setAlignLeft(false) gives 4, top only; setAlignment then lays
    // the image out only if the value changed.
    next.rawValue = on ? (next.rawValue | member) : (next.rawValue & ~member);
    setAlignment(next);
}

QSizeF UIImageViewAligned::realContentSize() const
{
    const QSizeF bounds = size();
    const QSizeF imageSize = platform::ui::logicalSize(image());
    // An image with no area makes the content take the full bounds.
    if (imageSize.isEmpty())
        return bounds;
    // Scale factors per axis: 200 × 100 bounds and a 50 × 50 image give sx 4 and sy 2, so aspect
    // fit gives 100 × 100 and aspect fill gives 200 × 200.
    double sx = bounds.width() / imageSize.width();
    double sy = bounds.height() / imageSize.height();
    switch (contentMode()) {
    case platform::ui::ContentMode::ScaleToFill:
        break;
    case platform::ui::ContentMode::ScaleAspectFit:
        sx = sy = std::min(sx, sy);
        break;
    case platform::ui::ContentMode::ScaleAspectFill:
        sx = sy = std::max(sx, sy);
        break;
    default:
        // Every other content mode keeps the image at its own logical size.
        return imageSize;
    }
    return {imageSize.width() * sx, imageSize.height() * sy};
}

void UIImageViewAligned::updateLayout()
{
    if (!realImageView_)
        return;
    const QSizeF content = realContentSize();
    const double W = width();
    const double H = height();
    double x = (W - content.width()) / 2.0;
    // Left wins over right, and top over bottom, when both are set. With neither set, the image is
    // centred, and content larger than the view gives a negative offset.
    if (alignment_.contains(UIImageViewAlignmentMask::left))
        x = 0.0;
    else if (alignment_.contains(UIImageViewAlignmentMask::right))
        x = W - content.width();
    double y = (H - content.height()) / 2.0;
    if (alignment_.contains(UIImageViewAlignmentMask::top))
        y = 0.0;
    else if (alignment_.contains(UIImageViewAlignmentMask::bottom))
        y = H - content.height();
    // Rounded outward to whole points.
    const double left = std::floor(x);
    const double topEdge = std::floor(y);
    const double right = std::ceil(x + content.width());
    const double bottomEdge = std::ceil(y + content.height());
    // For example, x 12.5 and content width 75 give left 12 and right 88, so the inner frame is 76
    // wide.
    realImageView_->setGeometry(QRectF(left, topEdge, right - left, bottomEdge - topEdge).toRect());
}

void UIImageViewAligned::resizeEvent(QResizeEvent* event)
{
    platform::ui::ImageView::resizeEvent(event);
    updateLayout();
}

void UIImageViewAligned::paintEvent(QPaintEvent* event)
{
    platform::ui::View::paintEvent(event); // only the inner view draws the image
}

// ---- blink

namespace {
// Holds the widget's current blink generation in a dynamic property; a missing property reads as
// 0.
const char* const kBlinkProperty = "ovBlinkGeneration";

void pulse(QPointer<QWidget> view, int generation, double from, double to, double seconds)
{
    // Each half-pulse checks that its generation is still current, so once blink or stopBlink
    // raises the number, the old chain ends at its next step.
    if (!view || view->property(kBlinkProperty).toInt() != generation)
        return;
    // Each animation's finishing call swaps from and to, so a label runs 1 → 0.4 → 1 → 0.4 for as
    // long as its generation holds.
    UiClock::current().animate(
        seconds, view,
        [view, generation, from, to](double t) {
            if (view && view->property(kBlinkProperty).toInt() == generation)
                platform::ui::setAlpha(view, from + (to - from) * t);
        },
        [view, generation, from, to, seconds]() { pulse(view, generation, to, from, seconds); });
}

int nextBlinkGeneration(QWidget* view)
{
    const int generation = view->property(kBlinkProperty).toInt() + 1;
    view->setProperty(kBlinkProperty, generation);
    return generation;
}
} // namespace

void blink(QLabel* label)
{
    if (!label)
        return;
    const int generation = nextBlinkGeneration(label);
    // Full alpha is set at once, before the first fade.
    platform::ui::setAlpha(label, 1.0);
    pulse(label, generation, 1.0, 0.4, 1.2);
}

void blink(QWidget* view)
{
    // Labels are sent to the other overload, so they fade from 1 to 0.4 at once instead of rising
    // from 0 to 1 on the next turn.
    if (auto* label = qobject_cast<QLabel*>(view)) {
        blink(label);
        return;
    }
    if (!view)
        return;
    const int generation = nextBlinkGeneration(view);
    // The guard lets the deferred step skip a widget that was deleted before the step runs.
    QPointer<QWidget> guard(view);
    UiClock::current().schedule(0.0, view, [guard, generation]() {
        if (!guard)
            return;
        platform::ui::setAlpha(guard, 0.0);
        pulse(guard, generation, 0.0, 1.0, 0.9);
    });
}

void stopBlink(QWidget* view)
{
    // Raising the generation is enough to stop the pulse; the alpha stays wherever the last step
    // left it.
    if (view)
        nextBlinkGeneration(view);
}

// ---- UIPaddedTextField

UIPaddedTextField::UIPaddedTextField(QWidget* parent) : QLineEdit(parent)
{
    // Qt's text margins give the live field its 10-point inset; textRect computes the same
    // rectangle for any given bounds.
    setTextMargins(padding);
}

QRectF UIPaddedTextField::textRect(const QRectF& bounds)
{
    // For example, bounds of 200 × 30 at the origin give (10, 0, 180, 30).
    return {bounds.x() + padding.left(), bounds.y() + padding.top(),
            bounds.width() - (padding.left() + padding.right()),
            bounds.height() - (padding.top() + padding.bottom())};
}

// ---- LCTextLayer

LCTextLayer::LCTextLayer(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void LCTextLayer::setString(const QString& text)
{
    text_ = text;
    // The text is also set as the accessible name, so assistive tools read what is drawn.
    setAccessibleName(text);
    update();
}

void LCTextLayer::setFontSize(double size)
{
    fontSize_ = size;
    update();
}

void LCTextLayer::setForegroundColor(const QColor& color)
{
    color_ = color;
    update();
}

double LCTextLayer::textOffset() const
{
    // For example, height 60 and font size 36 give (60 − 36) / 2 − 3.6 = 8.4.
    return (height() - fontSize_) / 2.0 - fontSize_ / 10.0;
}

void LCTextLayer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.save();
    painter.translate(0, textOffset());
    QFont font = this->font();
    // The pixel size is rounded and kept at 1 or more, e.g. 36.4 gives 36 and 0.2 gives 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(fontSize_))));
    painter.setFont(font);
    painter.setPen(color_);
    // The text box is 1.3 font sizes tall from the shifted origin, with the text centred
    // horizontally along its top.
    painter.drawText(QRectF(0, 0, width(), fontSize_ * 1.3), Qt::AlignHCenter | Qt::AlignTop, text_);
    painter.restore();
}

} // namespace OVBasePackage
