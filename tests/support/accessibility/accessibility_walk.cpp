#include "tests/support/accessibility/accessibility_walk.h"

#include "platform/ui/slider.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QWidget>

#include <cmath>

namespace testing_support {

namespace {

bool isInteractive(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::Link:
    case QAccessible::MenuItem:
    case QAccessible::PageTab:
    case QAccessible::EditableText:
    case QAccessible::List:
        return true;
    default:
        return false;
    }
}

QString describe(QAccessibleInterface* iface)
{
    const QObject* object = iface->object();
    QString kind = object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("?");
    if (object && !object->objectName().isEmpty())
        kind += QLatin1Char('#') + object->objectName();
    return kind + QStringLiteral(" \"") + iface->text(QAccessible::Name) + QLatin1Char('"');
}

bool hasAction(QAccessibleInterface* iface)
{
    const QAccessible::Role role = iface->role();
    if (role == QAccessible::Slider || role == QAccessible::SpinBox)
        return iface->valueInterface() != nullptr;
    if (role == QAccessible::EditableText || role == QAccessible::List)
        return true; // typed into, or moved through with the arrows
    QAccessibleActionInterface* actions = iface->actionInterface();
    if (!actions)
        return false;
    const QStringList names = actions->actionNames();
    return names.contains(QAccessibleActionInterface::pressAction()) ||
           names.contains(QAccessibleActionInterface::toggleAction()) ||
           names.contains(QAccessibleActionInterface::showMenuAction());
}

// The text a kit slider shows over its thumb: a shown label inside it.
QString shownThumbText(const QWidget* slider)
{
    for (const QLabel* label : slider->findChildren<QLabel*>())
        if (label->isVisibleTo(slider) && !label->text().isEmpty())
            return label->text();
    return {};
}

void checkSlider(QAccessibleInterface* iface, QStringList& problems)
{
    QAccessibleValueInterface* value = iface->valueInterface();
    if (!value)
        return;
    const auto* slider = qobject_cast<const platform::ui::Slider*>(iface->object());
    if (!slider) {
        problems.append(describe(iface) + QStringLiteral(": a slider outside the kit (it reports step positions)"));
        return;
    }
    const auto differs = [](const QVariant& a, double b) { return std::abs(a.toDouble() - b) > 1e-9; };
    if (differs(value->currentValue(), slider->value()) || differs(value->minimumValue(), slider->minimumValue()) ||
        differs(value->maximumValue(), slider->maximumValue()))
        problems.append(describe(iface) + QStringLiteral(": reports %1 of %2–%3, shows %4 of %5–%6")
                                              .arg(value->currentValue().toDouble())
                                              .arg(value->minimumValue().toDouble())
                                              .arg(value->maximumValue().toDouble())
                                              .arg(slider->value())
                                              .arg(slider->minimumValue())
                                              .arg(slider->maximumValue()));
    const QString thumb = shownThumbText(slider);
    if (!thumb.isEmpty() && iface->text(QAccessible::Value) != thumb)
        problems.append(describe(iface) + QStringLiteral(": value text \"") + iface->text(QAccessible::Value) +
                        QStringLiteral("\" but the thumb shows \"") + thumb + QLatin1Char('"'));
}

void walk(QAccessibleInterface* iface, QStringList& problems, int depth)
{
    if (!iface || !iface->isValid() || depth > 64 || iface->state().invisible)
        return;
    const QAccessible::Role role = iface->role();
    if (isInteractive(role) && !iface->state().disabled) {
        if (iface->text(QAccessible::Name).trimmed().isEmpty())
            problems.append(describe(iface) + QStringLiteral(": no name"));
        if (!hasAction(iface))
            problems.append(describe(iface) + QStringLiteral(": no action"));
        const auto* widget = qobject_cast<const QWidget*>(iface->object());
        if (widget && !(widget->focusPolicy() & Qt::TabFocus))
            problems.append(describe(iface) + QStringLiteral(": not reachable by Tab"));
        if (role == QAccessible::Slider)
            checkSlider(iface, problems);
    }
    for (int i = 0; i < iface->childCount(); ++i)
        walk(iface->child(i), problems, depth + 1);
}

QString nameOf(QWidget* widget)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Name) : widget->accessibleName();
}

} // namespace

QStringList accessibilityProblems(QWidget* root)
{
    QStringList problems;
    walk(QAccessible::queryAccessibleInterface(root), problems, 0);
    return problems;
}

::testing::AssertionResult isAccessible(QWidget* root)
{
    const QStringList problems = accessibilityProblems(root);
    if (problems.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\n  " << problems.join(QStringLiteral("\n  ")).toStdString();
}

QStringList tabOrder(QWidget* root)
{
    QStringList order;
    // Focus moves only inside the active window (an offscreen test window is not active by itself).
    root->window()->activateWindow();
    QApplication::setActiveWindow(root->window());
    // From where the screen put the focus, else from the first widget that takes it (a screen that holds the
    // focus itself, as one does once it has appeared, is no stop of its own).
    QWidget* first = QApplication::focusWidget();
    if (!first || first == root || !root->isAncestorOf(first)) {
        first = nullptr;
        for (QWidget* widget = root->nextInFocusChain(); widget != root; widget = widget->nextInFocusChain()) {
            if (root->isAncestorOf(widget) && widget->isVisible() && widget->isEnabled() &&
                (widget->focusPolicy() & Qt::TabFocus)) {
                first = widget;
                break;
            }
        }
    }
    if (!first)
        return order;
    first->setFocus(Qt::TabFocusReason);
    QWidget* current = first;
    for (int steps = 0; steps < 200; ++steps) {
        order.append(nameOf(current));
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(current, &tab);
        QWidget* next = QApplication::focusWidget();
        if (!next || next == first || next == current || !root->isAncestorOf(next))
            break;
        current = next;
    }
    return order;
}

} // namespace testing_support
