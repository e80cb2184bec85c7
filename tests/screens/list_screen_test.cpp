// The recordings list over a documents folder of real recordings: rows and their order, what each row shows,
// reloads after a conversion, converting rows that refuse to open, and the hand-over to the player. Renders
// screenshots/list_*.png under the build folder.
#include "engine/ov_audio_engine.h"
#include "platform/audio/fake_audio_session.h"
#include "platform/audio/offline_device.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/view.h"
#include "screens/list_view_controller.h"
#include "screens/player_view_controller.h"
#include "screens/recording_cell.h"
#include "tests/screens/recordings_fixture.h"
#include "tests/support/accessibility/accessibility_walk.h"
#include "tests/support/conversions/scripted_converter.h"
#include "tests/support/event_wait/event_wait.h"
#include "tests/support/planted_files.h"

#include <QAccessible>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Aurivander::AudioEngineEvent;
using Aurivander::ListViewController;
using Aurivander::OVAudioEngine;
using Aurivander::PlayerViewController;
using Aurivander::Recording;
using Aurivander::RecordingCell;
using platform::ui::AlertController;
using testing_support::waitUntil;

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
        fixture.settle();
        ASSERT_EQ(fixture.host->presentedScreen(), list.data());
    }

    RecordingCell* cell(int row) const
    {
        return qobject_cast<RecordingCell*>(list->table->itemWidget(list->table->item(row)));
    }
    QStringList rowNames() const
    {
        QStringList names;
        for (int row = 0; row < list->table->count(); ++row)
            names << cell(row)->nameLabel->text();
        return names;
    }
    PlayerViewController* player() const
    {
        return qobject_cast<PlayerViewController*>(list->presentedScreen());
    }
    void conversionCompleted()
    {
        OVAudioEngine::shared().notifySubscribers(AudioEngineEvent::conversionCompleted);
        fixture.settle();
    }
};

// A long name keeps its row's layout: one line, shortened in the middle so the extension stays in view.
TEST_F(ListScreenTest, ALongNameIsShortenedInTheMiddle)
{
    const QString name = QStringLiteral("Interview with the whole neighbourhood association about the new playground "
                                        "recorded in the community hall.m4a");
    fixture.addRecording(name, 2.0, 100);
    open();
    ASSERT_EQ(list->table->count(), 1);
    auto* label = qobject_cast<platform::ui::ElidedLabel*>(cell(0)->nameLabel);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), name);
    const QStringList lines = label->shownLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.front().contains(QStringLiteral("…")));
    EXPECT_TRUE(lines.front().endsWith(QStringLiteral(".m4a")));
    EXPECT_TRUE(cell(0)->durationLabel->isVisible());
    EXPECT_GE(cell(0)->durationLabel->width(), cell(0)->durationLabel->sizeHint().width());
    EXPECT_TRUE(screens_test::RecordingsFixture::screenshot(list, QStringLiteral("list_long_name")));
}

TEST_F(ListScreenTest, RowsShowTheRecordingsNewestFirst)
{
    fixture.addRecording(QStringLiteral("2026-05-01.m4a"), 2.0, 300);
    fixture.addRecording(QStringLiteral("2026-05-02.m4a"), 1.0, 200);
    fixture.addRecording(QStringLiteral("Talk.m4a"), 3.0, 100);
    open();

    ASSERT_EQ(list->table->count(), 3);
    EXPECT_EQ(rowNames(), (QStringList{"Talk.m4a", "2026-05-02.m4a", "2026-05-01.m4a"}));
    EXPECT_TRUE(list->noRecordingsLabel->isHidden());
    for (int row = 0; row < 3; ++row) {
        const Recording& recording = list->recordings.at(row);
        RecordingCell* c = cell(row);
        EXPECT_EQ(c->durationLabel->text(), recording.durationString());
        EXPECT_EQ(
            c->sizeLabel->text(),
            QString::asprintf("%.03f Mb", static_cast<double>(QFileInfo(recording.url).size()) / 1048576.0));
        EXPECT_FALSE(c->dateLabel->text().isEmpty());
        EXPECT_TRUE(c->spinner->isHidden());
        // A screen reader hears the row as the eye reads it.
        EXPECT_EQ(list->table->item(row)->data(Qt::AccessibleTextRole).toString(),
                  c->nameLabel->text() + ", " + c->dateLabel->text() + ", " + c->durationLabel->text() +
                      ", " + c->sizeLabel->text());
    }
    EXPECT_EQ(cell(0)->durationLabel->text(), "00:03");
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
        list->recordings = {recording};
        std::unique_ptr<RecordingCell> filled(list->cellForRow(0));
        EXPECT_EQ(filled->durationLabel->text(), c.durationText) << c.duration;
        EXPECT_EQ(filled->sizeLabel->text(), c.sizeText) << c.size;
        EXPECT_EQ(filled->nameLabel->text(), "a.m4a");
    }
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
        std::unique_ptr<RecordingCell> filled(list->cellForRow(c.row));
        const platform::ui::LayerStyle& box = filled->colorBox->layer();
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
    EXPECT_EQ(list->table->count(), 0);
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
    fixture.settle();
    ASSERT_EQ(rowNames(), (QStringList{converting, "2026-05-01.m4a"}));
    EXPECT_FALSE(cell(0)->spinner->isHidden());
    EXPECT_TRUE(cell(0)->spinner->isAnimating());
    EXPECT_TRUE(cell(1)->spinner->isHidden());
    EXPECT_TRUE(list->table->item(0)->data(Qt::AccessibleTextRole).toString().endsWith(", Converting"));
    EXPECT_TRUE(screens_test::RecordingsFixture::screenshot(list, QStringLiteral("list_converting")));

    // A tap and the keyboard both choose the row; both are refused.
    for (int way = 0; way < 2; ++way) {
        if (way == 0) {
            QTest::mouseClick(list->table->viewport(), Qt::LeftButton, {},
                              list->table->visualItemRect(list->table->item(0)).center());
        } else {
            list->table->setFocus();
            list->table->setCurrentRow(0);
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

    // The conversion's completion reloads the list; then the same row opens the player with its recording.
    script.release();
    ASSERT_TRUE(waitUntil([&] { return cell(0) && cell(0)->spinner->isHidden(); }, 20000));
    EXPECT_EQ(rowNames(), (QStringList{converting, "2026-05-01.m4a"}));
    list->didSelectRow(0);
    fixture.settle();
    ASSERT_NE(player(), nullptr);
    EXPECT_EQ(player()->recording.url, fixture.documentsPath(converting));
    EXPECT_NEAR(player()->recording.duration, engine.recorder->recordedDuration(), 0.1);
    EXPECT_EQ(screens_test::RecordingsFixture::lastAlert(), nullptr);
    delete list.data();
}

TEST_F(ListScreenTest, ThePlayersRenameAndDeleteReachTheList)
{
    fixture.addRecording(QStringLiteral("2026-05-01.m4a"), 1.0, 100);
    fixture.addRecording(QStringLiteral("2026-05-02.m4a"), 1.0, 0);
    open();
    list->didSelectRow(1);
    fixture.settle();
    ASSERT_NE(player(), nullptr);
    player()->showRenameAlert(QStringLiteral("Talk"));
    ASSERT_TRUE(fixture.answer("Save"));
    EXPECT_EQ(rowNames(), (QStringList{"2026-05-02.m4a", "Talk.m4a"}));

    player()->deleteTapped();
    ASSERT_TRUE(fixture.answer("Delete"));
    fixture.settle();
    EXPECT_EQ(rowNames(), QStringList{"2026-05-02.m4a"});
    EXPECT_EQ(player(), nullptr) << "the player closes after a delete";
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
    {
        testing_support::FileSizeLimit full(4096); // no room for the M4A nor for a copy of the raw audio
        engine.finishRecording([] {});
        ASSERT_TRUE(waitUntil([&] { return engine.conversionFiles().isEmpty(); }, 20000));
    }

    list = new ListViewController(engine, fixture.host.get());
    list->hide();
    fixture.host->present(list, true);
    fixture.settle();
    ASSERT_EQ(rowNames(), (QStringList{"Waiting for conversion", "2026-05-01.m4a"}));
    EXPECT_TRUE(cell(0)->spinner->isHidden());
    EXPECT_TRUE(list->table->item(0)
                    ->data(Qt::AccessibleTextRole)
                    .toString()
                    .startsWith(QStringLiteral("Waiting for conversion, ")));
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
