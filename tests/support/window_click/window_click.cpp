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
    QWindow* handle = handleOf(window);
    if (!handle)
        return nullptr;
    QWidget* hit = widgetAtWindowPoint(window, pos);
    QTest::mouseMove(handle, pos);
    QTest::mouseClick(handle, Qt::LeftButton, {}, pos);
    return hit;
}

QWidget* doubleClickAt(QWidget& window, QPoint pos)
{
    QWindow* handle = handleOf(window);
    if (!handle)
        return nullptr;
    QWidget* hit = widgetAtWindowPoint(window, pos);
    QTest::mouseMove(handle, pos);
    // The platform turns the second press, close in time and place to the first, into a double-click.
    QTest::mouseDClick(handle, Qt::LeftButton, {}, pos);
    return hit;
}

} // namespace testing_support
