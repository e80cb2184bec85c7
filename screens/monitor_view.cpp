/*
 * Sets up the level ring's clipped, clear layer with a red 10-point border, and keeps its corners
 * rounded to half its height.
 */
#include "screens/monitor_view.h"

namespace Aurivander {

MonitorView::MonitorView(QWidget* parent) : platform::ui::View(parent)
{
    layer().masksToBounds = true;
    setBackgroundColor(Qt::transparent);
    layer().borderColor = QColor(230, 0, 0);
    layer().borderWidth = 10.0;
    setAttribute(Qt::WA_TransparentForMouseEvents); // the button inside takes the taps
}

void MonitorView::resizeEvent(QResizeEvent* event)
{
    platform::ui::View::resizeEvent(event);
    // At 60 points high the radius is 30, so a 60 by 60 view is drawn as a circle.
    layer().cornerRadius = height() / 2.0;
    update();
}

} // namespace Aurivander
