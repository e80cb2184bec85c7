#include "tests/support/focus_sweep/focus_sweep.h"

#include "platform/ui/screen.h"
#include "platform/ui/view.h"
#include "tests/support/window_click/window_click.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QPointer>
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

namespace {

bool takesClicks(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::ListItem:
    case QAccessible::PageTab:
    case QAccessible::Link:
        return true;
    default:
        return false;
    }
}

void collectUnseen(QAccessibleInterface* iface, QStringList& unseen, int depth)
{
    if (!iface || !iface->isValid() || depth > 64 || iface->state().invisible)
        return;
    auto* widget = qobject_cast<QWidget*>(iface->object());
    if (widget && !widget->isWindow()) {
        QString problem = problemOf(widget, nullptr);
        if (problem == QLatin1String("covered") && !takesClicks(iface->role()))
            problem.clear(); // a text or a picture takes no click: it is not found by one
        if (!problem.isEmpty()) {
            unseen << stopName(widget) + QStringLiteral(": ") + problem;
            return; // what it holds is as unseen
        }
    }
    for (int i = 0; i < iface->childCount(); ++i)
        collectUnseen(iface->child(i), unseen, depth + 1);
}

} // namespace

::testing::AssertionResult everyShownObjectSeen(QWidget* root)
{
    QStringList unseen;
    collectUnseen(QAccessible::queryAccessibleInterface(root), unseen, 0);
    if (unseen.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "read as shown but not seen:\n"
                                         << unseen.join(QLatin1Char('\n')).toStdString();
}

namespace {

// Counts the clicks of every button of the application while it lives (buttons made later included).
class ClickCounter : public QObject
{
public:
    ClickCounter()
    {
        for (QWidget* widget : QApplication::allWidgets())
            watch(widget);
        qApp->installEventFilter(this);
    }
    QStringList clicked;

protected:
    // A button made later is watched from its first event (it has many before it can be clicked).
    bool eventFilter(QObject* watched, QEvent*) override
    {
        watch(watched);
        return false;
    }

private:
    void watch(QObject* object)
    {
        auto* button = qobject_cast<QAbstractButton*>(object);
        if (!button || watched_.contains(button))
            return;
        watched_.append(button);
        connect(button, &QAbstractButton::clicked, this, [this, button] { clicked << stopName(button); });
    }

    QList<QPointer<QAbstractButton>> watched_;
};

bool insideOverlay(const QWidget* widget, const QWidget* overlay)
{
    return widget && overlay && (widget == overlay || overlay->isAncestorOf(widget));
}

// Whether a person sees widget and can reach it there: shown, on the screen on top, not covered.
bool reachable(const QWidget* widget)
{
    return widget && widget->isVisible() && widget->isEnabled() && platform::ui::Screen::takesInput(widget) &&
           platform::ui::Screen::isUncovered(widget);
}

void typeAtFocus(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* at = QApplication::focusWidget();
    if (!at)
        at = QApplication::activeWindow();
    if (at)
        QTest::keyClick(at, key, modifiers);
}

} // namespace

QStringList overlayWalkProblems(const OverlayWalk& walk)
{
    QStringList problems;
    // Every button made so far is watched from the start; the counter watches the others as they get events.
    ClickCounter counter;
    walk.open();
    QPointer<QWidget> overlay = walk.overlay();
    if (!overlay)
        return {QStringLiteral("it did not open")};
    const QPointer<QWidget> had = QApplication::focusWidget();
    const QStringList clickedOpening = counter.clicked;
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Space, Qt::Key_Return}) {
        typeAtFocus(key);
        walk.wait(0.01);
    }
    if (counter.clicked != clickedOpening)
        problems << QStringLiteral("keys typed while it came in clicked: ") +
                        counter.clicked.mid(clickedOpening.size()).join(QStringLiteral(", "));
    // (It may take the keyboard itself as it comes in.)
    if (QApplication::focusWidget() != had && !insideOverlay(QApplication::focusWidget(), walk.overlay()))
        problems << QStringLiteral("keys typed while it came in moved the keyboard from %1 to %2")
                        .arg(stopName(had), stopName(QApplication::focusWidget()));
    if (walk.overlay() != overlay)
        problems << QStringLiteral("keys typed while it came in closed it");
    walk.wait(1.0);
    overlay = walk.overlay();
    if (!overlay)
        return problems << QStringLiteral("it went by itself");
    if (!insideOverlay(QApplication::focusWidget(), overlay))
        problems << QStringLiteral("once up, the keyboard is on %1, not on it")
                        .arg(stopName(QApplication::focusWidget()));
    for (int step = 0; step < 20; ++step) {
        const bool back = step % 5 == 4;
        typeAtFocus(back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        if (!insideOverlay(QApplication::focusWidget(), overlay)) {
            problems << QStringLiteral("Tab left it for %1").arg(stopName(QApplication::focusWidget()));
            break;
        }
    }
    const QStringList clickedBefore = counter.clicked;
    typeAtFocus(Qt::Key_Escape);
    walk.wait(1.0);
    if (!walk.escapeCloses) {
        if (walk.overlay() != overlay)
            problems << QStringLiteral("Escape closed what cannot be closed");
        if (counter.clicked != clickedBefore)
            problems << QStringLiteral("Escape clicked: ") + counter.clicked.mid(clickedBefore.size()).join(QStringLiteral(", "));
        if (walk.close)
            walk.close();
        walk.wait(1.0);
    }
    QCoreApplication::processEvents();
    if (walk.overlay())
        return problems << QStringLiteral("Escape did not close it");
    if (!reachable(QApplication::focusWidget()))
        problems << QStringLiteral("once it went, the keyboard is on %1, which a person cannot reach")
                        .arg(stopName(QApplication::focusWidget()));
    return problems;
}

} // namespace testing_support
