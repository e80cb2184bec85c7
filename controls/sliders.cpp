/*
 * Implements sliders on top of the platform slider: one with a label riding its thumb,
 * centre-origin ones whose filled track starts at the middle, and one that tracks from any press.
 * For the centre-origin sliders, each side of the track gets two images: a plain half-width
 * background, and a stretchable composite with a 3-point foreground block at its inner end. Size,
 * paint, colour and height changes rebuild these images. A value change only chooses between them:
 * the part of the track that crosses the middle gets the stretchable image and the other part gets
 * the plain one.
 */
#include "controls/sliders.h"

#include "platform/dsp/param.h"
#include "platform/ui/icons.h"

#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace OVBasePackage {

namespace {

// Returns a null image for a zero or negative size. Otherwise the pixel buffer is the point size
// times the pixel ratio, rounded up, e.g. 100.5 × 1.5 points at ratio 2 gives 201 × 3 pixels, and
// the device pixel ratio keeps its logical size in points.
QImage filled(double width, double height, const QColor& color)
{
    if (width <= 0.0 || height <= 0.0)
        return {};
    const double ratio = platform::ui::Icons::pixelRatio();
    QImage image(
        QSize(static_cast<int>(std::ceil(width * ratio)), static_cast<int>(std::ceil(height * ratio))),
        QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(color);
    return image;
}

// background stretched over width + 3 with a 3-point block of foreground at blockX.
QImage composite(double width, double height, const QImage& background, const QColor& foreground,
                 bool blockFirst)
{
    // A null image here means the height was not positive, e.g. a zero track height, and the
    // caller gets that null image without any painting.
    QImage out = filled(width + 3.0, height, Qt::transparent);
    if (out.isNull())
        return out;
    QPainter painter(&out);
    const QImage block = filled(3.0, height, foreground);
    // With blockFirst, the block is stretched over all width + 3 points and the background is laid
    // from x = 3, so only the first 3 points show the block. Otherwise the background covers
    // everything and the block is drawn over the last 3 points, starting at x = width.
    if (blockFirst) {
        painter.drawImage(QRectF(0, 0, width + 3.0, height), block);
        painter.drawImage(QRectF(3.0, 0, width, height), background);
    } else {
        painter.drawImage(QRectF(0, 0, width + 3.0, height), background);
        painter.drawImage(QRectF(width, 0, 3.0, height), block);
    }
    return out;
}

} // namespace

// ---- ThumbTextSlider

ThumbTextSlider::ThumbTextSlider(QWidget* parent) : platform::ui::Slider(parent), thumbText_(*this)
{
    setupThumbTextLabel();
}

void ThumbTextSlider::setupThumbTextLabel()
{
    thumbText_.style();
    thumbText_.place();
}

void ThumbTextSlider::layoutSubviews()
{
    // Only re-places the label on each layout pass; its style is applied once, in setup.
    thumbText_.place();
}

// ---- CenterOriginSliderBase

CenterOriginSliderBase::CenterOriginSliderBase(QWidget* parent)
    : platform::ui::Slider(parent),
      feedbackGenerator(std::make_shared<platform::ui::ImpactFeedbackGenerator>())
{
    feedbackGenerator->prepare();
    // Every value change, whether from the user or from code, goes through handleValueChange,
    // which chooses the track images again and may give the tick.
    connect(this, &platform::ui::Slider::valueChanged, this, [this](double) { handleValueChange(); });
    // These images are built from the width at construction; resizeEvent and prepareToPaint
    // rebuild them for later widths.
    updateMinimumTrackImages();
    updateMaximumTrackImages();
    applyTrackImages();
}

float CenterOriginSliderBase::middleValue() const
{
    // Computed in float so that handleValueChange can compare the value with it exactly, e.g.
    // minimum −1 and maximum 1 give 0.
    return (static_cast<float>(minimumValue()) + static_cast<float>(maximumValue())) / 2.0f;
}

bool CenterOriginSliderBase::valueAtMostMiddle() const
{
    // The exact middle counts as the lower half, so at the middle the minimum side is plain and
    // the maximum side gets the stretchable image.
    return static_cast<float>(value()) <= middleValue();
}

void CenterOriginSliderBase::setMinimumTrackBackgroundColor(const QColor& color)
{
    minimumTrackBackgroundColor_ = color;
    // Only the minimum side is rebuilt and applied again, because the maximum side's images do not
    // use this colour.
    updateMinimumTrackImages();
    applyMinimumSide();
}

void CenterOriginSliderBase::setMinimumTrackForegroundColor(const QColor& color)
{
    minimumTrackForegroundColor_ = color;
    updateMinimumTrackImages();
    applyMinimumSide();
}

void CenterOriginSliderBase::setMaximumTrackBackgroundColor(const QColor& color)
{
    maximumTrackBackgroundColor_ = color;
    updateMaximumTrackImages();
    applyMaximumSide();
}

void CenterOriginSliderBase::setMaximumTrackForegroundColor(const QColor& color)
{
    maximumTrackForegroundColor_ = color;
    updateMaximumTrackImages();
    applyMaximumSide();
}

void CenterOriginSliderBase::setTrackHeight(double height)
{
    // The height is used by both sides, so both are rebuilt.
    trackHeight_ = height;
    updateMinimumTrackImages();
    updateMaximumTrackImages();
    applyTrackImages();
}

void CenterOriginSliderBase::updateMinimumTrackImages()
{
    // Each side covers half the slider, e.g. a 200-point slider gives w = 100, a 103-point
    // composite with its block at the right end, and the numbers 101 and 1 paired with it.
    const double w = width() / 2.0;
    const double h = trackHeight_;
    minimumBackgroundImage_ = filled(w, h, minimumTrackBackgroundColor_);
    minimumTrackStretchable_ = {composite(w, h, minimumBackgroundImage_, minimumTrackForegroundColor_, false),
                                w + 1.0, 1.0};
}

void CenterOriginSliderBase::updateMaximumTrackImages()
{
    const double w = width() / 2.0;
    const double h = trackHeight_;
    maximumBackgroundImage_ = filled(w, h, maximumTrackBackgroundColor_);
    // Mirrors the minimum side: the block is at the left end and the numbers are swapped to 1 and
    // w + 1.
    maximumTrackStretchable_ = {composite(w, h, maximumBackgroundImage_, maximumTrackForegroundColor_, true),
                                1.0, w + 1.0};
}

void CenterOriginSliderBase::applyMinimumSide()
{
    // At or below the middle, the minimum track does not cross the centre and shows only its
    // background; above the middle it crosses it and gets the stretchable image.
    if (valueAtMostMiddle())
        setMinimumTrackImage({minimumBackgroundImage_, 0.0, 0.0});
    else
        setMinimumTrackImage(minimumTrackStretchable_);
}

void CenterOriginSliderBase::applyMaximumSide()
{
    if (valueAtMostMiddle())
        setMaximumTrackImage(maximumTrackStretchable_);
    else
        setMaximumTrackImage({maximumBackgroundImage_, 0.0, 0.0});
}

void CenterOriginSliderBase::applyTrackImages()
{
    applyMinimumSide();
    applyMaximumSide();
}

void CenterOriginSliderBase::handleValueChange()
{
    applyTrackImages();
    // The tick fires only when the value equals the float middle exactly, so a drag that passes
    // the middle between two samples gives none. A false isCenterFeedbackEnabled or a null
    // generator also silences it.
    const bool onMiddle = platform::dsp::exactlyEqual(static_cast<float>(value()), middleValue());
    if (onMiddle && isCenterFeedbackEnabled && feedbackGenerator)
        feedbackGenerator->impactOccurred();
}

void CenterOriginSliderBase::prepareToPaint()
{
    // Rebuilt before each paint so the images follow the current width even without a resize
    // event.
    updateMinimumTrackImages();
    updateMaximumTrackImages();
    applyTrackImages();
}

void CenterOriginSliderBase::resizeEvent(QResizeEvent* event)
{
    platform::ui::Slider::resizeEvent(event);
    // Runs the base handling, then rebuilds both sides for the new width.
    updateMinimumTrackImages();
    updateMaximumTrackImages();
    applyTrackImages();
}

CenterOriginSlider::CenterOriginSlider(QWidget* parent) : CenterOriginSliderBase(parent) {}

QString ThumbTextSlider::thumbText() const
{
    // Reads the text back from the label, so it is whatever the owner last wrote there.
    return thumbText_.label()->text();
}

// ---- CenterOriginThumbTextSlider

CenterOriginThumbTextSlider::CenterOriginThumbTextSlider(QWidget* parent)
    : CenterOriginSliderBase(parent), thumbText_(*this)
{
    setupSlider();
}

void CenterOriginThumbTextSlider::setupSlider()
{
    // Centring is set once here; layoutSubviews places and styles the label again on every pass.
    thumbText_.label()->setAlignment(Qt::AlignCenter);
    thumbText_.place();
}

void CenterOriginThumbTextSlider::layoutSubviews()
{
    thumbText_.place();
    thumbText_.style();
}

QString CenterOriginThumbTextSlider::thumbText() const
{
    return thumbText_.label()->text();
}

// ---- ExtendedUISlider

ExtendedUISlider::ExtendedUISlider(QWidget* parent) : platform::ui::Slider(parent) {}

bool ExtendedUISlider::beginTracking(const QPointF&)
{
    // Accepting every press lets a drag start wherever it lands; the position is not used.
    return true;
}

} // namespace OVBasePackage
