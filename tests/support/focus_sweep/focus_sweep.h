#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <functional>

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

// The same rule for what a screen reader is told: every object of root's accessibility tree that reads as
// shown (not invisible) is one a person sees — shown, not faded out, of some size inside its ancestors, and,
// for a control, where a click at it lands on it (not under a screen, panel, sheet or veil). Success, else
// each such object with what hides it.
::testing::AssertionResult everyShownObjectSeen(QWidget* root);

// One overlay (a presented screen, the side menu, a sheet, an alert, a prompt, a veil with its progress ring)
// as a person meets it: opened (by a click or a key), with keys typed while it comes in, then walked by Tab
// and left by Escape.
struct OverlayWalk
{
    std::function<void()> open;            // opens it (by a click or by keys); its entrance starts
    std::function<void(double)> wait;      // lets seconds of user-interface time pass (a test clock)
    std::function<QWidget*()> overlay;     // the overlay while it is there (a window of its own for an alert)
    bool escapeCloses = true;              // whether Escape closes it (a veil over running work does not)
    std::function<void()> close;           // closes it another way when Escape does not (may be empty)
};

// Walks an overlay and describes each way it breaks the presentation rule; empty when all is well:
// - keys typed in its first 50 ms (Space, Tab, Tab, Space, Return, 10 ms apart, at whatever has the
//   keyboard) reach nothing: no button anywhere is clicked, the keyboard stays where it was, nothing closes;
// - once it is up, a control of it (or it) has the keyboard;
// - Tab and Shift+Tab keep the keyboard inside it (20 steps);
// - Escape closes it when it can be closed (and closes nothing under it), else it stays;
// - once it has gone, a control a person sees (on the screen on top, uncovered) has the keyboard.
QStringList overlayWalkProblems(const OverlayWalk& walk);

} // namespace testing_support
