#pragma once

#include "engine/recording.h"
#include "platform/ui/screen.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

class QLabel;
class QListWidget;

namespace platform::ui {
class Button;
}

namespace Aurivander {

class OVAudioEngine;
class PlayerViewController;
class RecordingCell;

// The finished recordings, newest first, one row each; choosing a row opens the player (the screen the
// storyboard registry makes under the player's name), unless the recording is still being converted. The
// list reloads when a conversion completes and when the player renamed or deleted the file. Main thread.
class ListViewController : public platform::ui::Screen
{
    Q_OBJECT
public:
    static constexpr const char* kSubscriberId = "list";

    // The engine tells the list when a conversion has completed; it must outlive the list.
    explicit ListViewController(OVAudioEngine& engine, QWidget* parent = nullptr);

    QList<Recording> recordings;
    QListWidget* table = nullptr;
    QLabel* noRecordingsLabel = nullptr;
    platform::ui::Button* closeButton = nullptr;

    void viewDidLoad() override;
    // Each time it is shown again the list is read anew; pushed on a navigation screen, the navigation bar
    // takes the place of its own header.
    void viewWillAppear(bool animated) override;

    // The table's data source and delegate.
    int numberOfSections() const { return 1; }
    int numberOfRows() const { return static_cast<int>(recordings.size()); }
    // Fills the row's cell (made on first use) from recordings[row].
    RecordingCell* cellForRow(int row);
    void didSelectRow(int row);
    void closeTapped();

    // The twenty row colours, as hexadecimal text; row r uses entry r % 20.
    static const QStringList& rowColors();
    // What a screen reader says for a row: name, date, length, size, and whether it is being converted.
    static QString accessibleRowText(const Recording& recording);

protected:
    void prepare(platform::ui::Segue& segue) override;

private:
    void loadRecordings(); // the list and the empty-state label
    void reloadTable();
    void reload();

    OVAudioEngine& engine_;
    QWidget* header_ = nullptr;
    bool shownBefore_ = false;
    std::optional<Recording> chosen_; // the recording a "playerSegue" under way hands over
    QPointer<PlayerViewController> player_;
};

} // namespace Aurivander
