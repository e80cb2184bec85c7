#include "controls/ov_load_preset_cell.h"

#include "platform/ui/elided_label.h"
#include "platform/ui/view.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>

namespace OVBasePackage {

namespace {

constexpr const char* kRowListProperty = "presetRowList";

QList<QWidget*> cellsOf(const QListWidget* list)
{
    QList<QWidget*> cells;
    for (int row = 0; row < list->count(); ++row)
        if (QWidget* cell = list->itemWidget(list->item(row)))
            cells.append(cell);
    return cells;
}

// The list as assistive technology sees it: its children are the cells of the rows in view, in row order
// (the item view's own tree has only the items' texts, never the widgets shown in them).
class RowListAccessible final : public QAccessibleWidget
{
public:
    explicit RowListAccessible(QListWidget* list) : QAccessibleWidget(list, QAccessible::List) {}
    int childCount() const override { return static_cast<int>(cellsOf(list()).size()); }
    QAccessibleInterface* child(int index) const override
    {
        const QList<QWidget*> cells = cellsOf(list());
        return index >= 0 && index < cells.size() ? QAccessible::queryAccessibleInterface(cells[index])
                                                  : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        return static_cast<int>(cellsOf(list()).indexOf(qobject_cast<QWidget*>(child->object())));
    }

private:
    QListWidget* list() const { return static_cast<QListWidget*>(widget()); }
};

// A row: a list item named after its preset, pressed to choose it, holding its name and action buttons.
class CellAccessible final : public QAccessibleWidget
{
public:
    explicit CellAccessible(OVLoadPresetCell* cell) : QAccessibleWidget(cell, QAccessible::ListItem) {}
    QStringList actionNames() const override
    {
        return QStringList{QAccessibleActionInterface::pressAction()} + QAccessibleWidget::actionNames();
    }
    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Name && cell()->accessibleName().isEmpty())
            return cell()->titleLabel->text();
        return QAccessibleWidget::text(type);
    }
    // The row's parent is the list, not the list's viewport that holds the cells.
    QAccessibleInterface* parent() const override
    {
        for (QWidget* up = cell()->parentWidget(); up; up = up->parentWidget())
            if (up->property(kRowListProperty).toBool())
                return QAccessible::queryAccessibleInterface(up);
        return QAccessibleWidget::parent();
    }
    void doAction(const QString& name) override
    {
        if (name == QAccessibleActionInterface::pressAction())
            emit cell()->pressed();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    OVLoadPresetCell* cell() const { return static_cast<OVLoadPresetCell*>(widget()); }
};

QAccessibleInterface* rowAccessibleFactory(const QString&, QObject* object)
{
    if (auto* cell = qobject_cast<OVLoadPresetCell*>(object))
        return new CellAccessible(cell);
    auto* list = qobject_cast<QListWidget*>(object);
    if (list && list->property(kRowListProperty).toBool())
        return new RowListAccessible(list);
    return nullptr;
}

void installFactory()
{
    static const bool installed = (QAccessible::installFactory(rowAccessibleFactory), true);
    Q_UNUSED(installed);
}

} // namespace

void OVLoadPresetCell::installRowAccessibility(QListWidget* list)
{
    installFactory();
    list->setProperty(kRowListProperty, true);
}

OVLoadPresetCell::OVLoadPresetCell(QWidget* parent) : QWidget(parent)
{
    installFactory();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 4, 8, 4);
    row->setSpacing(6);
    // A long name takes two lines and then ends in "…" (the whole name is its tool tip); it never pushes the
    // actions out of line.
    auto* title = new platform::ui::ElidedLabel(this);
    title->setMaxLines(2);
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titleLabel = title;
    titleLabel->setTextFormat(Qt::PlainText);
    QFont font = titleLabel->font();
    font.setPixelSize(17);
    titleLabel->setFont(font);
    QPalette pal = titleLabel->palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    titleLabel->setPalette(pal);
    row->addWidget(titleLabel, 1);
    setMinimumHeight(48);
}

void OVLoadPresetCell::setActions(const QStringList& titles, const QList<QColor>& colors)
{
    qDeleteAll(buttons_);
    buttons_.clear();
    // The list's first action is the outermost one: it stands at the trailing end.
    for (qsizetype i = titles.size() - 1; i >= 0; --i) {
        auto* button = new platform::ui::Button(titles[i], this);
        button->layer().background = colors.value(i, QColor(142, 142, 147));
        // White reads poorly on the bright orange and red: their titles are black.
        button->setTitleColor(platform::ui::readableTitleColor(button->layer().background));
        button->layer().cornerRadius = 6.0;
        button->setFixedHeight(36);
        button->setMinimumWidth(72);
        QFont font = button->font();
        font.setPixelSize(14);
        button->setFont(font);
        const int index = static_cast<int>(i);
        connect(button, &QPushButton::clicked, this, [this, index] { emit actionTriggered(index); });
        layout()->addWidget(button);
        buttons_.prepend(button);
    }
}

} // namespace OVBasePackage
