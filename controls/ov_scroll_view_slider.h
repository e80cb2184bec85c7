#pragma once

#include "platform/ui/slider.h"

namespace OVBasePackage {

// A slider that takes a press only on its thumb; a press anywhere else goes on to the view behind it (a drag
// there scrolls or closes what lies under the slider). Keys work as on any slider. Main thread.
class OVScrollViewSlider : public platform::ui::Slider
{
    Q_OBJECT
public:
    explicit OVScrollViewSlider(QWidget* parent = nullptr);

protected:
    bool beginTracking(const QPointF& pos) override;
};

} // namespace OVBasePackage
