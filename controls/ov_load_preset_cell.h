#pragma once

#include <QWidget>

class QLabel;
class QListWidget;

namespace platform::ui {
class Button;
}

namespace OVBasePackage {

// One row of the preset list: the preset's name (always shown as plain text) and, at the trailing end, the
// row's actions as buttons (the list's swipe actions, reachable without a swipe). Assistive technology sees
// the row as a list item named after the preset, which a press chooses, holding its action buttons; the list
// that shows rows in this way (installRowAccessibility) holds the rows it has in view. Main thread.
class OVLoadPresetCell : public QWidget
{
    Q_OBJECT
public:
    explicit OVLoadPresetCell(QWidget* parent = nullptr);

    QLabel* titleLabel = nullptr;
    // The trailing actions, outermost last in the row.
    void setActions(const QStringList& titles, const QList<QColor>& colors);
    QList<platform::ui::Button*> actionButtons() const { return buttons_; }

    // Makes the list's rows, as assistive technology sees them, the cells the list shows in its rows.
    static void installRowAccessibility(QListWidget* list);

signals:
    void actionTriggered(int index);
    // Assistive technology pressed the row (a click or Enter on the list chooses it by itself).
    void pressed();

private:
    QList<platform::ui::Button*> buttons_;
};

} // namespace OVBasePackage
