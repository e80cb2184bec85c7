#pragma once

#include "controls/ov_modal_card_screen.h"
#include "controls/ov_preset_struct.h"

#include <QColor>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QListWidget;

namespace platform::ui {
class Button;
class View;
} // namespace platform::ui

namespace OVBasePackage {

// A trailing action of a preset row. The handler is told when the action is done.
struct PresetRowAction
{
    QString title;
    bool destructive = false;
    QColor color;
    std::function<void(std::function<void(bool)> done)> handler;
};

// The list of stored presets: choose one, rename it or delete it. The list is read from the presets folder
// every time the screen is about to appear, so a preset saved a moment ago is there; the folder is read on a
// worker (a folder of thousands of presets takes a while) and the rows are filled in when it has been. A row
// is a plain list item (its text is the name assistive technology reads); only the rows in view carry their
// cell with the action buttons, so a long list costs no widgets per row. It never dismisses itself; its
// presenter does so from the handlers. Keys: Up/Down and Enter choose, F2 renames, Delete deletes (after the
// confirmation), Escape cancels. Main thread.
class OVLoadPresetViewController : public OVModalCardScreen
{
    Q_OBJECT
public:
    explicit OVLoadPresetViewController(QWidget* parent = nullptr);

    std::function<void(OVPresetPtr)> completionHandler = [](OVPresetPtr) {};
    std::function<void()> cancelHandler = [] {};
    // Why the app will not take a preset it read whole (a number beyond what the editor sets), in words for a
    // person; empty when it takes it. A refused preset's row says so as an unreadable one does.
    std::function<QString(const OVPresetStruct&)> refusal;
    QListWidget* tblView = nullptr;
    platform::ui::Button* cancelButton = nullptr;
    QLabel* titleLabel = nullptr;
    std::vector<OVPresetPtr> options;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Reads the folder again (on a worker) and rebuilds the rows once it has been read.
    void reloadOptions();
    // Whether a reading of the folder, a rename or a delete has not come back yet.
    bool isReading() const { return reading_ > 0 || changingFiles_ > 0; }
    virtual void showRenameAlert(const OVPresetPtr& preset, const std::optional<QString>& name);
    virtual int numberOfRows() const;
    virtual void didSelectRow(int row);
    virtual PresetRowAction deleteAction(int row);
    virtual PresetRowAction renameAction(int row);
    // Delete first (the outermost, what a full swipe does), then Rename.
    virtual std::vector<PresetRowAction> trailingSwipeActions(int row);

    void cancelTapped() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reloadTable();
    // Gives the rows in view (and a few beyond) their cells and takes them from the rows out of view.
    void fillCellsInView();
    // Makes the first row current when the list has the keyboard and no row is current.
    void markFirstRowForKeys();
    void runAction(int row, int action);
    // Renames the preset's file on a worker (only its name changes); a refusal is said in an alert.
    void renamePreset(const OVPresetPtr& preset, const QString& newName);
    void showRenameRefused(const QString& why);

    int reading_ = 0;       // readings of the folder under way
    int changingFiles_ = 0; // renames and deletes under way
    quint64 readings_ = 0;  // the latest reading: an older one that comes back later is dropped
    QSize rowSize_;
    QList<int> cellRows_; // the rows that have their cell
};

} // namespace OVBasePackage
