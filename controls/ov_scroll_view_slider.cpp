/*
 * Tracks only presses inside the thumb; arrows step a hundredth of kSteps, Page keys a tenth.
 */
#include "controls/ov_scroll_view_slider.h"

namespace OVBasePackage {

OVScrollViewSlider::OVScrollViewSlider(QWidget* parent) : platform::ui::Slider(parent)
{
    setSingleStep(kSteps / 100);
    setPageStep(kSteps / 10);
}

bool OVScrollViewSlider::beginTracking(const QPointF& pos)
{
    return currentThumbRect().contains(pos);
}

} // namespace OVBasePackage
