#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

class QWidget;

namespace testing_support {

// One walk along the Tab chain of the active window, from where the focus is until it comes round again.
struct FocusSweep
{
    QStringList stops;    // each stop's accessible name (else its text, object name or class), in Tab order
    QStringList problems; // "stop: what is wrong" for each stop a person could not see or reach
    bool closed = false;  // the walk came back to its first stop
};

// Presses Tab (as a person does: at the focused widget) at most maxStops times. A stop is a problem when it
// is hidden, of no size inside its ancestors, faded out, not inside top (the screen on top, when one is
// given; null for a window of its own such as an alert), or when a click at each of a grid of points over
// what is left of it would land on something else (it lies under a panel, sheet, veil or overlay); when
// nothing in its place (or just round it) looks different once it has the keyboard (no ring, no cursor); and
// when it has no name a screen reader can say.
FocusSweep sweepFocus(QWidget* top, int maxStops = 80);

// Success when one walk from the focus (sweepFocus(top)) comes round, passes at least one stop and finds no
// problem; else the problems and the stops.
::testing::AssertionResult everyStopSeen(QWidget* top);

} // namespace testing_support
