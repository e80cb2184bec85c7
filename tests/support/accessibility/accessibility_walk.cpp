/*
 * Checks a widget tree through Qt's accessibility interfaces for tests. A recursive walk over the
 * accessible tree prunes invalid or invisible nodes and anything deeper than 64 levels. One pass
 * turns findings into text lines: a missing name, action or Tab stop, a plain area that takes the
 * keys, or a kit slider whose reported value differs from what it shows. A second pass gathers
 * controls and list items, and isAccessible wraps the problem list as a gtest result. tabOrder
 * sends real Tab key presses, so it activates the root's window first.
 */
#include "tests/support/accessibility/accessibility_walk.h"

#include "platform/ui/slider.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <cmath>

namespace testing_support {

namespace {

// The roles counted as controls a user acts on. Adding a role here makes walk demand a name, an
// action and a Tab stop for it, and makes collect gather it.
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

// Builds the prefix of every problem line: the class name, then "#objectName" when one is set,
// then the accessible name in quotes. For example: QPushButton#ok "OK". When the interface has no
// object, "?" takes the class name's place.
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
    // Sliders and spin boxes count as acting only through a value interface, and editable text and
    // lists always count. Anything else needs press, toggle or show-menu among its action names,
    // so an element offering only other actions fails.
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
    // Only labels visible relative to the slider with non-empty text count. The first such label
    // in findChildren order wins and the rest are ignored.
    for (const QLabel* label : slider->findChildren<QLabel*>())
        if (label->isVisibleTo(slider) && !label->text().isEmpty())
            return label->text();
    return {};
}

// The kit slider an element stands for: the slider itself, or the hidden one a control draws in its own way.
const platform::ui::Slider* kitSlider(const QObject* object)
{
    // The direct cast is tried first. Otherwise the property is read as a QPointer, which gives
    // null when the property is absent or the drawn slider has been destroyed.
    if (const auto* slider = qobject_cast<const platform::ui::Slider*>(object))
        return slider;
    if (!object)
        return nullptr;
    return object->property(platform::ui::Slider::kDrawnSliderProperty)
        .value<QPointer<platform::ui::Slider>>()
        .data();
}

// The shown labels a slider names as showing its value beside it.
QList<const QLabel*> valueLabels(QAccessibleInterface* iface)
{
    QList<const QLabel*> labels;
    // Follows the slider's Controlled relations. A relation without an interface, one whose object
    // is not a QLabel, and a hidden label are all skipped.
    for (const auto& relation : iface->relations(QAccessible::Controlled)) {
        const auto* label = relation.first ? qobject_cast<const QLabel*>(relation.first->object()) : nullptr;
        if (label && label->isVisible())
            labels.append(label);
    }
    return labels;
}

// Without a value interface or a kit slider it reports once and stops, so the number and text
// checks below only run on kit sliders.
void checkSlider(QAccessibleInterface* iface, QStringList& problems)
{
    QAccessibleValueInterface* value = iface->valueInterface();
    if (!value) {
        problems.append(describe(iface) + QStringLiteral(": a slider with no value"));
        return;
    }
    const platform::ui::Slider* slider = kitSlider(iface->object());
    if (!slider) {
        problems.append(describe(iface) +
                        QStringLiteral(": a slider outside the kit (it reports step positions)"));
        return;
    }
    // The 1e-9 tolerance keeps floating-point rounding from being reported. For example,
    // 0.30000000000000004 against 0.3 passes.
    const auto differs = [](const QVariant& a, double b) { return std::abs(a.toDouble() - b) > 1e-9; };
    // The reported current, minimum and maximum must equal the kit's shownNumber of the raw
    // positions. One mismatch produces a single line that lists all six numbers.
    if (differs(value->currentValue(), slider->shownNumber(slider->value())) ||
        differs(value->minimumValue(), slider->shownNumber(slider->minimumValue())) ||
        differs(value->maximumValue(), slider->shownNumber(slider->maximumValue())))
        problems.append(describe(iface) + QStringLiteral(": reports %1 of %2–%3, shows %4 of %5–%6")
                                              .arg(value->currentValue().toDouble())
                                              .arg(value->minimumValue().toDouble())
                                              .arg(value->maximumValue().toDouble())
                                              .arg(slider->shownNumber(slider->value()))
                                              .arg(slider->shownNumber(slider->minimumValue()))
                                              .arg(slider->shownNumber(slider->maximumValue())));
    // Every shown text (the thumb label, then each related value label) must equal the Value text
    // exactly. There is one problem per mismatch, so a slider with a thumb label and one side
    // label can yield two.
    QStringList shown;
    if (const QString thumb = shownThumbText(slider); !thumb.isEmpty())
        shown.append(thumb);
    for (const QLabel* label : valueLabels(iface))
        if (!label->text().isEmpty())
            shown.append(label->text());
    for (const QString& text : shown)
        if (iface->text(QAccessible::Value) != text)
            problems.append(describe(iface) + QStringLiteral(": value text \"") +
                            iface->text(QAccessible::Value) + QStringLiteral("\" but it shows \"") + text +
                            QLatin1Char('"'));
}

// A text field's own icon button (its clear button): used from the field, never a Tab stop of its own.
bool isFieldIcon(QAccessibleInterface* iface)
{
    QAccessibleInterface* parent = iface->parent();
    // The clear button is recognised only by being a Button whose direct parent is EditableText.
    return iface->role() == QAccessible::Button && parent && parent->role() == QAccessible::EditableText;
}

// Uses the same pruning as walk but also gathers ListItem and keeps disabled elements. Order is
// pre-order, with each parent before its children.
void collect(QAccessibleInterface* iface, QList<QAccessibleInterface*>& elements, int depth)
{
    // An invisible node prunes its whole subtree, so its children are never visited even if they
    // report visible.
    if (!iface || !iface->isValid() || depth > 64 || iface->state().invisible)
        return;
    if (isInteractive(iface->role()) || iface->role() == QAccessible::ListItem)
        elements.append(iface);
    for (int i = 0; i < iface->childCount(); ++i)
        collect(iface->child(i), elements, depth + 1);
}

void walk(QAccessibleInterface* iface, QStringList& problems, int depth)
{
    if (!iface || !iface->isValid() || depth > 64 || iface->state().invisible)
        return;
    const QAccessible::Role role = iface->role();
    const auto* widget = qobject_cast<const QWidget*>(iface->object());
    // A control that takes the keys but reads as a plain area (a filler to a reader): it cannot say what it
    // is.
    // (A scroll area that takes the keys scrolls what it holds, which a reader walks by itself.)
    if (role == QAccessible::Client && widget && widget->isVisible() && widget->isEnabled() &&
        (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy() &&
        !qobject_cast<const QAbstractScrollArea*>(widget))
        problems.append(describe(iface) +
                        QStringLiteral(": takes the keys but has no role a reader can say"));
    // A disabled control skips these checks, but its children are still walked below.
    if (isInteractive(role) && !iface->state().disabled) {
        if (iface->text(QAccessible::Name).trimmed().isEmpty())
            problems.append(describe(iface) + QStringLiteral(": no name"));
        if (!hasAction(iface))
            problems.append(describe(iface) + QStringLiteral(": no action"));
        // Only elements backed by a QWidget get the Tab check. Child elements with no widget of
        // their own are exempt.
        if (widget && !(widget->focusPolicy() & Qt::TabFocus) && !isFieldIcon(iface))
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
    // Prefers the accessible Name, which may come from a label or other source. It falls back to
    // the widget's accessibleName when Qt gives no interface.
    return iface ? iface->text(QAccessible::Name) : widget->accessibleName();
}

} // namespace

QStringList accessibilityProblems(QWidget* root)
{
    QStringList problems;
    // Problems come out in pre-order of the tree. An empty list means the walk found nothing.
    walk(QAccessible::queryAccessibleInterface(root), problems, 0);
    return problems;
}

QStringList accessibleElements(QWidget* root)
{
    QList<QAccessibleInterface*> elements;
    collect(QAccessible::queryAccessibleInterface(root), elements, 0);
    QStringList names;
    for (QAccessibleInterface* element : elements)
        names.append(element->text(QAccessible::Name));
    return names;
}

QList<QAccessibleInterface*> interactiveElements(QWidget* root)
{
    QList<QAccessibleInterface*> elements;
    collect(QAccessible::queryAccessibleInterface(root), elements, 0);
    // Disabled elements are removed only after collecting, so their enabled children are still in
    // the list.
    elements.removeIf([](QAccessibleInterface* element) { return element->state().disabled; });
    return elements;
}

::testing::AssertionResult isAccessible(QWidget* root)
{
    const QStringList problems = accessibilityProblems(root);
    if (problems.isEmpty())
        return ::testing::AssertionSuccess();
    // The leading newline and indent put each problem on its own line under the failing assertion
    // in gtest output.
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
    // Existing focus is kept only on a proper descendant of root. Otherwise the focus chain is
    // scanned from root for the first visible, enabled widget that accepts Tab focus.
    if (!first || first == root || !root->isAncestorOf(first)) {
        first = nullptr;
        for (QWidget* widget = root->nextInFocusChain(); widget != root;
             widget = widget->nextInFocusChain()) {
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
    // The 200-step cap ends the loop if the focus chain never comes back to the first widget.
    for (int steps = 0; steps < 200; ++steps) {
        order.append(nameOf(current));
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        // sendEvent delivers the key synchronously, so focusWidget right after reflects where Tab
        // moved focus.
        QApplication::sendEvent(current, &tab);
        QWidget* next = QApplication::focusWidget();
        // Stops when focus returns to the first widget, stays put (the widget kept the Tab),
        // leaves root or disappears. For a chain A→B→C→A the result is [A, B, C].
        if (!next || next == first || next == current || !root->isAncestorOf(next))
            break;
        current = next;
    }
    return order;
}

} // namespace testing_support
