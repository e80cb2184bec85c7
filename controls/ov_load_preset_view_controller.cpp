#include "controls/ov_load_preset_view_controller.h"

#include "controls/ov_load_preset_cell.h"
#include "controls/package_resources.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/view.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace OVBasePackage {

using platform::ui::AlertController;

namespace {
QString text(const char* english)
{
    return packageResourceBundle().localizedString(QString::fromUtf8(english));
}
const QColor kSystemOrange(255, 149, 0);
const QColor kSystemRed(255, 59, 48);
} // namespace

OVLoadPresetViewController::OVLoadPresetViewController(QWidget* parent) : OVModalCardScreen(parent)
{
    platform::ui::View* panel = card();
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 16, 0, 12);
    column->setSpacing(8);
    titleLabel = new QLabel(panel);
    titleLabel->setAlignment(Qt::AlignCenter);
    QFont font = titleLabel->font();
    font.setPixelSize(18);
    font.setBold(true);
    titleLabel->setFont(font);
    column->addWidget(titleLabel);
    tblView = new QListWidget(panel);
    tblView->setSelectionMode(QAbstractItemView::SingleSelection);
    tblView->setStyleSheet(QStringLiteral("QListWidget { background: white; border: none; }"
                                          "QListWidget::item { border-bottom: 1px solid #E5E5EA; }"
                                          "QListWidget::item:selected { background: #E5E5EA; }"));
    tblView->setMinimumHeight(200);
    column->addWidget(tblView, 1);
    cancelButton = new platform::ui::Button(QString(), panel);
    cancelButton->setTitleColor(QColor(10, 132, 255));
    cancelButton->setFixedHeight(44);
    QFont buttonFont = cancelButton->font();
    buttonFont.setPixelSize(17);
    cancelButton->setFont(buttonFont);
    column->addWidget(cancelButton);
    connect(cancelButton, &QPushButton::clicked, this, &OVLoadPresetViewController::cancelTapped);
    tblView->installEventFilter(this);
    // A click chooses a row, and so does Enter (in eventFilter). Not also "activated": a style that activates
    // on a single click, or a double-click, would choose the row a second time.
    connect(tblView, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { didSelectRow(tblView->row(item)); });
}

void OVLoadPresetViewController::viewDidLoad()
{
    titleLabel->setText(text("Load Equalizer Settings"));
    tblView->setAccessibleName(text("Presets"));
    cancelButton->setText(text("Cancel"));
    cancelButton->setAccessibleName(cancelButton->text());
}

void OVLoadPresetViewController::viewWillAppear(bool)
{
    reloadOptions();
    tblView->setFocus();
}

void OVLoadPresetViewController::reloadOptions()
{
    options = OVPresetStruct::allPresets();
    reloadTable();
}

int OVLoadPresetViewController::numberOfRows() const
{
    return static_cast<int>(options.size());
}

void OVLoadPresetViewController::reloadTable()
{
    tblView->clear();
    for (int row = 0; row < numberOfRows(); ++row) {
        const OVPresetPtr& preset = options[static_cast<std::size_t>(row)];
        auto* item = new QListWidgetItem(tblView);
        auto* cell = new OVLoadPresetCell(tblView);
        cell->setObjectName(QStringLiteral("loadPresetCell"));
        cell->titleLabel->setText(preset->name);
        QStringList titles;
        QList<QColor> colors;
        for (const PresetRowAction& action : trailingSwipeActions(row)) {
            titles.append(action.title);
            colors.append(action.color);
        }
        cell->setActions(titles, colors);
        for (platform::ui::Button* b : cell->actionButtons())
            b->setAccessibleName(b->text() + QLatin1Char(' ') + preset->name);
        connect(cell, &OVLoadPresetCell::actionTriggered, this, [this, row](int a) { runAction(row, a); });
        item->setText(preset->name); // what assistive technology reads for the row
        item->setForeground(Qt::transparent);
        item->setSizeHint(cell->sizeHint());
        tblView->setItemWidget(item, cell);
    }
}

void OVLoadPresetViewController::didSelectRow(int row)
{
    if (isClosing() || row < 0 || row >= numberOfRows())
        return;
    tblView->clearSelection();
    completionHandler(options[static_cast<std::size_t>(row)]);
}

void OVLoadPresetViewController::runAction(int row, int action)
{
    std::vector<PresetRowAction> actions = trailingSwipeActions(row);
    if (action >= 0 && action < static_cast<int>(actions.size()))
        actions[static_cast<std::size_t>(action)].handler([](bool) {});
}

std::vector<PresetRowAction> OVLoadPresetViewController::trailingSwipeActions(int row)
{
    return {deleteAction(row), renameAction(row)};
}

PresetRowAction OVLoadPresetViewController::deleteAction(int row)
{
    PresetRowAction action{text("Delete"), true, kSystemRed, {}};
    QPointer<OVLoadPresetViewController> self(this);
    action.handler = [self, row](std::function<void(bool)> done) {
        if (!self || row >= self->numberOfRows())
            return;
        const OVPresetPtr preset = self->options[static_cast<std::size_t>(row)];
        auto* sheet = new AlertController(QString(),
                                          text("Are you sure you want to delete this preset:") +
                                              QStringLiteral(" '") + preset->name + QStringLiteral("'?"),
                                          AlertController::Style::ActionSheet);
        sheet->addAction(text("Yes, Delete now"), AlertController::ActionStyle::Destructive,
                         [self, preset, done] {
                             preset->deleteFile();
                             if (self)
                                 self->reloadOptions();
                             done(true);
                         });
        sheet->addAction(text("Cancel"), AlertController::ActionStyle::Cancel, [done] { done(true); });
        self->presentAlert(sheet);
    };
    return action;
}

PresetRowAction OVLoadPresetViewController::renameAction(int row)
{
    PresetRowAction action{text("Rename"), false, kSystemOrange, {}};
    QPointer<OVLoadPresetViewController> self(this);
    action.handler = [self, row](std::function<void(bool)> done) {
        if (!self || row >= self->numberOfRows())
            return;
        self->showRenameAlert(self->options[static_cast<std::size_t>(row)], std::nullopt);
        done(true);
    };
    return action;
}

void OVLoadPresetViewController::showRenameAlert(const OVPresetPtr& preset,
                                                 const std::optional<QString>& name)
{
    auto* alert = new AlertController(text("Enter Name"), QString());
    const QString shown = name.value_or(preset->name);
    QLineEdit* field = alert->addTextField([shown](QLineEdit* f) {
        f->setText(shown);
        f->setPlaceholderText(text("Enter Name"));
    });
    QPointer<OVLoadPresetViewController> self(this);
    QPointer<QLineEdit> input(field);
    alert->addAction(text("Save"), AlertController::ActionStyle::Default, [self, input, preset] {
        if (!self)
            return;
        const QString typed = input ? input->text() : QString();
        if (typed.isEmpty()) {
            auto* refusal = new AlertController(text("Ensure name is not empty"), QString());
            refusal->addAction(text("Close"), AlertController::ActionStyle::Cancel, [self, preset] {
                if (self)
                    self->showRenameAlert(preset, preset->name);
            });
            self->presentAlert(refusal);
            return;
        }
        preset->name = typed;
        preset->save();
        self->reloadOptions();
    });
    alert->addAction(text("Cancel"));
    presentAlert(alert);
}

void OVLoadPresetViewController::cancelTapped()
{
    if (!isClosing()) // a screen reader's press reaches a closing screen: the choice is made already
        cancelHandler();
}

bool OVLoadPresetViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tblView && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const int row = tblView->currentRow();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && row >= 0) {
            didSelectRow(row);
            return true;
        }
        if ((key == Qt::Key_Delete || key == Qt::Key_F2) && row >= 0) {
            runAction(row, key == Qt::Key_Delete ? 0 : 1);
            return true;
        }
    }
    return OVModalCardScreen::eventFilter(watched, event);
}

} // namespace OVBasePackage
