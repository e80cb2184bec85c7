// The recordings list over a documents folder of real recordings: rows and their order, what each row shows,
// reloads after a conversion, converting rows that refuse to open, the hand-over to the player, refreshes
// that change only the rows that differ, and durations remembered between openings. Renders
// screenshots/list_*.png under the build folder.
#include "engine/ov_audio_engine.h"
#include "engine/recordings_manager.h"
#include "platform/audio/fake_audio_session.h"
#include "platform/audio/offline_device.h"
#include "platform/core/disk_work.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/view.h"
#include "screens/list_view_controller.h"
#include "screens/player_view_controller.h"
#include "screens/recording_cell.h"
#include "tests/screens/recordings_fixture.h"
#include "tests/support/accessibility/accessibility_walk.h"
#include "tests/support/audio_files/audio_files.h"
#include "tests/support/conversions/scripted_converter.h"
#include "tests/support/disk_watch/held_disk_work.h"
#include "tests/support/event_wait/condition_wait.h"
#include "tests/support/event_wait/event_wait.h"
#include "tests/support/focus_sweep/focus_sweep.h"
#include "tests/support/planted_files.h"
#include "tests/support/window_click/window_click.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using Aurivander::AudioEngineEvent;
using Aurivander::ListViewController;
using Aurivander::OVAudioEngine;
using Aurivander::PlayerViewController;
using Aurivander::Recording;
using Aurivander::RecordingCell;
using platform::ui::AlertController;
using testing_support::waitUntil;

// Counts what a model tells its views: a refresh that changes a few rows must not start the table over.
struct ModelChanges
{
    explicit ModelChanges(QAbstractItemModel* model)
    {
        QObject::connect(model, &QAbstractItemModel::modelReset, &context, [this] { ++resets; });
        QObject::connect(model, &QAbstractItemModel::rowsInserted, &context,
                         [this](const QModelIndex&, int first, int last) { inserted += last - first + 1; });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, &context,
                         [this](const QModelIndex&, int first, int last) { removed += last - first + 1; });
    }
    QObject context;
    int resets = 0;
    int inserted = 0;
    int removed = 0;
};

struct ListScreenTest : ::testing::Test
{
    screens_test::RecordingsFixture fixture;
    QPointer<ListViewController> list;

    void SetUp() override { QLocale::setDefault(QLocale(QStringLiteral("en_US"))); }
    void TearDown() override { delete list.data(); }

    void open()
    {
        list = new ListViewController(OVAudioEngine::shared(), fixture.host.get());
        list->hide();
        fixture.host->present(list, true);
        fixture.finishFileWork(); // the folder's listing answers
        ASSERT_EQ(fixture.host->presentedScreen(), list.data());
    }

    // Runs the folder listing's answer alone: nothing else queued (no length the reader's thread has read)
    // reaches the list.
    void listingAnswered()
    {
        ASSERT_TRUE(
            testing_support::waitWithoutEvents([] { return platform::DiskWork::pending() == 0; }, 20000));
        // The worker's answer passes the main queue's relay on its way to the list.
        QCoreApplication::sendPostedEvents(platform::MainQueue::relay(), QEvent::MetaCall);
        QCoreApplication::sendPostedEvents(list.data(), QEvent::MetaCall);
        ASSERT_FALSE(list->isListing());
    }
    QModelIndex index(int row) const { return list->table->model()->index(row, 0); }
    int rowCount() const { return list->table->model()->rowCount(); }
    // What the table draws for a row.
    RecordingCell::Content cell(int row) const
    {
        return index(row).data(RecordingCell::kContentRole).value<RecordingCell::Content>();
    }
    // What a screen reader says for a row, asked through the table's accessibility.
    QString spokenRow(int row) const
    {
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(list->table);
        QAccessibleInterface* item = table ? table->child(row) : nullptr;
        return item ? item->text(QAccessible::Name) : QString();
    }
    QStringList rowNames() const
    {
        QStringList names;
        for (int row = 0; row < rowCount(); ++row)
            names << cell(row).name;
        return names;
    }
    bool durationsShown() const
    {
        return waitUntil([&] { return !list->isListing() && list->allDurationsKnown(); }, 20000);
    }
    PlayerViewController* player() const
    {
        return qobject_cast<PlayerViewController*>(list->presentedScreen());
    }
    void conversionCompleted()
    {
        OVAudioEngine::shared().notifySubscribers(AudioEngineEvent::conversionCompleted);
        fixture.settle();
        fixture.finishFileWork();
    }
};

// A long name keeps its row's layout: one line, shortened in the middle so the extension stays in view.
TEST_F(ListScreenTest, ALongNameIsShortenedInTheMiddle)
{
    const QString name =
        QStringLiteral("Interview with the whole neighbourhood association about the new playground "
                       "recorded in the community hall.m4a");
    fixture.addRecording(name, 2.0, 100);
    open();
    ASSERT_EQ(rowCount(), 1);
    ASSERT_TRUE(durationsShown());
    const RecordingCell::Content row = cell(0);
    EXPECT_EQ(row.name, name);
    const QRect bounds = list->table->visualRect(index(0));
    const RecordingCell::Layout drawn = RecordingCell::layout(bounds, row, list->table->font());
    EXPECT_TRUE(drawn.shownName.contains(QStringLiteral("…")));
    EXPECT_TRUE(drawn.shownName.endsWith(QStringLiteral(".m4a")));
    EXPECT_LE(QFontMetrics(RecordingCell::nameFont(list->table->font())).horizontalAdvance(drawn.shownName),
              drawn.name.width());
    EXPECT_LT(drawn.name.right(), drawn.duration.left());
    EXPECT_TRUE(bounds.contains(drawn.duration) && bounds.contains(drawn.size));
    EXPECT_EQ(row.duration, "00:02");
    EXPECT_TRUE(screens_test::RecordingsFixture::screenshot(list, QStringLiteral("list_long_name")));
}

TEST_F(ListScreenTest, RowsShowTheRecordingsNewestFirst)
{
    fixture.addRecording(QStringLiteral("2026-05-01.m4a"), 2.0, 300);
    fixture.addRecording(QStringLiteral("2026-05-02.m4a"), 1.0, 200);
    fixture.addRecording(QStringLiteral("Talk.m4a"), 3.0, 100);
    open();

    ASSERT_EQ(rowCount(), 3);
    EXPECT_EQ(rowNames(), (QStringList{"Talk.m4a", "2026-05-02.m4a", "2026-05-01.m4a"}));
    EXPECT_TRUE(list->noRecordingsLabel->isHidden());
    ASSERT_TRUE(durationsShown());
    // Medium date style: abbreviated month, day, year, and the time to the second.
    const QRegularExpression medium(
        QStringLiteral("^[A-Z][a-z]{2} \\d{1,2}, \\d{4}, \\d{1,2}:\\d{2}:\\d{2}\\s[AP]M$"));
    for (int row = 0; row < 3; ++row) {
        const Recording& recording = list->recordings.at(row);
        const RecordingCell::Content c = cell(row);
        EXPECT_EQ(c.duration, recording.durationString());
        EXPECT_EQ(c.size, QString::asprintf("%.03f Mb", static_cast<double>(QFileInfo(recording.url).size()) /
                                                            1048576.0));
        EXPECT_TRUE(medium.match(c.date).hasMatch()) << c.date.toStdString();
        EXPECT_FALSE(c.spinning);
        // A screen reader hears the row as the eye reads it.
        EXPECT_EQ(spokenRow(row), c.name + ", " + c.date + ", " + c.duration + ", " + c.size);
    }
    EXPECT_EQ(cell(0).duration, "00:03");
    EXPECT_FALSE(list->isSpinning());
    EXPECT_TRUE(screens_test::RecordingsFixture::screenshot(list, QStringLiteral("list_rows")));
    EXPECT_TRUE(testing_support::isAccessible(list));
}

TEST_F(ListScreenTest, WhatARowShows)
{
    open();
    struct Case
    {
        double duration;
        double size;
        const char* durationText;
        const char* sizeText;
    };
    const Case cases[] = {
        {0.0, 0.0, "00:00", "0.000 Mb"},       {59.9, 1.0, "00:59", "1.000 Mb"},
        {90.0, 0.0005, "01:30", "0.001 Mb"},   {3599.9, 12.3456, "59:59", "12.346 Mb"},
        {3600.0, 1.0, "01:00:00", "1.000 Mb"}, {3700.0, 2.5, "01:01:40", "2.500 Mb"},
    };
    for (const Case& c : cases) {
        Recording recording;
        recording.url = fixture.documentsPath(QStringLiteral("a.m4a"));
        recording.duration = c.duration;
        recording.size = c.size;
        recording.date = QDateTime(QDate(2026, 12, 14), QTime(14, 13, 5));
        list->recordings = {recording};
        const RecordingCell::Content filled = list->cellForRow(0);
        EXPECT_EQ(filled.duration, c.durationText) << c.duration;
        EXPECT_EQ(filled.size, c.sizeText) << c.size;
        EXPECT_EQ(filled.name, "a.m4a");
        EXPECT_EQ(filled.date, "Dec 14, 2026, 2:13:05 PM");
    }
}

// A recording that cannot be played is listed as such where its length would be (a folder under a recording's
// name is no recording, and is not listed); chosen, it opens the player, which says why.
TEST_F(ListScreenTest, ARecordingThatCannotBePlayedIsListedAsSuch)
{
    const auto broken = testing_support::plantBrokenRecordings(fixture.documentsPath(QString()));
    open();
    ASSERT_TRUE(durationsShown());
    QStringList files;
    for (const auto& b : broken)
        if (QFileInfo(b.path).isFile())
            files << QFileInfo(b.path).fileName();
    QStringList listed = rowNames();
    listed.sort();
    files.sort();
    ASSERT_EQ(listed, files);
    for (int row = 0; row < rowCount(); ++row) {
        SCOPED_TRACE(cell(row).name.toStdString());
        EXPECT_EQ(cell(row).duration, QStringLiteral("Unplayable"));
        EXPECT_TRUE(spokenRow(row).contains(QStringLiteral("Unplayable")));
    }
    list->didSelectRow(0);
    fixture.finishFileWork();
    ASSERT_TRUE(player());
    ASSERT_TRUE(waitUntil([] { return screens_test::RecordingsFixture::lastAlert() != nullptr; }));
    EXPECT_EQ(screens_test::RecordingsFixture::lastAlert()->title(),
              QStringLiteral("Cannot Play This Recording"));
    screens_test::RecordingsFixture::lastAlert()->answer(QStringLiteral("Close"));
}

TEST_F(ListScreenTest, RowColoursRepeatEveryTwentyRows)
{
    open();
    list->recordings.clear();
    for (int i = 0; i < 21; ++i)
        list->recordings.append(Recording{});
    struct Case
    {
        int row;
        QColor border;
    };
    for (const Case& c : {Case{0, QColor(0x00, 0xc7, 0xc4)}, Case{1, QColor(0xc5, 0x00, 0xff)},
                          Case{19, QColor(Qt::black)}, Case{20, QColor(0x00, 0xc7, 0xc4)}}) {
        const platform::ui::LayerStyle box = list->cellForRow(c.row).colorBox;
        EXPECT_EQ(box.borderColor, c.border) << c.row;
        QColor fill = c.border;
        fill.setAlphaF(0.6f);
        EXPECT_EQ(box.background, fill) << c.row;
        EXPECT_DOUBLE_EQ(box.borderWidth, 1.0);
        EXPECT_DOUBLE_EQ(box.cornerRadius, 3.0);
    }
}

TEST_F(ListScreenTest, AnEmptyListSaysSoUntilAConversionCompletes)
{
    open();
    EXPECT_EQ(rowCount(), 0);
    EXPECT_FALSE(list->noRecordingsLabel->isHidden());
    EXPECT_TRUE(screens_test::RecordingsFixture::screenshot(list, QStringLiteral("list_empty")));

    fixture.addRecording(QStringLiteral("2026-06-01.m4a"), 1.0, 0);
    conversionCompleted();
    EXPECT_EQ(rowNames(), QStringList{"2026-06-01.m4a"});
    EXPECT_TRUE(list->noRecordingsLabel->isHidden());
}

TEST_F(ListScreenTest, AConvertingRowRefusesToOpenUntilTheConversionEnds)
{
    fixture.addRecording(QStringLiteral("2026-05-01.m4a"), 1.0, 100); // older than the one being converted
    // A real recording whose conversion holds half-way, made by an engine of the test's own.
    testing_support::ScriptedConverter script({testing_support::ScriptedConverter::Step::HoldMidway});
    const auto made = screens_test::RecordingsFixture::recordingEngine(script.converter(), 0.5);
    OVAudioEngine& engine = *made;
    ASSERT_TRUE(engine.isLoaded);
    engine.finishRecording([] {});
    ASSERT_TRUE(waitUntil([&] { return script.held(); }, 20000));
    const QString converting = engine.conversionFiles().value(0);
    ASSERT_FALSE(converting.isEmpty());

    list = new ListViewController(engine, fixture.host.get());
    list->hide();
    fixture.host->present(list, true);
    fixture.finishFileWork();
    ASSERT_EQ(rowNames(), (QStringList{converting, "2026-05-01.m4a"}));
    ASSERT_TRUE(durationsShown());
    EXPECT_TRUE(cell(0).spinning);
    EXPECT_TRUE(list->isSpinning());
    EXPECT_FALSE(cell(1).spinning);
    EXPECT_TRUE(spokenRow(0).endsWith(", Converting")) << spokenRow(0).toStdString();
    EXPECT_FALSE(spokenRow(1).endsWith(", Converting"));
    EXPECT_TRUE(screens_test::RecordingsFixture::screenshot(list, QStringLiteral("list_converting")));
    EXPECT_TRUE(testing_support::isAccessible(list));

    // A tap and the keyboard both choose the row; both are refused.
    for (int way = 0; way < 2; ++way) {
        if (way == 0) {
            QTest::mouseClick(list->table->viewport(), Qt::LeftButton, {},
                              list->table->visualRect(index(0)).center());
        } else {
            list->table->setFocus();
            list->table->setCurrentIndex(index(0));
            QTest::keyClick(list->table, Qt::Key_Return);
        }
        AlertController* alert = screens_test::RecordingsFixture::lastAlert();
        ASSERT_TRUE(alert) << way;
        EXPECT_EQ(alert->title(), "Converting");
        EXPECT_EQ(alert->message(), "This recording is being converted to a more convenient format for you. "
                                    "Please wait a few seconds for the conversion to finish.");
        EXPECT_EQ(alert->actionTitles(), QStringList{"Close"});
        EXPECT_EQ(alert->actionStyle("Close"), AlertController::ActionStyle::Cancel);
        ASSERT_TRUE(alert->answer("Close"));
        fixture.settle();
        EXPECT_EQ(player(), nullptr);
    }

    // The conversion's completion refreshes the row in place; then the same row opens the player with its
    // recording.
    ModelChanges changes(list->table->model());
    const QPersistentModelIndex older(index(1));
    script.release();
    ASSERT_TRUE(waitUntil([&] { return rowCount() > 0 && !cell(0).spinning; }, 20000));
    EXPECT_EQ(rowNames(), (QStringList{converting, "2026-05-01.m4a"}));
    EXPECT_EQ(changes.resets, 0);
    EXPECT_EQ(changes.inserted + changes.removed, 0) << "the converted recording keeps its row";
    EXPECT_EQ(older.row(), 1);
    EXPECT_FALSE(list->isSpinning());
    ASSERT_TRUE(durationsShown());
    list->didSelectRow(0);
    fixture.settle();
    ASSERT_NE(player(), nullptr);
    EXPECT_EQ(player()->recording.url, fixture.documentsPath(converting));
    EXPECT_NEAR(player()->recording.duration, engine.recorder->recordedDuration(), 0.1);
    EXPECT_EQ(screens_test::RecordingsFixture::lastAlert(), nullptr);
    delete list.data();
}

// A rename or a delete changes the one row it concerns: the other rows stay where they are, and the renamed
// file keeps its known duration (nothing is read again).
TEST_F(ListScreenTest, ThePlayersRenameAndDeleteReachTheList)
{
    fixture.addRecording(QStringLiteral("2026-04-30.m4a"), 2.0, 200);
    fixture.addRecording(QStringLiteral("2026-05-01.m4a"), 1.0, 100);
    fixture.addRecording(QStringLiteral("2026-05-02.m4a"), 1.0, 0);
    open();
    ASSERT_TRUE(durationsShown());
    const int reads = Aurivander::RecordingsManager::shared().durations()->reads();
    ModelChanges changes(list->table->model());
    const QPersistentModelIndex newest(index(0));
    const QPersistentModelIndex oldest(index(2));

    list->didSelectRow(1);
    fixture.settle();
    ASSERT_NE(player(), nullptr);
    player()->showRenameAlert(QStringLiteral("Talk"));
    ASSERT_TRUE(fixture.answer("Save"));
    fixture.finishFileWork();
    EXPECT_EQ(rowNames(), (QStringList{"2026-05-02.m4a", "Talk.m4a", "2026-04-30.m4a"}));
    EXPECT_EQ(cell(1).duration, "00:01") << "known at once";
    EXPECT_TRUE(list->allDurationsKnown());
    EXPECT_EQ(spokenRow(1), "Talk.m4a, " + cell(1).date + ", 00:01, " + cell(1).size);
    EXPECT_EQ(Aurivander::RecordingsManager::shared().durations()->reads(), reads);
    EXPECT_EQ(changes.resets, 0);
    EXPECT_EQ(changes.removed, 1);
    EXPECT_EQ(changes.inserted, 1);

    player()->deleteTapped();
    ASSERT_TRUE(fixture.answer("Delete"));
    fixture.finishFileWork();
    EXPECT_EQ(rowNames(), (QStringList{"2026-05-02.m4a", "2026-04-30.m4a"}));
    EXPECT_EQ(player(), nullptr) << "the player closes after a delete";
    EXPECT_EQ(changes.resets, 0);
    EXPECT_EQ(changes.removed, 2);
    EXPECT_EQ(changes.inserted, 1);
    EXPECT_EQ(newest.row(), 0);
    EXPECT_EQ(oldest.row(), 1);
    EXPECT_EQ(cell(1).duration, "00:02");
}

// Durations read once are remembered: a list opened again shows them at once, before any event runs, and
// reads no file; a file that changed (another size, another last change) is read again.
TEST_F(ListScreenTest, ReopeningReadsOnlyWhatChanged)
{
    fixture.addRecording(QStringLiteral("2026-05-01.m4a"), 1.0, 100);
    const QString later = fixture.addRecording(QStringLiteral("2026-05-02.m4a"), 2.0, 0);
    open();
    ASSERT_TRUE(durationsShown());
    EXPECT_EQ(cell(0).duration, "00:02");
    const auto& durations = Aurivander::RecordingsManager::shared().durations();
    const int reads = durations->reads();
    delete list.data();
    fixture.settle();

    list = new ListViewController(OVAudioEngine::shared(), fixture.host.get());
    list->loadViewIfNeeded(); // as the list is about to be shown, before any queued work
    EXPECT_TRUE(list->isListing());
    EXPECT_TRUE(list->allDurationsKnown());
    EXPECT_EQ(rowNames(), (QStringList{"2026-05-02.m4a", "2026-05-01.m4a"}));
    EXPECT_EQ(cell(0).duration, "00:02");
    EXPECT_EQ(cell(1).duration, "00:01");
    EXPECT_EQ(durations->reads(), reads);

    // The folder's fresh listing replaces the rows shown: the same ones, nothing read again, nothing moved.
    {
        ModelChanges reread(list->table->model());
        listingAnswered();
        EXPECT_TRUE(list->allDurationsKnown());
        EXPECT_EQ(rowNames(), (QStringList{"2026-05-02.m4a", "2026-05-01.m4a"}));
        EXPECT_EQ(cell(0).duration, "00:02");
        EXPECT_EQ(durations->reads(), reads);
        EXPECT_EQ(reread.resets + reread.inserted + reread.removed, 0);
    }

    // The later recording is replaced by a longer one under the same name.
    fixture.addRecording(QStringLiteral("2026-05-02.m4a"), 5.0, 0);
    ASSERT_TRUE(QFileInfo(later).size() > 0);
    ModelChanges changes(list->table->model());
    conversionCompleted();
    ASSERT_TRUE(durationsShown());
    EXPECT_EQ(cell(0).duration, "00:05");
    EXPECT_EQ(cell(1).duration, "00:01");
    EXPECT_EQ(durations->reads(), reads + 1);
    EXPECT_EQ(changes.resets + changes.inserted + changes.removed, 0);
}

// A file replaced under the same name after its length was read, before that answer reached the list: the
// old file's length is not taken for the new file, which shows its own.
TEST_F(ListScreenTest, AFileReplacedWhileItsLengthIsReadShowsItsNewLength)
{
    const QString path = fixture.addRecording(QStringLiteral("2026-05-02.m4a"), 1.0, 0);
    const auto& durations = Aurivander::RecordingsManager::shared().durations();
    durations->clear();
    const int reads = durations->reads();
    list = new ListViewController(OVAudioEngine::shared(), fixture.host.get());
    list->loadViewIfNeeded();
    listingAnswered(); // the reader's thread reads the one-second file; its answer waits in the queue
    ASSERT_TRUE(testing_support::waitWithoutEvents([&] { return durations->reads() == reads + 1; }, 20000));
    ASSERT_FALSE(list->allDurationsKnown());

    const QString longer = fixture.addRecording(QStringLiteral("longer.tmp"), 5.0, 0);
    ASSERT_EQ(std::rename(QFile::encodeName(longer).constData(), QFile::encodeName(path).constData()), 0);
    OVAudioEngine::shared().callSubscribers(AudioEngineEvent::conversionCompleted); // the list reloads now
    list->hide();
    fixture.host->present(list, true);
    fixture.settle();
    ASSERT_TRUE(durationsShown());
    ASSERT_EQ(rowNames(), QStringList{"2026-05-02.m4a"});
    EXPECT_EQ(cell(0).duration, "00:05");
}

// A row chosen before its length was read hands the player its real length.
TEST_F(ListScreenTest, ARowChosenBeforeItsLengthIsReadOpensWithIt)
{
    fixture.addRecording(QStringLiteral("2026-05-01.m4a"), 2.0, 0);
    Aurivander::RecordingsManager::shared().durations()->clear();
    list = new ListViewController(OVAudioEngine::shared(), fixture.host.get());
    list->loadViewIfNeeded();
    listingAnswered(); // and nothing else: no duration the reader's thread reads has arrived
    ASSERT_FALSE(list->allDurationsKnown());
    EXPECT_EQ(cell(0).duration, "");
    EXPECT_EQ(spokenRow(0), "2026-05-01.m4a, " + cell(0).date + ", " + cell(0).size) << "no length yet";
    list->hide();
    fixture.host->present(list, true);
    list->didSelectRow(0);
    fixture.finishFileWork(); // the player opens its file
    ASSERT_NE(player(), nullptr);
    EXPECT_NEAR(player()->recording.duration, 2.0, 0.05);
    ASSERT_TRUE(durationsShown());
    EXPECT_EQ(cell(0).duration, "00:02");
}

// Scrolled to the end of a library whose durations are still being read: every row gets its length.
TEST_F(ListScreenTest, RowsScrolledIntoViewGetTheirLengths)
{
    const QString model = fixture.addRecording(QStringLiteral("model.m4a"), 1.0, 0);
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(QFile::copy(model, fixture.documentsPath(QStringLiteral("copy_%1.m4a").arg(i))));
    Aurivander::RecordingsManager::shared().durations()->clear();
    open();
    list->table->scrollToBottom();
    ASSERT_TRUE(durationsShown());
    for (const int row : {0, 100, 200})
        EXPECT_EQ(cell(row).duration, "00:01") << row;
    EXPECT_TRUE(screens_test::RecordingsFixture::screenshot(list, QStringLiteral("list_scrolled")));
}

// Opened while the disk stands still, the list answers at once: no file-system call under the documents
// folder on the main thread, a "Loading…" a screen reader hears, then the rows once the disk answers. Opened
// again on a stalled disk, it shows the rows it knew.
TEST_F(ListScreenTest, OpeningOnAStalledDiskShowsWhatItKnowsUntilTheFolderIsRead)
{
    fixture.addRecording(QStringLiteral("2026-05-01.m4a"), 1.0, 0);
    const QString folder = QFileInfo(fixture.documentsPath(QStringLiteral("x"))).path();
    for (const bool reopened : {false, true}) {
        SCOPED_TRACE(reopened);
        delete list.data();
        list = new ListViewController(OVAudioEngine::shared(), fixture.host.get());
        list->hide();
        testing_support::HeldDiskClick held([&] { fixture.host->present(list, true); }, folder);
        EXPECT_TRUE(held.calls.empty()) << held.calls.front();
        EXPECT_LT(held.longestGapMs, testing_support::kAnsweringGapMs);
        EXPECT_TRUE(list->isListing());
        if (reopened) {
            EXPECT_EQ(rowNames(), QStringList{"2026-05-01.m4a"});
            EXPECT_EQ(cell(0).duration, "00:01");
        } else {
            EXPECT_EQ(rowCount(), 0);
            EXPECT_FALSE(list->noRecordingsLabel->isHidden());
            QAccessibleInterface* label = QAccessible::queryAccessibleInterface(list->noRecordingsLabel);
            ASSERT_TRUE(label);
            EXPECT_EQ(label->text(QAccessible::Name), "Loading\u2026");
            fixture.settle();
            EXPECT_TRUE(screens_test::RecordingsFixture::screenshot(list, QStringLiteral("list_loading")));
        }
        held.release();
        fixture.finishFileWork();
        ASSERT_TRUE(durationsShown());
        EXPECT_EQ(rowNames(), QStringList{"2026-05-01.m4a"});
        EXPECT_TRUE(list->noRecordingsLabel->isHidden());
    }
}

TEST_F(ListScreenTest, CloseDismissesTheList)
{
    open();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(list->closeButton);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Close");
    QTest::mouseClick(list->closeButton, Qt::LeftButton);
    fixture.settle();
    EXPECT_EQ(fixture.host->presentedScreen(), nullptr);
}

// Opened by a click on a button of the screen below, the list has the keyboard: Enter on a row opens the
// player, Escape closes the player and then the list, and each time the keyboard goes back to where it was.
TEST_F(ListScreenTest, EscapeClosesThePlayerThenTheListAndTheFocusGoesBack)
{
    fixture.addRecording(QStringLiteral("2026-05-02.m4a"), 1.0, 0);
    auto* opener = new QPushButton(QStringLiteral("Recordings"), fixture.host.get());
    opener->setGeometry(20, 20, 120, 40);
    opener->show();
    QApplication::setActiveWindow(fixture.host.get());
    QTest::mouseClick(opener, Qt::LeftButton); // the click that would open the list focuses its button
    ASSERT_EQ(QApplication::focusWidget(), opener);
    open();
    const auto press = [](Qt::Key key) {
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), key);
    };
    EXPECT_TRUE(list->isAncestorOf(QApplication::focusWidget()));
    press(Qt::Key_Tab);
    while (QApplication::focusWidget() != list->table && list->isAncestorOf(QApplication::focusWidget()))
        press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), list->table);
    list->table->setCurrentIndex(index(0));
    press(Qt::Key_Return);
    fixture.settle();
    ASSERT_NE(player(), nullptr);
    EXPECT_TRUE(player()->isAncestorOf(QApplication::focusWidget()));
    press(Qt::Key_Escape);
    fixture.settle();
    EXPECT_EQ(player(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), list->table);
    press(Qt::Key_Escape);
    fixture.settle();
    EXPECT_EQ(fixture.host->presentedScreen(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), opener);
}

// The player opened from a row by a click or by Return, and its delete question, as a person meets them: keys
// typed while each comes in reach nothing, once up it has the keyboard and Tab stays inside it, Escape closes
// it, and the keyboard is back on something a person sees.
TEST_F(ListScreenTest, ThePlayerAndItsQuestionHoldTheKeyboardFromTheirEntranceOn)
{
    fixture.addRecording(QStringLiteral("2026-05-02.m4a"), 1.0, 0);
    QApplication::setActiveWindow(fixture.host.get());
    open();
    const auto wait = [&](double seconds) {
        fixture.clock.advance(seconds);
        testing_support::drainEvents();
    };
    const auto openPlayer = [&](bool byKey) {
        if (byKey) {
            list->table->setFocus();
            list->table->setCurrentIndex(index(0));
            QTest::keyClick(list->table, Qt::Key_Return);
        } else {
            const QRect row = list->table->visualRect(index(0));
            testing_support::clickAt(*fixture.host,
                                     list->table->viewport()->mapTo(fixture.host.get(), row.center()));
        }
    };
    const auto shownPlayer = [&]() -> QWidget* {
        PlayerViewController* shown = player();
        return shown && !shown->isClosing() ? shown : nullptr;
    };
    const auto question = []() -> QWidget* { return screens_test::RecordingsFixture::lastAlert(); };
    const auto openQuestion = [&](bool byKey) {
        openPlayer(true);
        wait(0.35);
        if (byKey) {
            player()->deleteButton->setFocus();
            QTest::keyClick(player()->deleteButton, Qt::Key_Space);
        } else {
            testing_support::clickAt(*fixture.host, testing_support::windowCentre(*player()->deleteButton));
        }
    };
    const struct
    {
        const char* what;
        std::function<void(bool)> open;
        std::function<QWidget*()> overlay;
    } cases[] = {
        {"the player", openPlayer, shownPlayer},
        {"its delete question", openQuestion, question},
    };
    for (const auto& c : cases) {
        for (const bool byKey : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (byKey ? ", opened by a key" : ", opened by a click"));
            testing_support::OverlayWalk walk{[&] { c.open(byKey); }, wait, c.overlay, true, {}};
            const QStringList problems = testing_support::overlayWalkProblems(walk);
            EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
            // Nothing of the list under the player reads as shown to a screen reader.
            if (player()) {
                EXPECT_TRUE(testing_support::everyShownObjectSeen(fixture.host.get()));
            }
            if (player())
                player()->dismiss(false);
            fixture.settle();
            ASSERT_EQ(player(), nullptr);
            ASSERT_EQ(fixture.host->presentedScreen(), list.data());
        }
    }
}

// At the smallest window and a large one, on the list, on the player over it and on the player's delete
// question, Tab walks a closed chain whose every stop a person sees.
TEST_F(ListScreenTest, TabReachesOnlyWhatIsSeen)
{
    fixture.addRecording(QStringLiteral("2026-05-02.m4a"), 1.0, 0);
    fixture.addRecording(QStringLiteral("2026-05-01.m4a"), 1.0, 60);
    QApplication::setActiveWindow(fixture.host.get());
    open();
    for (const QSize size : {QSize(331, 586), QSize(1280, 1024)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        fixture.host->resize(size);
        fixture.settle();
        EXPECT_TRUE(testing_support::everyStopSeen(list)) << "list";
        list->table->setFocus();
        list->table->setCurrentIndex(index(0));
        QTest::keyClick(list->table, Qt::Key_Return);
        fixture.settle();
        ASSERT_NE(player(), nullptr);
        EXPECT_TRUE(testing_support::everyStopSeen(player())) << "player";
        QTest::mouseClick(player()->deleteButton, Qt::LeftButton);
        AlertController* alert = screens_test::RecordingsFixture::lastAlert();
        ASSERT_NE(alert, nullptr);
        QApplication::setActiveWindow(alert);
        fixture.settle(); // the question has come in
        EXPECT_TRUE(testing_support::everyStopSeen(nullptr)) << "delete question";
        alert->answer(QStringLiteral("Cancel"));
        fixture.settle();
        QApplication::setActiveWindow(fixture.host.get());
        player()->dismiss(false);
        fixture.settle();
    }
}

} // namespace

// A recording whose conversion found no room waits as raw audio: its row says so and, tapped, explains what
// happens to it instead of opening the player.
TEST_F(ListScreenTest, ARecordingWaitingForRoomIsListedAndExplained)
{
    fixture.addRecording(QStringLiteral("2026-05-01.m4a"), 1.0, 100);
    const auto made = screens_test::RecordingsFixture::recordingEngine({}, 0.5);
    OVAudioEngine& engine = *made;
    ASSERT_TRUE(engine.isLoaded);
    engine.recorder->stop();
    ASSERT_TRUE(engine.recorder->waitUntilIdle(20000)); // every frame on disk before it is "full"
    {
        testing_support::FileSizeLimit full(4096); // no room for the M4A nor for a copy of the raw audio
        engine.finishRecording([] {});
        ASSERT_TRUE(waitUntil([&] { return engine.conversionFiles().isEmpty(); }, 20000));
    }

    list = new ListViewController(engine, fixture.host.get());
    list->hide();
    fixture.host->present(list, true);
    fixture.finishFileWork();
    ASSERT_EQ(rowNames(), (QStringList{"Waiting for conversion", "2026-05-01.m4a"}));
    EXPECT_FALSE(cell(0).spinning);
    EXPECT_TRUE(spokenRow(0).startsWith(QStringLiteral("Waiting for conversion, ")))
        << spokenRow(0).toStdString();
    EXPECT_TRUE(screens_test::RecordingsFixture::screenshot(list, QStringLiteral("list_waiting")));

    list->didSelectRow(0);
    fixture.settle();
    AlertController* alert = screens_test::RecordingsFixture::lastAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Not Converted Yet");
    EXPECT_EQ(alert->actionTitles(), QStringList{"Close"});
    ASSERT_TRUE(alert->answer("Close"));
    fixture.settle();
    EXPECT_EQ(player(), nullptr);
    engine.tearDown();
    delete list.data();
}
