/*
 * Preset layer styles for the app's screens. The rounded types recompute their corner radius from
 * the height on every resize, while the bordered types set a fixed border once in the constructor.
 */
#include "screens/bordered_views.h"

namespace Aurivander {

namespace {
template <typename T> void roundToHalfHeight(T& view)
{
    // Half the height: a 40-high button gets radius 20, a capsule, or a circle when square;
    // paintLayer caps the radius at half the width when the widget is narrower.
    view.layer().cornerRadius = view.height() / 2.0;
    view.update();
}
} // namespace

BorderedView::BorderedView(QWidget* parent) : platform::ui::View(parent)
{
    layer().borderColor = QColor(170, 170, 170); // light grey
    layer().borderWidth = 1.0;
}

RoundedView::RoundedView(QWidget* parent) : platform::ui::View(parent)
{
    layer().masksToBounds = true;
}

void RoundedView::resizeEvent(QResizeEvent* event)
{
    roundToHalfHeight(*this);
    platform::ui::View::resizeEvent(event);
}

RoundedButton::RoundedButton(const QString& title, QWidget* parent) : platform::ui::Button(title, parent)
{
    layer().masksToBounds = true;
}

void RoundedButton::resizeEvent(QResizeEvent* event)
{
    platform::ui::Button::resizeEvent(event);
    roundToHalfHeight(*this);
}

BorderedButton::BorderedButton(const QString& title, QWidget* parent) : platform::ui::Button(title, parent)
{
    layer().borderWidth = 1.0;
    layer().borderColor = Qt::white;
    layer().cornerRadius = 4.0;
}

CircleButton::CircleButton(const QString& title, QWidget* parent) : platform::ui::Button(title, parent)
{
    layer().masksToBounds = true;
    setWordWrap(true);
}

void CircleButton::resizeEvent(QResizeEvent* event)
{
    platform::ui::Button::resizeEvent(event);
    roundToHalfHeight(*this);
}

} // namespace Aurivander
