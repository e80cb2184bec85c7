#pragma once

#include <QWidget>

class QLabel;

namespace platform::ui {
class Button;
}

namespace OVBasePackage {

// One row of the preset list: the preset's name (always shown as plain text) and, at the trailing end, the
// row's actions as buttons (the list's swipe actions, reachable without a swipe). Main thread.
class OVLoadPresetCell : public QWidget
{
    Q_OBJECT
public:
    explicit OVLoadPresetCell(QWidget* parent = nullptr);

    QLabel* titleLabel = nullptr;
    // The trailing actions, outermost last in the row.
    void setActions(const QStringList& titles, const QList<QColor>& colors);
    QList<platform::ui::Button*> actionButtons() const { return buttons_; }

signals:
    void actionTriggered(int index);

private:
    QList<platform::ui::Button*> buttons_;
};

} // namespace OVBasePackage
