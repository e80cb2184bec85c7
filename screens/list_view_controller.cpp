/*
 * Lists the recordings in a table whose model reads straight from the controller's recordings
 * list, with one delegate painting every row. A refresh reads the folder on the disk worker.
 * listed hands the answer to apply, which removes, inserts or redraws only the rows that differ,
 * or resets the table when kept rows changed order. A generation number drops answers that a later
 * refresh has overtaken. Lengths not yet known are read by a DurationReader, and durationsRead
 * merges them back through a url-to-row index rebuilt on demand. The rows a list held as it went
 * away sit in a static slot, so the next list for the same engine and folder starts with them.
 */
#include "screens/list_view_controller.h"

#include "controls/color_hex.h"
#include "engine/ov_audio_engine.h"
#include "engine/recordings_manager.h"
#include "platform/core/app_paths.h"
#include "platform/core/disk_work.h"
#include "platform/core/main_queue.h"
#include "platform/dsp/param.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/text.h"
#include "platform/ui/view.h"
#include "screens/player_view_controller.h"
#include "screens/screen_style.h"
#include "screens/storyboard_ids.h"

#include <QAbstractListModel>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace Aurivander {

using platform::ui::AlertController;
using platform::ui::appText;

namespace {

// The date as the user's locale writes it in its medium style, in local time, with the time to the second:
// the month abbreviated and no weekday ("Dec 14, 2026, 2:13:05 PM" in American English).
QString dateText(const QDateTime& moment)
{
    const QDateTime date = moment.toLocalTime();
    static QString localeName;
    static QString dateFormat;
    static QString timeFormat;
    const QLocale locale;
    // The format strings are cached in statics and rebuilt only when the locale's name changes or
    // none has been built yet.
    if (locale.name() != localeName || dateFormat.isEmpty()) {
        localeName = locale.name();
        // Removes a three- or four-letter day token together with the commas and spaces beside it,
        // so "dddd, MMMM d, yyyy" becomes "MMMM d, yyyy", and then "MMM d, yyyy" once the month is
        // shortened.
        static const QRegularExpression weekday(QStringLiteral("d{3,4}[,\\s]*|[,\\s]*d{3,4}"));
        dateFormat = locale.dateFormat(QLocale::LongFormat);
        dateFormat.remove(weekday);
        dateFormat.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
        dateFormat = dateFormat.trimmed();
        // A short time format without seconds gets them after the minutes: "h:mm AP" becomes
        // "h:mm:ss AP".
        timeFormat = locale.timeFormat(QLocale::ShortFormat);
        if (!timeFormat.contains(QStringLiteral("ss")))
            timeFormat.replace(QStringLiteral("mm"), QStringLiteral("mm:ss"));
    }
    return locale.toString(date.date(), dateFormat) + QStringLiteral(", ") +
           locale.toString(date.time(), timeFormat);
}

// A recording waiting as raw audio has no name of its own yet (the next start's conversion gives it one).
QString rowName(const Recording& recording)
{
    return recording.awaitsConversion ? appText(QStringLiteral("Waiting for conversion"))
                                      : QFileInfo(recording.url).fileName();
}

QString sizeText(const Recording& recording)
{
    // The size is printed as stored, to three decimals: 1.5 gives "1.500 Mb".
    return QString::asprintf("%.03f Mb", recording.size);
}

// Enter, Return and Space on the table choose the current row, as a tap does.
class ChooseOnKeys : public QObject
{
public:
    // Parented to the table, so it is deleted with it.
    ChooseOnKeys(QListView* table, ListViewController* list) : QObject(table), table_(table), list_(list) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
                table_->currentIndex().isValid()) {
                list_->didSelectRow(table_->currentIndex().row());
                // Consumed, so the view does not also act on the key; with no valid current row
                // the key passes on to the view.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QListView* table_;
    ListViewController* list_;
};

// The rows the last list showed as it went away, with those whose length it had not read: a list opened
// again shows them at once while the folder is read anew. Main thread.
struct KnownRows
{
    // Compared by address on reuse: saved rows go only to a list built on the same engine object
    // for the same documents folder.
    const OVAudioEngine* engine = nullptr;
    QString folder;
    QList<Recording> rows;
    // Keyed by url, so a list that reuses the rows knows which lengths must still show blank.
    QHash<QString, DurationReader::Request> unread;
};

std::optional<KnownRows>& lastKnownRows()
{
    // One slot for the whole process; each list that knew its rows overwrites it as it is
    // destroyed.
    static std::optional<KnownRows> known;
    return known;
}

// What the disk worker hands back: the rows, plus a duration request for each row whose length was
// not known.
struct Listing
{
    QList<Recording> rows;
    std::vector<DurationReader::Request> unread;
};

// Every field a row shows is compared, the doubles exactly, so any difference in them makes apply
// redraw the row.
bool sameRow(const Recording& a, const Recording& b)
{
    return a.url == b.url && a.date == b.date && a.isConverting == b.isConverting &&
           a.awaitsConversion == b.awaitsConversion && platform::dsp::exactlyEqual(a.size, b.size) &&
           platform::dsp::exactlyEqual(a.duration, b.duration);
}

} // namespace

// The table's rows as the list's data source gives them; the list tells it of every change it makes.
class RecordingsTableModel : public QAbstractListModel
{
public:
    explicit RecordingsTableModel(ListViewController* list) : QAbstractListModel(list), list_(list) {}

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A flat list: only the invisible root has children.
        return parent.isValid() ? 0 : list_->numberOfRows();
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // A row at or past the end of recordings gives no data.
        if (!index.isValid() || index.row() >= list_->numberOfRows())
            return {};
        switch (role) {
        case RecordingCell::kContentRole:
            // The delegate paints from the whole Content value; the other roles give text for
            // display and for screen readers.
            return QVariant::fromValue(list_->cellForRow(index.row()));
        case Qt::DisplayRole:
            return list_->cellForRow(index.row()).name;
        case Qt::AccessibleTextRole:
            return ListViewController::accessibleRowText(list_->cellForRow(index.row()));
        // Tells a screen reader what choosing the row does, in the same order of checks as
        // didSelectRow.
        case Qt::AccessibleDescriptionRole: {
            const Recording& recording = list_->recordings.at(index.row());
            if (recording.awaitsConversion)
                return appText(QStringLiteral("Not converted yet"));
            return recording.isConverting ? appText(QStringLiteral("Being converted"))
                                          : appText(QStringLiteral("Opens the player"));
        }
        default:
            return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren
                               : Qt::NoItemFlags;
    }

    // The begin and end calls of QAbstractItemModel are protected; these wrappers let the list
    // bracket each change it makes to recordings.
    void beginInsert(int first, int last) { beginInsertRows({}, first, last); }
    void endInsert() { endInsertRows(); }
    void beginRemove(int first, int last) { beginRemoveRows({}, first, last); }
    void endRemove() { endRemoveRows(); }
    void beginReset() { beginResetModel(); }
    void endReset() { endResetModel(); }
    void changed(int first, int last)
    {
        // An empty range (first past last) signals nothing: durationsRead passes numberOfRows and
        // -1 when no row was filled.
        if (first <= last)
            emit dataChanged(index(first), index(last));
    }

private:
    ListViewController* list_;
};

ListViewController::ListViewController(OVAudioEngine& engine, QWidget* parent)
    : platform::ui::Screen(parent), engine_(engine)
{
    setBackgroundColor(Qt::white);
    setTitle(appText(QStringLiteral("Recordings")));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    header->setFixedHeight(56);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(8, 0, 8, 0);
    closeButton = style::closeButton(header);
    auto* titleLabel = style::label(header, 17, true, Qt::black);
    titleLabel->setText(title());
    titleLabel->setAlignment(Qt::AlignCenter);
    headerLayout->addWidget(closeButton);
    headerLayout->addWidget(titleLabel, 1);
    headerLayout->addSpacing(76);
    column->addWidget(header);
    // A one-pixel rule under the header.
    auto* rule = new platform::ui::View(this);
    rule->setBackgroundColor(QColor(0, 0, 0, 40));
    rule->setFixedHeight(1);
    column->addWidget(rule);

    model_ = new RecordingsTableModel(this);
    cell_ = new RecordingCell(this);
    table = new QListView(this);
    table->setAccessibleName(title());
    table->setFrameShape(QFrame::NoFrame);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Every row is as tall as the next: the view lays out thousands without asking each one.
    table->setUniformItemSizes(true);
    table->setItemDelegate(cell_);
    table->setModel(model_);
    QPalette palette = table->palette();
    palette.setColor(QPalette::Base, Qt::white);
    table->setPalette(palette);
    table->installEventFilter(new ChooseOnKeys(table, this));
    auto* body = new QWidget(this);
    // The table and the empty-state label share grid cell 0,0, so the label lies over the table
    // and shows only while there are no rows.
    auto* bodyGrid = new QGridLayout(body);
    bodyGrid->setContentsMargins(0, 0, 0, 0);
    bodyGrid->addWidget(table, 0, 0);
    column->addWidget(body, 1);

    noRecordingsLabel = style::label(body, 17, false, QColor(99, 99, 102));
    noRecordingsLabel->setWordWrap(true);
    noRecordingsLabel->setAlignment(Qt::AlignCenter);
    noRecordingsLabel->setContentsMargins(32, 0, 32, 0);
    bodyGrid->addWidget(noRecordingsLabel, 0, 0);
    // Starts with the loading text, since no listing has answered yet.
    updateEmptyState();

    connect(closeButton, &QPushButton::clicked, this, &ListViewController::closeTapped);
    connect(table, &QListView::clicked, this,
            [this](const QModelIndex& index) { didSelectRow(index.row()); });

    // Scrolled to rows whose durations are still being read: those are read next.
    scrollSettled_.setSingleShot(true);
    // Single shot, restarted by every scroll step, so it fires 100 ms after scrolling stops;
    // scrolls are ignored once every length is known.
    scrollSettled_.setInterval(100);
    connect(&scrollSettled_, &QTimer::timeout, this, &ListViewController::readRowsInViewFirst);
    connect(table->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!unread_.isEmpty())
            scrollSettled_.start();
    });

    spinnerTimer_.setInterval(100);
    connect(&spinnerTimer_, &QTimer::timeout, this, [this] {
        // Each tick steps the shared spinner phase, wrapping at the indicator's step count, and
        // repaints only the rows updateSpinners recorded as converting.
        cell_->setSpinnerPhase((cell_->spinnerPhase() + 1) % platform::ui::ActivityIndicator::kSteps);
        for (const int row : convertingRows_)
            table->update(model_->index(row));
    });

    // Builds a player for each presentation; gives nullptr if the storyboard cannot make one.
    addSegue(StoryboardIds::kPlayerSegue, platform::ui::Segue::Kind::Present, [this]() -> Screen* {
        Screen* screen = platform::ui::Storyboard::instantiate(StoryboardIds::kMainStoryboard,
                                                               StoryboardIds::kPlayerScreen);
        if (!screen)
            return nullptr;
        screen->setParent(this); // the list keeps the last player it opened; an older one goes
        screen->hide();
        // The previous player is deleted only when it is not showing; a visible one stays, and the
        // new one takes over player_.
        if (player_ && !player_->isVisible())
            player_->deleteLater();
        player_ = qobject_cast<PlayerViewController*>(screen);
        return screen;
    });
}

ListViewController::~ListViewController()
{
    // Only a list that knew its rows saves them, so a list that never had an answer does not leave
    // an empty list for the next one.
    if (rowsKnown_)
        lastKnownRows() = KnownRows{&engine_, platform::AppPaths::documentsPath(), recordings, unread_};
}

void ListViewController::viewDidLoad()
{
    // The reader delivers its results on the main queue, to durationsRead.
    reader_ = std::make_unique<DurationReader>(
        RecordingsManager(&engine_).durations(), platform::MainQueue::instance(),
        [this](const std::vector<DurationReader::Result>& results) { durationsRead(results); });
    // Saved rows show at once, before reload asks for the fresh listing, and rowsKnown_ keeps the
    // label from saying it is loading.
    if (const auto& known = lastKnownRows();
        known && known->engine == &engine_ && known->folder == platform::AppPaths::documentsPath()) {
        apply(known->rows, known->unread);
        rowsKnown_ = true;
        updateSpinners();
    }
    reload();
    // The handler holds the list weakly: a list that has gone away is not called.
    QPointer<ListViewController> self(this);
    engine_.subscribe(AudioEngineEvent::conversionCompleted, QString::fromLatin1(kSubscriberId), [self] {
        if (self)
            self->reload();
    });
}

void ListViewController::viewWillAppear(bool /*animated*/)
{
    // The first appearance follows viewDidLoad, which has just asked for a listing, so only later
    // appearances reload.
    if (shownBefore_)
        reload();
    shownBefore_ = true;
}

void ListViewController::viewDidDisappear(bool /*animated*/)
{
    // The spinners stop while the list is hidden; the next listing's updateSpinners starts them
    // again if a row still converts.
    spinnerTimer_.stop();
}

void ListViewController::reload()
{
    // The folder is read on the worker (the disk decides how long that takes); the engine's side of the
    // listing is taken here, where it lives.
    const unsigned asked = ++listing_;
    listingPending_ = true;
    const RecordingsManager manager(&engine_);
    platform::DiskWork::run(
        this,
        [conversions = manager.conversions(), durations = manager.durations()] {
            Listing listing;
            listing.rows = RecordingsManager::read(conversions, *durations, listing.unread);
            return listing;
        },
        [this, asked](Listing listing) {
            if (asked == listing_)
                listed(std::move(listing.rows), std::move(listing.unread));
        });
    // The rows stay as they are until the answer; only the label is brought up to date.
    updateEmptyState();
}

void ListViewController::listed(QList<Recording> fresh, std::vector<DurationReader::Request> requests)
{
    listingPending_ = false;
    rowsKnown_ = true;
    // The requests are keyed by url; a url listed twice keeps its last request.
    QHash<QString, DurationReader::Request> unread;
    unread.reserve(static_cast<qsizetype>(requests.size()));
    for (const auto& request : requests)
        unread.insert(request.url, request);
    apply(std::move(fresh), std::move(unread));
    updateEmptyState();
    updateSpinners();
    // The reader gets the requests in the listing's order; a scroll later puts the rows in view
    // first.
    if (reader_)
        reader_->read(std::move(requests));
}

void ListViewController::updateEmptyState()
{
    // Until the first listing answers, an empty table says that it is being read.
    const bool loading = !rowsKnown_;
    const QString text =
        loading ? appText(QStringLiteral("Loading\u2026"))
                : appText(QStringLiteral("No recordings yet. Record something on the main screen and it will "
                                         "be listed here."));
    // Set only when the text differs, so a reload does not reset the label's accessible name each
    // time.
    if (noRecordingsLabel->text() != text) {
        noRecordingsLabel->setText(text);
        noRecordingsLabel->setAccessibleName(text);
    }
    // Whichever text it carries, the label shows only while there are no rows.
    noRecordingsLabel->setVisible(recordings.isEmpty());
}

void ListViewController::readRowsInViewFirst()
{
    // The row at the viewport's top-left corner; -1 when none is there, as in an empty table.
    const int first = table->indexAt(QPoint(0, 0)).row();
    if (unread_.isEmpty() || !reader_ || first < 0)
        return;
    std::vector<DurationReader::Request> requests;
    requests.reserve(static_cast<std::size_t>(unread_.size()));
    // Every row is visited once, starting at the top row in view and wrapping. With 10 rows and
    // the top one at 7, the order is 7, 8, 9, 0 … 6, so unread rows in view and below come before
    // those above.
    for (int step = 0; step < numberOfRows(); ++step) {
        const auto found = unread_.constFind(recordings.at((first + step) % numberOfRows()).url);
        if (found != unread_.constEnd())
            requests.push_back(*found);
    }
    reader_->read(std::move(requests));
}

void ListViewController::apply(QList<Recording> fresh, QHash<QString, DurationReader::Request> unread)
{
    // The new unread set is swapped in first; the old one is kept to find rows whose length
    // changed between blank and known.
    const QHash<QString, DurationReader::Request> wasUnread = std::exchange(unread_, std::move(unread));
    // From an empty table every fresh row goes in as one insertion, and the method ends.
    if (recordings.isEmpty()) {
        if (!fresh.isEmpty()) {
            model_->beginInsert(0, static_cast<int>(fresh.size()) - 1);
            recordings = std::move(fresh);
            model_->endInsert();
        }
        rowOfUrl_.clear();
        return;
    }
    QSet<QString> freshUrls;
    freshUrls.reserve(fresh.size());
    for (const Recording& recording : fresh)
        freshUrls.insert(recording.url);

    // The rows that went, from the bottom up, a run of neighbours at a time.
    for (int row = numberOfRows() - 1; row >= 0; --row) {
        if (freshUrls.contains(recordings.at(row).url))
            continue;
        const int last = row;
        while (row > 0 && !freshUrls.contains(recordings.at(row - 1).url))
            --row;
        model_->beginRemove(row, last);
        recordings.remove(row, last - row + 1);
        model_->endRemove();
        // Row positions moved, so the url-to-row index is rebuilt on its next use.
        rowOfUrl_.clear();
    }

    // The rows that stay keep their order unless a date changed under them; then the table starts over.
    QSet<QString> kept;
    kept.reserve(recordings.size());
    for (const Recording& recording : recordings)
        kept.insert(recording.url);
    qsizetype next = 0;
    // The kept urls must appear in fresh in the order they now have in recordings; new urls are
    // skipped. With A C shown, fresh A B C keeps the order and fresh C A does not.
    const bool sameOrder = std::all_of(fresh.cbegin(), fresh.cend(), [&](const Recording& recording) {
        return !kept.contains(recording.url) || recordings.at(next++).url == recording.url;
    });
    if (!sameOrder) {
        // The whole table is reset rather than any rows being moved.
        model_->beginReset();
        recordings = std::move(fresh);
        rowOfUrl_.clear();
        model_->endReset();
        return;
    }

    // New rows go in where they belong; rows whose content differs are redrawn.
    for (int row = 0; row < fresh.size();) {
        if (row < numberOfRows() && recordings.at(row).url == fresh.at(row).url) {
            const QString& url = fresh.at(row).url;
            if (!sameRow(recordings.at(row), fresh.at(row)) ||
                wasUnread.contains(url) != unread_.contains(url)) {
                recordings[row] = fresh.at(row);
                model_->changed(row, row);
            }
            ++row;
            continue;
        }
        int end = row;
        // The run ends at the next kept url or at the end of fresh, so rows added after the last
        // shown one go in as a single run.
        while (end < fresh.size() && !kept.contains(fresh.at(end).url))
            ++end;
        model_->beginInsert(row, end - 1);
        // Default rows are inserted first and then overwritten by the copy from fresh.
        recordings.insert(row, end - row, Recording{});
        std::copy(fresh.begin() + row, fresh.begin() + end, recordings.begin() + row);
        model_->endInsert();
        rowOfUrl_.clear();
        row = end;
    }
}

void ListViewController::durationsRead(const std::vector<DurationReader::Result>& results)
{
    int first = numberOfRows();
    int last = -1;
    for (const auto& result : results) {
        // A result for a file that has changed since it was asked for waits for the read of the new one.
        const auto asked = unread_.constFind(result.url);
        // Skipped when the url is no longer waiting or the file differs from the one asked about;
        // a newer request stays in unread_.
        if (asked == unread_.constEnd() || !(asked->file == result.file))
            continue;
        // Removed from unread_ before the row lookup, so a url no longer listed also stops
        // waiting.
        unread_.erase(asked);
        const int row = rowOf(result.url);
        if (row < 0)
            continue;
        recordings[row].duration = result.seconds;
        // The filled rows are tracked as one span and redrawn together, rows between them
        // included.
        first = std::min(first, row);
        last = std::max(last, row);
    }
    model_->changed(first, last);
}

int ListViewController::rowOf(const QString& url)
{
    // Built only when empty and there are rows; every change to row positions in apply clears it.
    if (rowOfUrl_.isEmpty() && !recordings.isEmpty()) {
        rowOfUrl_.reserve(recordings.size());
        for (int row = 0; row < numberOfRows(); ++row)
            rowOfUrl_.insert(recordings.at(row).url, row);
    }
    // -1 for a url not among the rows.
    return rowOfUrl_.value(url, -1);
}

void ListViewController::updateSpinners()
{
    // Records the converting rows for the spinner timer, which runs only while at least one row
    // converts.
    convertingRows_.clear();
    for (int row = 0; row < numberOfRows(); ++row)
        if (recordings.at(row).isConverting)
            convertingRows_.push_back(row);
    if (convertingRows_.empty())
        spinnerTimer_.stop();
    else if (!spinnerTimer_.isActive())
        spinnerTimer_.start();
}

RecordingCell::Content ListViewController::cellForRow(int row) const
{
    RecordingCell::Content cell;
    // A row out of range gets an empty Content.
    if (row < 0 || row >= numberOfRows())
        return cell;
    const Recording& recording = recordings.at(row);
    cell.name = rowName(recording);
    cell.date = dateText(recording.date);
    if (recording.duration < 0.0) // said where the length would be; the player says why
        cell.duration = appText(QStringLiteral("Unplayable"));
    else if (!unread_.contains(recording.url))
        cell.duration = recording.durationString();
    cell.size = sizeText(recording);
    // The colour follows the row's position, not the recording, so rows below an insertion take
    // new colours. An entry that fails to parse gives a transparent fill and border; otherwise the
    // fill is the colour at 60% opacity, inside a full-opacity border.
    const std::optional<QColor> color = OVBasePackage::colorFromHex(rowColors().at(row % rowColors().size()));
    QColor fill = color.value_or(Qt::transparent);
    if (color)
        fill.setAlphaF(0.6f);
    cell.colorBox.background = fill;
    cell.colorBox.borderWidth = 1.0;
    cell.colorBox.borderColor = color.value_or(Qt::transparent);
    cell.colorBox.cornerRadius = 3.0;
    cell.spinning = recording.isConverting;
    return cell;
}

QString ListViewController::accessibleRowText(const RecordingCell::Content& row)
{
    // With no length known this gives "name, date, size"; a converting row ends with "Converting".
    QStringList parts{row.name, row.date};
    if (!row.duration.isEmpty())
        parts << row.duration;
    parts << row.size;
    if (row.spinning)
        parts << appText(QStringLiteral("Converting"));
    return parts.join(QStringLiteral(", "));
}

void ListViewController::didSelectRow(int row)
{
    // The selection is cleared so the tapped row does not stay highlighted.
    table->clearSelection();
    if (row < 0 || row >= numberOfRows())
        return;
    // Chosen before its length was read: the player learns it as it opens the file (off the main thread).
    Recording recording = recordings.at(row);
    if (unread_.contains(recording.url))
        recording.duration = 0.0;
    // Awaiting conversion is checked before converting; both get an alert instead of the player.
    if (recording.awaitsConversion) {
        auto* alert = new AlertController(
            appText(QStringLiteral("Not Converted Yet")),
            appText(
                QStringLiteral("There was no room on the disk to convert this recording. Its audio is kept "
                               "and is converted the next time Aurivander starts. Free some space first, "
                               "for example by deleting recordings you no longer need.")));
        alert->addAction(appText(QStringLiteral("Close")), AlertController::ActionStyle::Cancel);
        presentAlert(alert);
        return;
    }
    if (!recording.isConverting) {
        // chosen_ holds the recording only while performSegue runs, because prepare reads it
        // during that call; it is cleared right after so a later segue cannot pick it up.
        chosen_ = recording;
        performSegue(StoryboardIds::kPlayerSegue);
        chosen_.reset();
        return;
    }
    auto* alert = new AlertController(
        appText(QStringLiteral("Converting")),
        appText(
            QStringLiteral("This recording is being converted to a more convenient format for you. Please "
                           "wait a few seconds for the conversion to finish.")));
    alert->addAction(appText(QStringLiteral("Close")), AlertController::ActionStyle::Cancel);
    presentAlert(alert);
}

void ListViewController::prepare(platform::ui::Segue& segue)
{
    auto* player = qobject_cast<PlayerViewController*>(segue.destination);
    // Any other segue, a destination of another type, or no chosen recording leaves the
    // destination as it was made.
    if (segue.identifier != StoryboardIds::kPlayerSegue || !player || !chosen_)
        return;
    QPointer<ListViewController> self(this);
    // The handler holds the list weakly, so a player that outlives the list does not call into it;
    // a change the player reports starts a new listing.
    player->changeHandler = [self] {
        if (self)
            self->reload();
    };
    player->recording = *chosen_;
}

void ListViewController::closeTapped()
{
    dismiss(true);
}

const QStringList& ListViewController::rowColors()
{
    // Twenty entries, in the order the rows take them.
    static const QStringList colors{
        QStringLiteral("00c7c4"), QStringLiteral("c500ff"), QStringLiteral("ff1700"),
        QStringLiteral("976834"), QStringLiteral("9c8c59"), QStringLiteral("00a000"),
        QStringLiteral("7b00ff"), QStringLiteral("bf0123"), QStringLiteral("fee800"),
        QStringLiteral("896f9f"), QStringLiteral("6ec41b"), QStringLiteral("005dff"),
        QStringLiteral("fa0085"), QStringLiteral("ffbe0c"), QStringLiteral("74899e"),
        QStringLiteral("bee300"), QStringLiteral("1ebbfe"), QStringLiteral("ff83f1"),
        QStringLiteral("ff7900"), QStringLiteral("000000"),
    };
    return colors;
}

} // namespace Aurivander
