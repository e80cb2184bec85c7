#pragma once

#include <QStringList>

#include <gtest/gtest.h>

class QAccessibleInterface;
class QWidget;

namespace testing_support {

// Walks the accessibility tree under root, as assistive technology reads it, and describes every shown
// interactive element that breaks the app's rule: no name, no action (press, toggle, menu or a value), not
// reachable by Tab (a text field's clear button excepted), or a slider whose value, range or value text is
// not what it shows (the kit's sliders report their own value and range, and the text on the thumb, or of the
// label it names as showing its value, as the value text); and every control that takes the keys but reads as
// a plain area. Empty when all is well.
// Call it on any screen a test shows, in each of its states.
QStringList accessibilityProblems(QWidget* root);
// The names of the interactive elements and list items under root, in the tree's order: what a reader can
// reach by walking the tree.
QStringList accessibleElements(QWidget* root);
// The same elements as accessibleElements(root), those a person can use now (not disabled): what a sweep of a
// screen's presses presses, toggles, moves or types into.
QList<QAccessibleInterface*> interactiveElements(QWidget* root);
// The same as a test assertion that lists the problems: EXPECT_TRUE(isAccessible(screen)).
::testing::AssertionResult isAccessible(QWidget* root);

// The accessible names of the widgets under root that Tab visits, in order, starting from the first one that
// takes the focus, until the focus comes back or leaves root.
QStringList tabOrder(QWidget* root);

} // namespace testing_support
