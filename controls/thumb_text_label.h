#pragma once

#include <QPointer>
#include <QRectF>

#include <QLabel>

namespace platform::ui {
class Slider;
}

namespace OVBasePackage {

// The label that rides above a slider's thumb. It stands beside the slider in the slider's parent, so that
// it can reach above the slider's own bounds without being clipped; its frame is kept in the slider's
// coordinates: x = thumb x − 20, y = thumb y − 25, width = thumb width + 40, height = thumb height.
class ThumbTextLabel
{
public:
    explicit ThumbTextLabel(platform::ui::Slider& slider);
    ~ThumbTextLabel();
    ThumbTextLabel(const ThumbTextLabel&) = delete;
    ThumbTextLabel& operator=(const ThumbTextLabel&) = delete;

    QLabel* label() const { return label_; }
    // The label's frame in the slider's coordinates for a thumb rectangle.
    static QRectF frameFor(const QRectF& thumb);
    // The frame of the last placement, in the slider's coordinates.
    QRectF frame() const { return frame_; }
    // White, system font of size 10, centred.
    void style();
    // Places the label over the thumb (a layout pass of the slider).
    void place();

private:
    platform::ui::Slider& slider_;
    QPointer<QLabel> label_;
    QRectF frame_;
};

} // namespace OVBasePackage
