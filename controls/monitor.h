#pragma once

#include "controls/pinned_base_view.h"

namespace platform::ui {
class ImageView;
}

namespace OVBasePackage {

class ResourceBundle;

// A needle level meter: each reading in decibels is smoothed and turns the needle over a dial whose scale
// bends at −10, −7, −5, −3, 0 and +3 dB. Created from its nib only. Main thread only.
class Monitor : public PinnedBaseView
{
    Q_OBJECT
public:
    explicit Monitor(QWidget* parent = nullptr);
    ResourceBundle* nibBundle() const override;

    platform::ui::ImageView* needle() const { return needle_; }
    double previousDbValue() const { return previousDbValue_; }
    bool previousDbValueSet() const { return previousDbValueSet_; }

    using QWidget::update;
    // A non-finite reading counts as −30 dB.
    virtual void update(double db);

    // The dial position of a smoothed level, and the needle angle (radians, clockwise) for a view width.
    static double scalePosition(double db);
    static double needleAngle(double scalePosition, double viewWidth);

private:
    platform::ui::ImageView* needle_ = nullptr;
    double previousDbValue_ = 0.0;
    bool previousDbValueSet_ = false;
};

} // namespace OVBasePackage
