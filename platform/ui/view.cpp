/*
 * Draws the kit's widgets with QPainter. paintLayer turns a LayerStyle into a rounded fill and an
 * inset border, and View, Button and ImageView call it first in paintEvent, then draw their own
 * content on top. Button adds a pressed shade, a centred image, the focus ring and its title.
 * contrastRatio and readableTitleColor pick colours by luminance. alpha and setAlpha keep opacity
 * in a QGraphicsOpacityEffect that exists only while the value is below 1.
 */
#include "platform/ui/view.h"

#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace platform::ui {

double alpha(const QWidget* view)
{
    if (!view)
        return 0.0;
    // A widget with no effect, or with an effect of another kind, reads as fully opaque.
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect()))
        return effect->opacity();
    return 1.0;
}

void setAlpha(QWidget* view, double value)
{
    if (!view)
        return;
    if (value >= 1.0) {
        // Fully opaque: no effect at all. (An opacity effect at 1 also draws children at a wrong offset when
        // rendered at a device pixel ratio above 1.)
        if (view->graphicsEffect())
            view->setGraphicsEffect(nullptr);
        return;
    }
    // The effect is parented to the view, so it lives as long as the view does; values below 0 are
    // clamped to 0.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(view);
        view->setGraphicsEffect(effect);
    }
    effect->setOpacity(std::clamp(value, 0.0, 1.0));
}

void paintLayer(QPainter& painter, const QRectF& bounds, const LayerStyle& style)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The radius is capped at half the shorter side: a 40 by 20 rect with cornerRadius 30 gets 10,
    // a capsule.
    const double radius = std::min(style.cornerRadius, std::min(bounds.width(), bounds.height()) / 2.0);
    QPainterPath shape;
    shape.addRoundedRect(bounds, radius, radius);
    if (style.background.alpha() > 0)
        painter.fillPath(shape, style.background);
    if (style.borderWidth > 0.0 && style.borderColor.alpha() > 0) {
        // Centring the stroke half its width inside the bounds keeps all of it within them; the
        // radius shrinks by the same amount so the border follows the fill's curve.
        const double inset = style.borderWidth / 2.0;
        QPainterPath border;
        const QRectF r = bounds.adjusted(inset, inset, -inset, -inset);
        const double rr = std::max(0.0, radius - inset);
        border.addRoundedRect(r, rr, rr);
        painter.setPen(QPen(style.borderColor, style.borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(border);
    }
    painter.restore();
}

QSizeF logicalSize(const QImage& image)
{
    if (image.isNull())
        return {};
    // A 200 by 100 image at ratio 2 is 100 by 50 points.
    return QSizeF(image.size()) / image.devicePixelRatio();
}

// ---- View

View::View(QWidget* parent) : QWidget(parent) {}

void View::setBackgroundColor(const QColor& color)
{
    layer_.background = color;
    update();
}

void View::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintLayer(painter, QRectF(rect()), layer_);
}

void View::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
}

// ---- Button

Button::Button(const QString& title, QWidget* parent) : QPushButton(title, parent)
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
}

void Button::setImage(const QImage& image)
{
    image_ = image;
    update();
}

void Button::setTitleColor(const QColor& color)
{
    titleColor_ = color;
    update();
}

void Button::setWordWrap(bool wrap)
{
    wordWrap_ = wrap;
    update();
}

void Button::keyPressEvent(QKeyEvent* event)
{
    // Enter presses the focused button, as Space does. In a dialog Enter keeps the dialog's own rule (it
    // presses the default button, and a focused one only where the dialog allows it).
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Keypad Enter carries KeypadModifier, so that bit is masked out for it to count as a bare
    // Enter. The key is accepted even when the button is disabled or hidden, so it does not travel
    // on to the parent.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
        !qobject_cast<QDialog*>(window())) {
        if (isEnabled() && isVisible())
            click();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void Button::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    LayerStyle style = layer_;
    if (isDown())
        style.background = style.background.alpha() > 0 ? style.background.darker(130) : QColor(0, 0, 0, 40);
    if (layer_.masksToBounds && layer_.cornerRadius > 0.0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), layer_.cornerRadius, layer_.cornerRadius);
        painter.setClipPath(clip);
    }
    paintLayer(painter, QRectF(rect()), style);
    const QRectF bounds(rect());
    if (!image_.isNull()) {
        // The image fills at most 80% of the button, keeping its aspect ratio, and is centred.
        const QSizeF size = logicalSize(image_).scaled(bounds.size() * 0.8, Qt::KeepAspectRatio);
        const QRectF target(bounds.center() - QPointF(size.width(), size.height()) / 2.0, size);
        painter.drawImage(target, image_);
    }
    // Drawn before the title, so the text stays on top of the ring.
    if (hasFocus())
        paintFocusRing(painter, bounds, layer_.cornerRadius, style.background);
    if (!text().isEmpty()) {
        painter.setPen(isEnabled() ? titleColor_ : titleColor_.darker(160));
        painter.setFont(font());
        const int flags = Qt::AlignCenter | (wordWrap_ ? Qt::TextWordWrap : 0);
        painter.drawText(bounds.adjusted(4, 2, -4, -2), flags, text());
    }
}

namespace {
double relativeLuminance(const QColor& colour)
{
    const auto linear = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}
} // namespace

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // Each luminance gets 0.05 added: white (1) against black (0) gives 1.05 / 0.05 = 21, and
    // equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableTitleColor(const QColor& background)
{
    const QColor white(Qt::white);
    const QColor black(Qt::black);
    if (contrastRatio(white, background) >= 4.5)
        return white;
    // Below 4.5, whichever colour reads better wins, with ties going to white; on a white
    // background, white scores 1 and black 21, so black is chosen.
    return contrastRatio(black, background) > contrastRatio(white, background) ? black : white;
}

void paintFocusRing(QPainter& painter, const QRectF& bounds, double cornerRadius, const QColor& fill)
{
    painter.save();
    // Clipping is turned off so that a button's rounded clip path does not cut the ring.
    painter.setClipping(false);
    painter.setBrush(Qt::NoBrush);
    // Blue at the edge and white or black just inside it: one of the two stands out on any fill, the blue on
    // a light one, the white on a blue or dark one, the black on a bright colour.
    const double radius = std::max(cornerRadius, 4.0);
    painter.setPen(QPen(QColor(10, 132, 255), 2.0));
    painter.drawRoundedRect(bounds.adjusted(1.0, 1.0, -1.0, -1.0), radius, radius);
    // Black is used only on an opaque fill that black contrasts with more than white does, and on
    // which the blue scores below 3.
    const bool darkInside = fill.alpha() == 255 &&
                            contrastRatio(Qt::black, fill) > contrastRatio(Qt::white, fill) &&
                            contrastRatio(QColor(10, 132, 255), fill) < 3.0;
    painter.setPen(QPen(darkInside ? QColor(Qt::black) : QColor(Qt::white), 1.5));
    // The blue's 2-wide pen, centred 1 in, covers the outer 2 units. Centred 2.75 in, this
    // 1.5-wide pen covers 2 to 3.5, just inside the blue. The radius less 1.75 keeps the corners
    // concentric and is floored at 2.
    painter.drawRoundedRect(bounds.adjusted(2.75, 2.75, -2.75, -2.75), std::max(radius - 1.75, 2.0),
                            std::max(radius - 1.75, 2.0));
    painter.restore();
}

// ---- ImageView

ImageView::ImageView(const QImage& image, QWidget* parent) : View(parent), image_(image) {}

void ImageView::setImage(const QImage& image)
{
    image_ = image;
    update();
}

void ImageView::setContentMode(ContentMode mode)
{
    mode_ = mode;
    update();
}

QRectF ImageView::imageRect() const
{
    const QRectF bounds(rect());
    const QSizeF size = logicalSize(image_);
    // A null image has an empty size, so the whole bounds are returned.
    if (size.isEmpty())
        return bounds;
    QSizeF drawn = size;
    switch (mode_) {
    case ContentMode::ScaleToFill:
        return bounds;
    case ContentMode::ScaleAspectFit:
        drawn = size.scaled(bounds.size(), Qt::KeepAspectRatio);
        break;
    case ContentMode::ScaleAspectFill:
        drawn = size.scaled(bounds.size(), Qt::KeepAspectRatioByExpanding);
        break;
    case ContentMode::Center:
        break;
    }
    // For a 100 by 50 image in 200 by 200 bounds: fit draws 200 by 100 at (0, 50), fill draws 400
    // by 200 at (-100, 0), and centre draws 100 by 50 at (50, 75).
    return QRectF(bounds.center() - QPointF(drawn.width(), drawn.height()) / 2.0, drawn);
}

void ImageView::setRotation(double radians, QPointF anchor)
{
    rotation_ = radians;
    anchor_ = anchor;
    update();
}

QSize ImageView::sizeHint() const
{
    const QSizeF size = logicalSize(image_);
    return size.isEmpty() ? QSize(50, 50) : size.toSize();
}

void ImageView::paintEvent(QPaintEvent* event)
{
    // The layer is painted with its own painter, which has ended by now, so the rotation below
    // turns only the image and not the background.
    View::paintEvent(event);
    if (image_.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    if (std::fabs(rotation_) > 0.0) {
        // The anchor is a fraction of the size: (0.5, 0.5) in a 100 by 60 view pivots at (50, 30).
        // rotate takes degrees, hence the conversion.
        const QPointF pivot(width() * anchor_.x(), height() * anchor_.y());
        painter.translate(pivot);
        painter.rotate(rotation_ * 180.0 / M_PI);
        painter.translate(-pivot);
    }
    painter.drawImage(imageRect(), image_);
}

} // namespace platform::ui
