/*
 * Shows the saved presets in a modal card so that one can be chosen, deleted or renamed.
 * reloadOptions reads every preset on the global thread pool and posts the list back to the main
 * thread, where reloadTable makes one list item per preset and fillCellsInView gives cells only to
 * the rows near the view. A row is chosen by a click, Enter or an accessible press, and each path
 * ends in didSelectRow and completionHandler. Deletes and renames change files on the disk worker,
 * count themselves in changingFiles_ while under way, and reload the list once the file work has
 * ended.
 */
#include "controls/ov_load_preset_view_controller.h"

#include "controls/ov_load_preset_cell.h"
#include "controls/package_resources.h"
#include "controls/preset_screens.h"
#include "platform/core/disk_work.h"
#include "platform/core/main_queue.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/view.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QThreadPool>
#include <QVBoxLayout>

namespace OVBasePackage {

using platform::ui::AlertController;

namespace {
// Looks the English text up as a key in the package's resource bundle and returns its localized
// form.
QString text(const char* english)
{
    return packageResourceBundle().localizedString(QString::fromUtf8(english));
}
// The colours of the Rename and Delete action buttons.
const QColor kSystemOrange(255, 149, 0);
const QColor kSystemRed(255, 59, 48);
// Rows beyond each end of the view that keep their cells, so that a short scroll shows them at once.
constexpr int kCellsBeyondView = 4;
} // namespace

// Builds the card as one column: title, preset list and Cancel button. The texts are set later, in
// viewDidLoad.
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
    // With the keyboard the list has a blue frame (an empty list too), and its current row is marked. An item's
    // own text is for assistive technology only: the cell over it shows the row, selected or not.
    tblView->setStyleSheet(QStringLiteral("QListWidget { background: white; border: 2px solid transparent; }"
                                          "QListWidget:focus { border-color: #0A84FF; }"
                                          "QListWidget::item { border-bottom: 1px solid #E5E5EA; color: transparent; }"
                                          "QListWidget::item:selected { background: #E5E5EA; color: transparent; }"));
    tblView->setMinimumHeight(200);
    tblView->setUniformItemSizes(true);
    OVLoadPresetCell::installRowAccessibility(tblView);
    column->addWidget(tblView, 1);
    {
        // A throwaway cell with the same two actions the rows get gives the row height. Every item
        // is given this size, and fillCellsInView works out which rows are in view from that one
        // height.
        OVLoadPresetCell prototype;
        prototype.setActions({text("Delete"), text("Rename")}, {});
        rowSize_ = prototype.sizeHint();
    }
    // Scrolling brings new rows into view, and those rows need cells.
    connect(tblView->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &OVLoadPresetViewController::fillCellsInView);
    cancelButton = new platform::ui::Button(QString(), panel);
    cancelButton->setTitleColor(QColor(10, 132, 255));
    cancelButton->setFixedHeight(44);
    QFont buttonFont = cancelButton->font();
    buttonFont.setPixelSize(17);
    cancelButton->setFont(buttonFont);
    column->addWidget(cancelButton);
    connect(cancelButton, &QPushButton::clicked, this, &OVLoadPresetViewController::cancelTapped);
    // The filter sees focus and keys on the list itself and resizes on its viewport. eventFilter
    // tells the two apart by the watched object.
    tblView->installEventFilter(this);
    tblView->viewport()->installEventFilter(this);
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

// The list is read again each time the screen appears. Focus comes first, so that
// markFirstRowForKeys, run once the reading lands, can mark row 0.
void OVLoadPresetViewController::viewWillAppear(bool)
{
    reloadOptions();
    tblView->setFocus();
}

// reading_ counts the readings whose answers have not yet come back. readings_ numbers each
// reading. Only the answer that carries the newest number is applied. For example, calls numbered
// 5 and 6 both decrement reading_ when they answer, but only 6 replaces options. The QPointer
// drops any answer that comes back after the screen has gone.
void OVLoadPresetViewController::reloadOptions()
{
    ++reading_;
    const quint64 reading = ++readings_;
    QPointer<OVLoadPresetViewController> self(this);
    QThreadPool::globalInstance()->start([self, reading] {
        std::vector<OVPresetPtr> presets = OVPresetStruct::allPresets();
        platform::MainQueue::post(self, [self, reading, presets = std::move(presets)]() mutable {
            if (!self)
                return;
            --self->reading_;
            if (reading != self->readings_)
                return; // a later reading is under way
            // The refusal hook fills in a reason only for presets that have none yet. A reason
            // already set is kept.
            if (self->refusal)
                for (const OVPresetPtr& preset : presets)
                    if (preset->unreadable.isEmpty())
                        preset->unreadable = self->refusal(*preset);
            self->options = std::move(presets);
            self->reloadTable();
        });
    });
}

int OVLoadPresetViewController::numberOfRows() const
{
    return static_cast<int>(options.size());
}

// Rebuilds every item from options. cellRows_ is emptied because clearing the list has taken every
// cell with it.
void OVLoadPresetViewController::reloadTable()
{
    tblView->clear(); // the cells go with the items
    cellRows_.clear();
    // Painting is held off while all the items are added, and turned back on after.
    tblView->setUpdatesEnabled(false);
    for (int row = 0; row < numberOfRows(); ++row) {
        auto* item =
            new QListWidgetItem(options[static_cast<std::size_t>(row)]->listedDescription(), tblView);
        item->setForeground(Qt::transparent); // the cell shows the name; the text is what assistive
                                              // technology reads for the row
        item->setSizeHint(rowSize_);
    }
    tblView->setUpdatesEnabled(true);
    fillCellsInView();
    markFirstRowForKeys();
}

void OVLoadPresetViewController::markFirstRowForKeys()
{
    // With the keyboard in the list, the arrows start from a row the user sees marked.
    if (tblView->hasFocus() && tblView->currentRow() < 0 && tblView->count() > 0)
        tblView->setCurrentRow(0);
}

// Keeps cells on the rows in view plus kCellsBeyondView rows at each end. With rows 50 px high, a
// 400 px viewport and row 10 at the top: first is 6, shown is 9, and last is min(count - 1, 23).
// With an empty list, last is -1, every cell record goes and no cell is made.
void OVLoadPresetViewController::fillCellsInView()
{
    const int count = tblView->count();
    // At least 1, so the division below never divides by zero.
    const int rowHeight = std::max(1, rowSize_.height());
    const QModelIndex top = tblView->indexAt(QPoint(0, 0));
    const int first = std::max(0, (top.isValid() ? top.row() : 0) - kCellsBeyondView);
    const int shown = tblView->viewport()->height() / rowHeight + 1;
    const int last = std::min(count - 1, first + shown + 2 * kCellsBeyondView);
    // Cells out of view go (the list deletes them); the rows keep their items.
    cellRows_.removeIf([&](int row) {
        if (row >= first && row <= last && row < count)
            return false;
        // Only rows that still exist have an item whose widget can be taken off.
        if (row < count)
            tblView->removeItemWidget(tblView->item(row));
        return true;
    });
    for (int row = first; row <= last; ++row) {
        if (cellRows_.contains(row))
            continue;
        // Row indexes match options because reloadTable made one item per preset, in order.
        const OVPresetPtr& preset = options[static_cast<std::size_t>(row)];
        auto* cell = new OVLoadPresetCell(tblView);
        cell->setObjectName(QStringLiteral("loadPresetCell"));
        cell->titleLabel->setText(preset->listedName());
        cell->titleLabel->setToolTip(preset->listedDescription());
        QStringList titles;
        QList<QColor> colors;
        for (const PresetRowAction& action : trailingSwipeActions(row)) {
            titles.append(action.title);
            colors.append(action.color);
        }
        cell->setActions(titles, colors);
        // Each button's accessible name is its title followed by the preset's name, such as
        // "Delete" and the name, so that the buttons of different rows can be told apart.
        for (platform::ui::Button* b : cell->actionButtons())
            b->setAccessibleName(b->text() + QLatin1Char(' ') + preset->name);
        // The row is captured when the cell is made. The action index follows the order of
        // trailingSwipeActions.
        connect(cell, &OVLoadPresetCell::actionTriggered, this, [this, row](int a) { runAction(row, a); });
        connect(cell, &OVLoadPresetCell::pressed, this, [this, row] { didSelectRow(row); });
        tblView->setItemWidget(tblView->item(row), cell);
        cellRows_.append(row);
    }
}

// Does nothing while the screen closes or for a row outside options. The selection is cleared
// before the preset goes to completionHandler.
void OVLoadPresetViewController::didSelectRow(int row)
{
    if (isClosing() || row < 0 || row >= numberOfRows())
        return;
    tblView->clearSelection();
    completionHandler(options[static_cast<std::size_t>(row)]);
}

// Builds the row's actions afresh and runs the one at the given index, with a done callback that
// does nothing. An index out of range does nothing.
void OVLoadPresetViewController::runAction(int row, int action)
{
    std::vector<PresetRowAction> actions = trailingSwipeActions(row);
    if (action >= 0 && action < static_cast<int>(actions.size()))
        actions[static_cast<std::size_t>(action)].handler([](bool) {});
}

// The order is fixed: 0 is Delete and 1 is Rename. eventFilter and the cells rely on it.
std::vector<PresetRowAction> OVLoadPresetViewController::trailingSwipeActions(int row)
{
    return {deleteAction(row), renameAction(row)};
}

PresetRowAction OVLoadPresetViewController::deleteAction(int row)
{
    PresetRowAction action{text("Delete"), true, kSystemRed, {}};
    QPointer<OVLoadPresetViewController> self(this);
    action.handler = [self, row](std::function<void(bool)> done) {
        // The list may have shrunk since the action was made, so a row past its end does nothing.
        if (!self || row >= self->numberOfRows())
            return;
        // The shared pointer keeps the preset alive while the confirmation sheet is open, even if
        // the list is reloaded in the meantime.
        const OVPresetPtr preset = self->options[static_cast<std::size_t>(row)];
        auto* sheet = new AlertController(
            text("Delete Preset"), text("Are you sure you want to delete the preset '%1'?").arg(preset->name),
            AlertController::Style::ActionSheet);
        sheet->addAction(text("Yes, Delete now"), AlertController::ActionStyle::Destructive,
                         [self, preset, done] {
                             // The file goes on the worker (a copy of the preset goes with it: the list
                             // keeps its own); the list shows what the folder holds once it has gone.
                             if (self) {
                                 // The count goes up before the disk work starts and comes down in
                                 // its completion, which then reloads the list.
                                 ++self->changingFiles_;
                                 platform::DiskWork::run(
                                     self,
                                     [file = *preset]() mutable {
                                         file.deleteFile();
                                         return true;
                                     },
                                     [self](bool) {
                                         --self->changingFiles_;
                                         self->reloadOptions();
                                     });
                             }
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

// The field starts with name when one is given, and with the preset's present name otherwise.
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
    // The field may be gone by the time Save runs. It then reads as an empty name.
    QPointer<QLineEdit> input(field);
    alert->addAction(text("Save"), AlertController::ActionStyle::Default, [self, input, preset] {
        if (!self)
            return;
        const QString typed = input ? input->text() : QString();
        // A blank name is refused, and the alert then opens again with the preset's present name.
        if (isBlankPresetName(typed)) {
            refuseBlankPresetName(*self, [self, preset] {
                if (self)
                    self->showRenameAlert(preset, preset->name);
            });
            return;
        }
        self->renamePreset(preset, typed);
    });
    alert->addAction(text("Cancel"), AlertController::ActionStyle::Cancel);
    presentAlert(alert);
}

void OVLoadPresetViewController::renamePreset(const OVPresetPtr& preset, const QString& newName)
{
    ++changingFiles_;
    QPointer<OVLoadPresetViewController> self(this);
    // A preset with no file gets an empty path. The worker refuses it with a message and does not
    // touch the disk.
    const QString path = preset->fileUrl.value_or(QString());
    // The preset goes back with the answer, so that the worker never holds the last reference to it. The file
    // worker runs it, after a delete asked for before.
    platform::DiskWork::post([self, preset, newName, path]() mutable {
        // renameFile's answer is taken as a reason for refusal when it is not empty. An empty
        // answer counts as success.
        const QString refused = path.isEmpty() ? QStringLiteral("The preset has no file yet.")
                                               : OVPresetStruct::renameFile(path, newName);
        platform::MainQueue::post(self, [self, preset = std::move(preset), newName, refused] {
            if (!self)
                return;
            --self->changingFiles_;
            // The preset's name changes on the main thread, and only after the file has been
            // renamed.
            if (refused.isEmpty())
                preset->name = newName;
            else
                self->showRenameRefused(refused);
            self->reloadOptions(); // also after a refusal: the list shows what the folder holds now
        });
    });
}

void OVLoadPresetViewController::showRenameRefused(const QString& why)
{
    auto* alert = new AlertController(text("Preset Not Renamed"), why);
    alert->addAction(text("Close"), AlertController::ActionStyle::Cancel);
    presentAlert(alert);
}

void OVLoadPresetViewController::cancelTapped()
{
    if (!isClosing()) // a screen reader's press reaches a closing screen: the choice is made already
        cancelHandler();
}

// Return or Enter on a current row chooses it. Delete runs action 0 and F2 runs action 1. Each of
// these keys is used up so the list never sees it. A key with no current row, and every other
// event, goes to the base class.
bool OVLoadPresetViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tblView->viewport() && event->type() == QEvent::Resize)
        fillCellsInView(); // more or fewer rows in view
    if (watched == tblView && event->type() == QEvent::FocusIn)
        markFirstRowForKeys();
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
