#pragma once

#include <QPoint>

class QWidget;

namespace testing_support {

// Clicks through a top-level window, as the platform delivers a person's clicks: the point is in the
// window's coordinates and the window finds what is on top there (an overlay, a backdrop, a panel laid over a
// button), with the mouse grab and double-click detection of a real click. Clicking a widget directly would
// skip all of that and reach a button that something covers.

// The centre of widget in the coordinates of its window (where a person aims at it).
QPoint windowCentre(const QWidget& widget);
// The widget that takes a press at pos of window: the top-most one there that takes the mouse, or null.
QWidget* widgetAtWindowPoint(QWidget& window, QPoint pos);
// Moves the pointer to pos and clicks there (press, release). Returns the widget the press landed on.
QWidget* clickAt(QWidget& window, QPoint pos);
// A double-click at pos: press, release, press, double-click, release. Returns where the first press landed.
QWidget* doubleClickAt(QWidget& window, QPoint pos);

} // namespace testing_support
