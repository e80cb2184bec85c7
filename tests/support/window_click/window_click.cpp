#include "tests/support/window_click/window_click.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <QWindow>

namespace testing_support {

namespace {

QWindow* handleOf(QWidget& window)
{
    QWindow* handle = window.window()->windowHandle();
    EXPECT_NE(handle, nullptr) << "clicks go through a shown top-level window";
    EXPECT_TRUE(window.window()->isVisible()) << "clicks go through a shown top-level window";
    return handle;
}

// Moves the pointer to pos and clicks there through the window (action: one click or a double-click).
QWidget* pointerAt(QWidget& window, QPoint pos, QTest::MouseAction action)
{
    QWindow* handle = handleOf(window);
    if (!handle)
        return nullptr;
    QWidget* hit = widgetAtWindowPoint(window, pos);
    QTest::mouseMove(handle, pos);
    QTest::mouseEvent(action, handle, Qt::LeftButton, {}, pos);
    return hit;
}

} // namespace

QPoint windowCentre(const QWidget& widget)
{
    return widget.mapTo(widget.window(), widget.rect().center());
}

QWidget* widgetAtWindowPoint(QWidget& window, QPoint pos)
{
    QWidget* top = window.window();
    QWidget* hit = top->childAt(pos);
    return hit ? hit : (top->rect().contains(pos) ? top : nullptr);
}

QWidget* clickAt(QWidget& window, QPoint pos)
{
    return pointerAt(window, pos, QTest::MouseClick);
}

QWidget* doubleClickAt(QWidget& window, QPoint pos)
{
    // The platform turns the second press, close in time and place to the first, into a double-click.
    return pointerAt(window, pos, QTest::MouseDClick);
}

} // namespace testing_support
