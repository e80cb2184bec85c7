#include "tests/support/focus_sweep/focus_sweep.h"

#include "platform/ui/view.h"
#include "tests/support/window_click/window_click.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QRect>
#include <QTest>
#include <QWidget>

namespace testing_support {

namespace {

// Below this a person does not see a view.
constexpr double kSeenAlpha = 0.05;

// What a person could see of widget: its rectangle in window coordinates, cut by each ancestor's.
QRect seenRect(const QWidget* widget)
{
    const QWidget* window = widget->window();
    QRect seen(widget->mapTo(window, QPoint(0, 0)), widget->size());
    for (const QWidget* w = widget->parentWidget(); w && w != window; w = w->parentWidget())
        seen &= QRect(w->mapTo(window, QPoint(0, 0)), w->size());
    return seen;
}

// Whether a click at some point of rect lands on widget (or on something inside it): a grid of points.
bool clickReaches(QWidget* widget, QRect rect)
{
    constexpr int kSteps = 4;
    for (int i = 0; i <= kSteps; ++i) {
        for (int j = 0; j <= kSteps; ++j) {
            const QPoint at(rect.left() + (rect.width() - 1) * i / kSteps,
                            rect.top() + (rect.height() - 1) * j / kSteps);
            QWidget* hit = widgetAtWindowPoint(*widget->window(), at);
            if (hit && (hit == widget || widget->isAncestorOf(hit)))
                return true;
        }
    }
    return false;
}

QString problemOf(QWidget* widget, const QWidget* top)
{
    if (!widget->isVisible())
        return QStringLiteral("hidden");
    for (const QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget())
        if (platform::ui::alpha(w) < kSeenAlpha)
            return QStringLiteral("faded out");
    if (top && widget != top && !top->isAncestorOf(widget))
        return QStringLiteral("not on the screen on top");
    const QRect seen = seenRect(widget);
    if (seen.isEmpty())
        return QStringLiteral("no size inside its ancestors");
    if (!clickReaches(widget, seen))
        return QStringLiteral("covered");
    return {};
}

// Whether anything in widget's place (and a few pixels round it, where a ring may be drawn) looks different
// now that it has the keyboard than before it had it: a stop a person cannot see the focus on is no stop.
bool showsFocus(const QWidget* widget, const QImage& before, const QImage& after)
{
    constexpr int kRingMargin = 3;
    constexpr int kLeastChangedPixels = 10; // a text cursor of 10 px or more, a ring of far more
    if (before.size() != after.size())
        return true; // the window changed size: nothing to compare
    const qreal ratio = after.devicePixelRatio();
    const QRect place =
        QRect(QPoint(widget->mapTo(widget->window(), QPoint(0, 0)) * ratio), widget->size() * ratio)
            .adjusted(-kRingMargin, -kRingMargin, kRingMargin, kRingMargin)
            .intersected(after.rect());
    int changed = 0;
    for (int y = place.top(); y <= place.bottom(); ++y)
        for (int x = place.left(); x <= place.right(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y) && ++changed >= kLeastChangedPixels)
                return true;
    return false;
}

QImage windowImage(QWidget* anyWidget)
{
    return anyWidget->window()->grab().toImage();
}

// The name a stop is reported by.
QString stopName(const QWidget* widget)
{
    if (!widget)
        return QStringLiteral("(none)");
    if (!widget->accessibleName().isEmpty())
        return widget->accessibleName();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget); button && !button->text().isEmpty())
        return button->text();
    if (!widget->objectName().isEmpty())
        return widget->objectName();
    return QString::fromLatin1(widget->metaObject()->className());
}

} // namespace

FocusSweep sweepFocus(QWidget* top, int maxStops)
{
    FocusSweep sweep;
    QWidget* first = nullptr;
    for (int stop = 0; stop < maxStops; ++stop) {
        QWidget* focus = QApplication::focusWidget();
        if (!focus) {
            sweep.problems << QStringLiteral("(nothing has the keyboard)");
            break;
        }
        const QImage before = windowImage(focus);
        const QWidget* had = focus;
        QTest::keyClick(focus, Qt::Key_Tab);
        focus = QApplication::focusWidget();
        if (!focus) {
            sweep.problems << QStringLiteral("(Tab left nothing with the keyboard)");
            break;
        }
        const QImage after = windowImage(focus);
        if (focus == first) {
            sweep.closed = true;
            break;
        }
        if (!first)
            first = focus;
        sweep.stops << stopName(focus);
        if (const QString problem = problemOf(focus, top); !problem.isEmpty())
            sweep.problems << stopName(focus) + QStringLiteral(": ") + problem;
        else if (focus != had && !showsFocus(focus, before, after)) // a lone stop keeps the keyboard
            sweep.problems << stopName(focus) +
                                  QStringLiteral(": looks the same with the keyboard as without");
        if (const QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(focus);
            !iface || iface->text(QAccessible::Name).trimmed().isEmpty())
            sweep.problems << stopName(focus) + QStringLiteral(": no name a reader can say");
    }
    return sweep;
}

::testing::AssertionResult everyStopSeen(QWidget* top)
{
    const FocusSweep sweep = sweepFocus(top);
    if (sweep.closed && !sweep.stops.isEmpty() && sweep.problems.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << (sweep.closed ? "" : "the walk did not come round\n")
           << sweep.problems.join(QLatin1Char('\n')).toStdString()
           << "\nstops: " << sweep.stops.join(QStringLiteral(" | ")).toStdString();
}

} // namespace testing_support
