#pragma once

#include "engine/duration_reader.h"
#include "engine/recording.h"
#include "platform/ui/screen.h"
#include "screens/recording_cell.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QListView;

namespace platform::ui {
class Button;
}

namespace Aurivander {

class OVAudioEngine;
class PlayerViewController;
class RecordingsTableModel;

// The finished recordings, newest first, one row each; choosing a row opens the player (the screen the
// storyboard registry makes under the player's name), unless the recording is still being converted.
//
// The list opens at once whatever the library's size: one delegate paints the rows in view, the durations
// the store has not read before are read on a worker thread and fill in as they come, and a refresh (a
// conversion completed, the player renamed or deleted a file, the list shown again) lists the folder anew
// and changes only the rows that differ. The folder is listed on the file worker: until it answers, the list
// shows the rows it last knew for this folder (or says it is loading). Main thread.
class ListViewController : public platform::ui::Screen
{
    Q_OBJECT
public:
    static constexpr const char* kSubscriberId = "list";

    // The engine tells the list when a conversion has completed; it must outlive the list.
    explicit ListViewController(OVAudioEngine& engine, QWidget* parent = nullptr);
    ~ListViewController() override;

    QList<Recording> recordings;
    QListView* table = nullptr;
    QLabel* noRecordingsLabel = nullptr;
    platform::ui::Button* closeButton = nullptr;

    void viewDidLoad() override;
    // Each time it is shown again the list is read anew (the app keeps one list).
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // The table's data source and delegate.
    int numberOfSections() const { return 1; }
    int numberOfRows() const { return static_cast<int>(recordings.size()); }
    // What row shows, from recordings[row].
    RecordingCell::Content cellForRow(int row) const;
    void didSelectRow(int row);
    void closeTapped();

    // The twenty row colours, as hexadecimal text; row r uses entry r % 20.
    static const QStringList& rowColors();
    // What a screen reader says for a row: name, date, length (once known), size, and whether it is being
    // converted.
    static QString accessibleRowText(const RecordingCell::Content& row);

    // Whether every row shows its length (none is still being read).
    bool allDurationsKnown() const { return unread_.isEmpty(); }
    // Whether a read of the folder was asked for and has not answered yet (the rows are the last known).
    bool isListing() const { return listingPending_; }
    // Whether the converting rows' spinners turn.
    bool isSpinning() const { return spinnerTimer_.isActive(); }

protected:
    void prepare(platform::ui::Segue& segue) override;

private:
    // Asks the worker for the folder's listing; the rows stay as they are until it answers.
    void reload();
    void listed(QList<Recording> fresh, std::vector<DurationReader::Request> requests);
    void updateEmptyState();
    // Turns the rows into fresh ones with as few changes to the table as it takes.
    void apply(QList<Recording> fresh, QHash<QString, DurationReader::Request> unread);
    void readRowsInViewFirst();
    void durationsRead(const std::vector<DurationReader::Result>& results);
    int rowOf(const QString& url);
    void updateSpinners();

    OVAudioEngine& engine_;
    RecordingsTableModel* model_ = nullptr;
    RecordingCell* cell_ = nullptr;
    std::unique_ptr<DurationReader> reader_;
    QHash<QString, DurationReader::Request> unread_; // the rows whose duration is being read, by url
    QHash<QString, int> rowOfUrl_;                   // rebuilt on demand after rows come or go
    std::vector<int> convertingRows_;
    QTimer spinnerTimer_;
    QTimer scrollSettled_;
    bool shownBefore_ = false;
    unsigned listing_ = 0; // the last listing asked for; an older answer is passed over
    bool listingPending_ = false;
    bool rowsKnown_ = false;          // a listing has answered, or the last known rows were shown
    std::optional<Recording> chosen_; // the recording a "playerSegue" under way hands over
    QPointer<PlayerViewController> player_;
};

} // namespace Aurivander
