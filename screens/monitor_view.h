#pragma once

#include "platform/ui/view.h"

namespace Aurivander {

// The level ring around the listening button: a red 10-point border on a clear background, its corners
// rounded to half the height at every layout pass, so a square view is a ring. The main screen drives its
// border colour and transparency with the sound level.
class MonitorView : public platform::ui::View
{
    Q_OBJECT
public:
    explicit MonitorView(QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace Aurivander
