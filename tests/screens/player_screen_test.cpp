// The player screen over real recordings and the offline output device: the time texts, the seek table, the
// slider, play and pause with the engine's guard, the end of playback, rename (success, empty, unchanged,
// taken, unsafe, held by a conversion), delete, share and the hand-offs. Renders screenshots/player*.png
// under the build folder.
#include "engine/ov_audio_engine.h"
#include "engine/recordings_manager.h"
#include "platform/audio/codec_file_factory.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/share_sheet.h"
#include "platform/ui/slider.h"
#include "screens/player_view_controller.h"

#include "tests/screens/recordings_fixture.h"
#include "tests/support/accessibility/accessibility_walk.h"
#include "tests/support/audio_files/audio_files.h"
#include "tests/support/conversions/scripted_converter.h"
#include "tests/support/disk_watch/held_disk_work.h"
#include "tests/support/event_wait/event_wait.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Aurivander::AudioEngineEvent;
using Aurivander::OVAudioEngine;
using Aurivander::PlayerViewController;
using Aurivander::Recording;
using platform::ui::AlertController;
using screens_test::RecordingsFixture;
using testing_support::waitUntil;

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QString spokenName(QWidget* widget)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

struct PlayerScreenTest : ::testing::Test
{
    RecordingsFixture fixture;
    QPointer<PlayerViewController> screen;
    int changes = 0;

    void TearDown() override { delete screen.data(); }

    // Presents a player for the file, with the duration the list would hand over (the file's own when < 0).
    void open(const QString& path, double duration)
    {
        screen = new PlayerViewController(OVAudioEngine::shared(), fixture.services(), fixture.host.get());
        screen->hide();
        Recording recording;
        recording.url = path;
        recording.duration = duration;
        screen->recording = recording;
        screen->changeHandler = [this] { ++changes; };
        fixture.host->present(screen, true);
        fixture.finishFileWork(); // the file is opened
        ASSERT_EQ(fixture.host->presentedScreen(), screen.data());
    }
    // A recording of a ramp (cheap to write at any length) played as if the list said it lasts duration.
    void openRamp(double seconds)
    {
        const QString path = fixture.documentsPath(QStringLiteral("long.caf"));
        ASSERT_TRUE(testing_support::writeRamp(path, 8000.0, static_cast<long>(seconds * 8000.0)));
        open(path, seconds);
        ASSERT_TRUE(screen->player);
    }
    double position() const { return screen->player->currentTime(); }
    // Renames the open recording to name, which is taken: "Rename failed" says so, and its Close brings the
    // rename alert back with the rejected name, which is cancelled.
    void expectRenameRefusedAsTaken(const QString& name)
    {
        screen->showRenameAlert(name);
        ASSERT_TRUE(fixture.answer("Save"));
        fixture.finishFileWork();
        AlertController* refused = RecordingsFixture::lastAlert();
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->title(), "Rename failed");
        EXPECT_EQ(refused->message(), "Probably already a file exists with the new filename.");
        ASSERT_TRUE(refused->answer("Close"));
        AlertController* again = RecordingsFixture::lastAlert();
        ASSERT_TRUE(again);
        EXPECT_EQ(again->textFields().value(0)->text(), name);
        again->answer("Cancel");
    }
};

TEST_F(PlayerScreenTest, TheTimeTexts)
{
    struct Case
    {
        float seconds;
        bool hours;
        const char* text;
    };
    for (const Case& c :
         {Case{0.0f, false, "00:00"}, Case{90.0f, false, "01:30"}, Case{59.99f, false, "00:59"},
          Case{3600.0f, true, "01:00:00"}, Case{3700.0f, true, "01:01:40"}, Case{-1.0f, false, "00:00"},
          Case{3.5f, true, "00:00:03"}})
        EXPECT_EQ(PlayerViewController::timeText(c.seconds, c.hours), c.text) << c.seconds;

    // The label shows hours from one hour on, for both its texts.
    struct LabelCase
    {
        double duration;
        const char* label;
        const char* spoken;
    };
    const QString path = fixture.addRecording(QStringLiteral("short.m4a"), 1.0, 0);
    for (const LabelCase& c : {LabelCase{90.0, "00:00 / 01:30", "00:00 of 01:30"},
                               LabelCase{3599.0, "00:00 / 59:59", "00:00 of 59:59"},
                               LabelCase{3600.0, "00:00:00 / 01:00:00", "00:00:00 of 01:00:00"},
                               LabelCase{3700.0, "00:00:00 / 01:01:40", "00:00:00 of 01:01:40"}}) {
        open(path, c.duration);
        EXPECT_EQ(screen->progressLabel->text(), c.label) << c.duration;
        EXPECT_DOUBLE_EQ(screen->progressSlider->maximumValue(), c.duration);
        // Screen readers get the time, not the slider's step position.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(screen->progressSlider);
        ASSERT_TRUE(accessible && accessible->valueInterface());
        EXPECT_EQ(accessible->text(QAccessible::Value), c.spoken);
        EXPECT_EQ(accessible->valueInterface()->maximumValue().toDouble(), c.duration);
        screen->closeTapped();
        fixture.settle();
        delete screen.data();
    }
}

// A name is whatever the user typed: long ones wrap (a word longer than a line breaks inside it) and what
// does not fit in three lines ends in "…"; the whole name stays the label's text for a screen reader.
TEST_F(PlayerScreenTest, ALongNameWrapsAndShortensWithoutCuttingGlyphs)
{
    const QString name =
        QStringLiteral("Interview_with_the_whole_neighbourhood_association_about_the_new_"
                       "playground_recorded_in_the_community_hall_on_a_rainy_Tuesday_evening_"
                       "part_one_of_three.m4a");
    const QString path = fixture.documentsPath(name);
    ASSERT_TRUE(testing_support::writeRamp(path, 8000.0, 8000));
    open(path, 1.0);
    auto* label = qobject_cast<platform::ui::ElidedLabel*>(screen->nameLabel);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), name);
    const QStringList lines = label->shownLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("…")));
    for (const QString& line : lines)
        EXPECT_LE(label->fontMetrics().horizontalAdvance(line), label->contentsRect().width())
            << line.toStdString();
    EXPECT_TRUE(RecordingsFixture::screenshot(screen, QStringLiteral("player_long_name")));
}

TEST_F(PlayerScreenTest, SeekingMovesByATenthAndKeepsThePlayState)
{
    openRamp(100.0);
    struct Case
    {
        const char* action;
        double from;
        double to;
    };
    const Case cases[] = {
        {"forward", 95.0, 100.0}, {"rewind", 3.0, 0.0},   {"forward", 50.0, 60.0},
        {"rewind", 50.0, 40.0},   {"toStart", 50.0, 0.0}, {"forward", 0.0, 10.0},
    };
    for (bool playing : {false, true}) {
        for (const Case& c : cases) {
            screen->player->setCurrentTime(c.from);
            if (playing)
                screen->player->play();
            const QString action = QString::fromLatin1(c.action);
            if (action == "forward")
                QTest::mouseClick(screen->forwardButton, Qt::LeftButton);
            else if (action == "rewind")
                QTest::mouseClick(screen->rewindButton, Qt::LeftButton);
            else
                QTest::mouseClick(screen->toStartButton, Qt::LeftButton);
            EXPECT_NEAR(position(), c.to, 0.2)
                << c.action << " from " << c.from << (playing ? " playing" : "");
            // At the very end playback ends by itself; anywhere else the play state is kept.
            if (c.to < 100.0) {
                EXPECT_EQ(screen->player->isPlaying(), playing) << c.action << " from " << c.from;
            }
            screen->player->pause();
        }
    }
    // How it looks while it plays.
    screen->player->setCurrentTime(42.0);
    QTest::mouseClick(screen->playPauseButton, Qt::LeftButton);
    screen->updateProgress();
    EXPECT_EQ(screen->progressLabel->text(), "00:42 / 01:40");
    EXPECT_TRUE(RecordingsFixture::screenshot(screen, QStringLiteral("player")));

    // Stop always goes back to the start and stops.
    screen->player->setCurrentTime(30.0);
    screen->player->play();
    QTest::mouseClick(screen->stopButton, Qt::LeftButton);
    EXPECT_FALSE(screen->player->isPlaying());
    EXPECT_EQ(position(), 0.0);
    EXPECT_EQ(screen->playPauseButton->accessibleName(), "Play");
}

TEST_F(PlayerScreenTest, DraggingTheSliderPausesAndReleasingGoesOnFromTheThumb)
{
    openRamp(100.0);
    platform::ui::Slider* slider = screen->progressSlider;
    auto thumbCentre = [slider] { return slider->currentThumbRect().center().toPoint(); };
    const QPoint target(slider->width() * 3 / 4, slider->height() / 2);
    for (bool playing : {true, false}) {
        screen->player->setCurrentTime(10.0);
        screen->updateProgress();
        if (playing)
            screen->player->play();
        QTest::mousePress(slider, Qt::LeftButton, {}, thumbCentre());
        EXPECT_FALSE(screen->player->isPlaying()) << "a drag pauses";
        QTest::mouseMove(slider, target);
        const double dragged = slider->value();
        EXPECT_GT(dragged, 50.0);
        EXPECT_EQ(screen->progressLabel->text(),
                  PlayerViewController::timeText(float(dragged), false) + " / 01:40");
        screen->updateProgress(); // the timer leaves a touched slider alone
        EXPECT_EQ(slider->value(), dragged);
        QTest::mouseRelease(slider, Qt::LeftButton, {}, target);
        EXPECT_NEAR(position(), dragged, 0.1);
        EXPECT_EQ(screen->player->isPlaying(), playing)
            << "released, it plays again only if it played before";
        screen->player->pause();
    }
    // The keyboard moves it too, without a drag.
    screen->player->setCurrentTime(0.0);
    screen->updateProgress();
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_PageUp);
    ASSERT_TRUE(waitUntil([&] { return position() > 1.0; }, 5000));
    EXPECT_NEAR(position(), 10.0, 1e-6) << "a page is a tenth of the recording";
    EXPECT_NEAR(position(), slider->value(), 1e-6);
}

TEST_F(PlayerScreenTest, PlaysToTheEndAndStandsThere)
{
    const QString path = fixture.addRecording(QStringLiteral("short.m4a"), 0.5, 0);
    open(path, 0.5);
    EXPECT_EQ(screen->nameLabel->text(), "short.m4a");
    QTest::mouseClick(screen->playPauseButton, Qt::LeftButton);
    EXPECT_TRUE(screen->player->isPlaying());
    EXPECT_EQ(screen->playPauseButton->accessibleName(), "Pause");
    ASSERT_TRUE(waitUntil([&] { return !screen->player->isPlaying(); }, 5000));
    fixture.settle();
    EXPECT_EQ(screen->playPauseButton->accessibleName(), "Play");
    EXPECT_NEAR(screen->progressSlider->value(), screen->progressSlider->maximumValue(), 0.05);
    EXPECT_EQ(screen->progressLabel->text(), "00:00 / 00:00"); // half a second: both texts cut to 00:00
    EXPECT_EQ(fixture.console.printed().filter("Player is playing: false").size(), 1);

    // Play and pause: the position stays where it was paused.
    QTest::mouseClick(screen->playPauseButton, Qt::LeftButton); // starts over
    ASSERT_TRUE(waitUntil([&] { return position() > 0.1; }, 10000));
    QTest::mouseClick(screen->playPauseButton, Qt::LeftButton);
    EXPECT_FALSE(screen->player->isPlaying());
    fixture.finishFileWork(); // the device has stopped
    const double paused = position();
    testing_support::spin(100); // the point: paused, the position does not move while time passes
    EXPECT_EQ(position(), paused);
}

TEST_F(PlayerScreenTest, PlayingStopsListeningAndIsRefusedWhileRecording)
{
    screens_test::loadSharedEngine();
    OVAudioEngine& engine = OVAudioEngine::shared();
    std::vector<AudioEngineEvent> events;
    engine.subscribe(AudioEngineEvent::stopEngine, QStringLiteral("test"),
                     [&events] { events.push_back(AudioEngineEvent::stopEngine); });
    const QString path = fixture.addRecording(QStringLiteral("short.m4a"), 1.0, 0);
    open(path, 1.0);

    std::string error;
    ASSERT_TRUE(engine.recorder->record(error)) << error;
    QTest::mouseClick(screen->playPauseButton, Qt::LeftButton);
    AlertController* alert = RecordingsFixture::lastAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Aurivander is Recording");
    EXPECT_EQ(alert->message(),
              "You cannot play and audiofile while recording. Stop your recording and then try "
              "playing the file again.");
    EXPECT_EQ(alert->actionTitles(), QStringList{"Close"});
    EXPECT_FALSE(screen->player->isPlaying());
    alert->answer("Close");
    engine.recorder->stop();

    engine.startListening(false);
    ASSERT_TRUE(engine.isListening());
    QTest::mouseClick(screen->playPauseButton, Qt::LeftButton);
    EXPECT_FALSE(engine.isListening());
    EXPECT_TRUE(screen->player->isPlaying());
    fixture.settle();
    EXPECT_EQ(events, std::vector<AudioEngineEvent>{AudioEngineEvent::stopEngine})
        << "the main screen follows";
    screen->closeTapped();
    engine.tearDown();
}

TEST_F(PlayerScreenTest, RenameKeepsTheExtensionAndRefusesWhatWouldHarmAFile)
{
    const QString path = fixture.addRecording(QStringLiteral("2024-05-01.m4a"), 0.5, 100);
    const QString other = fixture.addRecording(QStringLiteral("Other.m4a"), 0.5, 0);
    const QByteArray original = contentOf(path);
    const QByteArray otherContent = contentOf(other);
    open(path, 0.5);

    // The rename alert starts from the name without its extension.
    QTest::mouseClick(screen->renameButton, Qt::LeftButton);
    AlertController* alert = RecordingsFixture::lastAlert();
    ASSERT_TRUE(alert && alert->textFields().size() == 1);
    EXPECT_EQ(alert->title(), "Rename this file");
    EXPECT_EQ(alert->actionTitles(), (QStringList{"Save", "Cancel"}));
    EXPECT_EQ(alert->textFields()[0]->text(), "2024-05-01");
    EXPECT_EQ(alert->textFields()[0]->placeholderText(), "Enter filename");
    EXPECT_TRUE(alert->textFields()[0]->findChild<QLabel*>()->text() == ".m4a");
    EXPECT_TRUE(RecordingsFixture::screenshot(alert, QStringLiteral("player_rename")));
    // Every button of the alert is named, the field's clear button too.
    EXPECT_TRUE(testing_support::isAccessible(alert));
    EXPECT_TRUE(testing_support::accessibleElements(alert).contains(QStringLiteral("Clear text")));
    alert->answer("Cancel");

    struct Case
    {
        QString typed;
        const char* alertTitle; // nullptr: no alert
        QString reopenedWith;   // what the next rename alert holds after "Close"
    };
    const QString unsafeMessage = "A filename cannot be \u201c.\u201d or \u201c..\u201d, or contain "
                                  "\u201c/\u201d or control characters. Please choose another name.";
    const Case refused[] = {
        {"2024-05-01", nullptr, {}},
        {"", "Filename empty", "2024-05-01"},
        // Nothing that draws: blanks, two zero-width spaces, a joiner and a byte-order mark.
        {"   ", "Filename empty", "2024-05-01"},
        {QStringLiteral("\u200B\u200B"), "Filename empty", "2024-05-01"},
        {QStringLiteral("\u2060\uFEFF"), "Filename empty", "2024-05-01"},
        {"Other", "Rename failed", "Other"},
        {"../escaped", "Rename failed", "../escaped"},
        {"sub/dir", "Rename failed", "sub/dir"},
        {".", "Rename failed", "."},
        {"..", "Rename failed", ".."},
        {"/", "Rename failed", "/"},
        {QStringLiteral("nul") + QChar(0) + "byte", "Rename failed",
         QStringLiteral("nul") + QChar(0) + "byte"},
        {"tab\tname", "Rename failed", "tab\tname"},
        {"line\nbreak", "Rename failed", "line\nbreak"},
        {QString(252, QLatin1Char('x')), "Rename failed", QString(252, QLatin1Char('x'))},
    };
    const QStringList before = QDir(fixture.documentsPath({})).entryList(QDir::Files);
    for (const Case& c : refused) {
        screen->showRenameAlert(c.typed);
        ASSERT_TRUE(fixture.answer("Save"));
        fixture.finishFileWork();
        AlertController* shown = RecordingsFixture::lastAlert();
        if (!c.alertTitle) {
            EXPECT_EQ(shown, nullptr);
        } else {
            ASSERT_TRUE(shown) << c.typed.toStdString();
            EXPECT_EQ(shown->title(), c.alertTitle);
            const QString expected =
                c.typed == "Other" ? "Probably already a file exists with the new filename."
                : QLatin1String(c.alertTitle) == QLatin1String("Filename empty")
                    ? "Each audio file must have a valid filename."
                : c.typed.size() < 200 ? unsafeMessage
                                       : "This filename is too long. Please choose a shorter name.";
            EXPECT_EQ(shown->message(), expected) << c.typed.toStdString();
            ASSERT_TRUE(shown->answer("Close"));
            AlertController* again = RecordingsFixture::lastAlert();
            ASSERT_TRUE(again && again->textFields().size() == 1);
            EXPECT_EQ(again->title(), "Rename this file");
            EXPECT_EQ(again->textFields()[0]->text(), c.reopenedWith);
            again->answer("Cancel");
        }
        EXPECT_EQ(screen->recording.url, path) << c.typed.toStdString();
        EXPECT_EQ(QDir(fixture.documentsPath({})).entryList(QDir::Files), before) << c.typed.toStdString();
        EXPECT_EQ(QDir(fixture.documentsPath("..")).entryList({"escaped*"}, QDir::Files), QStringList());
    }
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(contentOf(path), original);
    EXPECT_EQ(contentOf(other), otherContent);

    // A new name keeps the extension; the screen stays on the renamed file and still plays it.
    screen->showRenameAlert(QStringLiteral("Talk"));
    ASSERT_TRUE(fixture.answer("Save"));
    fixture.finishFileWork();
    const QString renamed = fixture.documentsPath("Talk.m4a");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(screen->recording.url, renamed);
    EXPECT_EQ(screen->nameLabel->text(), "Talk.m4a");
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(contentOf(renamed), original);
    EXPECT_EQ(contentOf(other), otherContent);
    QTest::mouseClick(screen->playPauseButton, Qt::LeftButton);
    EXPECT_TRUE(screen->player->isPlaying());
    QTest::mouseClick(screen->playPauseButton, Qt::LeftButton);

    // Any other single component is a name: dots inside or in front, a backslash, any script, up to 255
    // bytes with the extension. Each is listed under its new name.
    const QString accepted[] = {
        "Talk..final",
        ".hidden",
        "...",
        "a\\b",
        QStringLiteral("Gr\u00fc\u00dfe \U0001F3A4"),
        QString(251, QLatin1Char('y')),
    };
    for (const QString& name : accepted) {
        screen->showRenameAlert(name);
        ASSERT_TRUE(fixture.answer("Save"));
        fixture.finishFileWork();
        EXPECT_EQ(RecordingsFixture::lastAlert(), nullptr) << name.toStdString();
        const QString target = fixture.documentsPath(name + ".m4a");
        EXPECT_EQ(screen->recording.url, target) << name.toStdString();
        EXPECT_EQ(contentOf(target), original) << name.toStdString();
        QStringList listed;
        for (const Recording& recording : Aurivander::RecordingsManager::shared().recordings())
            listed.append(QFileInfo(recording.url).fileName());
        QStringList expected{name + ".m4a", "Other.m4a"};
        listed.sort();
        expected.sort();
        EXPECT_EQ(listed, expected) << name.toStdString();
    }
    EXPECT_EQ(contentOf(other), otherContent);
}

// A rename onto a name that a link holds is refused, whether the link leads to a file or nowhere (a file on a
// disk not plugged in): the link stays as it was, the recording stays in its folder with its content and its
// mode, and nothing appears where the link leads.
TEST_F(PlayerScreenTest, RenameOntoALinkIsRefusedAndTheRecordingStays)
{
    const QString path = fixture.addRecording(QStringLiteral("other.m4a"), 0.5, 0);
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    const QByteArray original = contentOf(path);
    const QString elsewhere = QDir::cleanPath(fixture.documentsPath(QStringLiteral("../other-disk")));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString kept = elsewhere + QStringLiteral("/kept.m4a");
    {
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the user's file elsewhere");
    }
    struct Case
    {
        const char* name;
        QString target;
    };
    const Case cases[] = {{"ghost", elsewhere + QStringLiteral("/ghost.m4a")}, {"kept", kept}};
    open(path, 0.5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString link = fixture.documentsPath(QLatin1String(c.name) + QStringLiteral(".m4a"));
        ASSERT_TRUE(QFile::link(c.target, link));
        const QByteArray targetBefore = contentOf(c.target);

        expectRenameRefusedAsTaken(QLatin1String(c.name));
        EXPECT_EQ(screen->recording.url, path);
        EXPECT_EQ(contentOf(path), original);
        EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), c.target);
        EXPECT_EQ(contentOf(c.target), targetBefore);
    }
    EXPECT_EQ(changes, 0);
}

// A rename onto the name a running conversion holds is refused (its file is not there yet), whatever the
// renamed file's own extension: the conversion holds the stem, so a raw ".caf" recording may not take it
// either. When the conversion ends, every recording is intact under its own name.
TEST_F(PlayerScreenTest, RenameOntoAConvertingNameIsRefused)
{
    testing_support::ScriptedConverter script({testing_support::ScriptedConverter::Step::HoldMidway});
    struct Release
    {
        testing_support::ScriptedConverter& script;
        ~Release() { script.release(); }
    } releaseOnExit{script};
    const auto made = RecordingsFixture::recordingEngine(script.converter(), 0.5);
    OVAudioEngine& engine = *made;
    ASSERT_TRUE(engine.isLoaded);
    engine.finishRecording([] {});
    ASSERT_TRUE(waitUntil([&] { return script.held(); }, 20000));
    const QString converting = engine.conversionFiles().value(0);
    ASSERT_FALSE(converting.isEmpty());
    const double recorded = engine.recorder->recordedDuration();
    const QString stem = QFileInfo(converting).completeBaseName();

    const QString m4a = fixture.addRecording(QStringLiteral("Talk.m4a"), 0.5, 100);
    const QString caf = fixture.documentsPath(QStringLiteral("Raw talk.caf"));
    ASSERT_TRUE(testing_support::writeRamp(caf, 8000.0, 4000));
    for (const QString& path : {m4a, caf}) {
        SCOPED_TRACE(QFileInfo(path).fileName().toStdString());
        const QByteArray original = contentOf(path);
        screen = new PlayerViewController(engine, fixture.services(), fixture.host.get());
        screen->hide();
        Recording recording;
        recording.url = path;
        recording.duration = 0.5;
        screen->recording = recording;
        screen->changeHandler = [this] { ++changes; };
        fixture.host->present(screen, true);
        fixture.settle();

        expectRenameRefusedAsTaken(stem);
        EXPECT_EQ(screen->recording.url, path);
        EXPECT_EQ(contentOf(path), original);
        EXPECT_EQ(changes, 0);
        screen->closeTapped();
        fixture.settle();
        delete screen.data();
    }

    script.release();
    ASSERT_TRUE(waitUntil([&] { return engine.conversionFiles().isEmpty(); }, 20000));
    std::string probeError;
    EXPECT_NEAR(
        platform::audio::probeDurationSeconds(fixture.documentsPath(converting).toStdString(), probeError)
            .value_or(-1.0),
        recorded, 0.05);
    EXPECT_TRUE(QFileInfo::exists(m4a));
    EXPECT_TRUE(QFileInfo::exists(caf));
    EXPECT_FALSE(QFileInfo::exists(fixture.documentsPath(stem + QStringLiteral(".caf"))));
    engine.tearDown();
}

// On a disk that stands still, Save and Delete make no file-system call on the main thread: the window keeps
// answering (playback starts and stops), the file stays as it was and the screen waits with Rename and Delete
// off. Once the disk answers, the rename is applied, a refused one says so, and a deleted file's player
// closes.
TEST_F(PlayerScreenTest, RenameAndDeleteWaitForTheDiskWithoutHoldingTheWindow)
{
    const QString path = fixture.addRecording(QStringLiteral("2024-05-01.m4a"), 0.5, 100);
    fixture.addRecording(QStringLiteral("Other.m4a"), 0.5, 0);
    open(path, 0.5);
    auto fileActions = [this] {
        return std::vector<const platform::ui::Button*>{screen->renameButton, screen->deleteButton,
                                                        screen->shareButton, screen->transcribeButton,
                                                        screen->masterButton};
    };
    struct Case
    {
        const char* typed;
        const char* alertTitle; // nullptr: renamed, no alert
        const char* fileAfter;
    };
    const Case cases[] = {
        {"Other", "Rename failed", "2024-05-01.m4a"},
        {"Talk", nullptr, "Talk.m4a"},
        {nullptr, nullptr, nullptr}, // Delete
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : "Delete");
        const QString before = screen->recording.url;
        testing_support::HeldDiskClick held([&] {
            if (c.typed) {
                screen->showRenameAlert(QLatin1String(c.typed));
                EXPECT_TRUE(fixture.answer("Save"));
            } else {
                QTest::mouseClick(screen->deleteButton, Qt::LeftButton);
                EXPECT_TRUE(fixture.answer("Delete"));
            }
            for (const platform::ui::Button* fileAction : fileActions())
                EXPECT_FALSE(fileAction->isEnabled());
            QTest::mouseClick(screen->playPauseButton, Qt::LeftButton);
            EXPECT_TRUE(screen->player->isPlaying());
            QTest::mouseClick(screen->playPauseButton, Qt::LeftButton);
        });
        EXPECT_EQ(held.calls, std::vector<std::string>{});
        EXPECT_LT(held.longestGapMs, testing_support::kAnsweringGapMs);
        EXPECT_EQ(screen->recording.url, before);
        EXPECT_EQ(RecordingsFixture::lastAlert(), nullptr);
        EXPECT_EQ(fixture.host->presentedScreen(), screen.data());
        EXPECT_TRUE(QFileInfo::exists(before));

        held.release();
        fixture.finishFileWork();
        if (!c.typed) {
            EXPECT_FALSE(QFileInfo::exists(before));
            EXPECT_EQ(fixture.host->presentedScreen(), nullptr);
            EXPECT_EQ(changes, 2);
            break;
        }
        const QString after = fixture.documentsPath(QLatin1String(c.fileAfter));
        EXPECT_EQ(screen->recording.url, after);
        EXPECT_TRUE(QFileInfo::exists(after));
        for (const platform::ui::Button* fileAction : fileActions())
            EXPECT_TRUE(fileAction->isEnabled());
        AlertController* shown = RecordingsFixture::lastAlert();
        EXPECT_EQ(shown ? shown->title() : QString(),
                  c.alertTitle ? QString::fromLatin1(c.alertTitle) : QString());
        RecordingsFixture::closeAlerts();
    }
}

// Opened while the disk stands still, the player shows its title at once with the transport disabled, and
// makes no file-system call under the documents folder on the main thread; once the disk answers the file
// plays, with the length the file gives when the list had not read it yet.
TEST_F(PlayerScreenTest, OpeningOnAStalledDiskWaitsForTheFileWithoutHoldingTheWindow)
{
    const QString path = fixture.addRecording(QStringLiteral("walk.m4a"), 1.0, 0);
    screen = new PlayerViewController(OVAudioEngine::shared(), fixture.services(), fixture.host.get());
    screen->hide();
    Recording recording;
    recording.url = path;
    recording.duration = 0.0; // not read yet
    screen->recording = recording;
    testing_support::HeldDiskClick held([&] { fixture.host->present(screen, true); }, QFileInfo(path).path());
    EXPECT_TRUE(held.calls.empty()) << held.calls.front();
    EXPECT_LT(held.longestGapMs, testing_support::kAnsweringGapMs);
    EXPECT_EQ(screen->nameLabel->text(), "walk.m4a");
    EXPECT_TRUE(screen->isOpening());
    EXPECT_FALSE(screen->player);
    for (const QWidget* control : std::initializer_list<const QWidget*>{
             screen->playPauseButton, screen->stopButton, screen->forwardButton, screen->progressSlider})
        EXPECT_FALSE(control->isEnabled());
    EXPECT_TRUE(screen->closeButton->isEnabled());
    fixture.settle(); // shown whole (nothing of the held file work can answer)
    EXPECT_TRUE(screen->isOpening());
    EXPECT_TRUE(RecordingsFixture::screenshot(screen, QStringLiteral("player_opening")));

    held.release();
    fixture.finishFileWork();
    ASSERT_TRUE(screen->player);
    EXPECT_FALSE(screen->isOpening());
    EXPECT_TRUE(screen->playPauseButton->isEnabled());
    EXPECT_NEAR(screen->recording.duration, 1.0, 0.05);
    EXPECT_EQ(screen->progressLabel->text(), "00:00 / 00:01");
    QTest::mouseClick(screen->playPauseButton, Qt::LeftButton);
    EXPECT_TRUE(screen->player->isPlaying());
    screen->closeTapped();
}

// The transport asks the player's worker, which reads the file and starts the device: while the disk (or the
// audio server) holds it, each click answers at once and shows what was asked, with no file-system call on
// the main thread; once the worker goes on, that is what plays. A device that cannot start says so then.
TEST_F(PlayerScreenTest, TheTransportNeverWaitsForTheFileOrTheDevice)
{
    openRamp(100.0);
    testing_support::HeldDiskClick held([&] {
        QTest::mouseClick(screen->playPauseButton, Qt::LeftButton);
        QTest::mouseClick(screen->forwardButton, Qt::LeftButton);
        QTest::mouseClick(screen->forwardButton, Qt::LeftButton);
        screen->updateProgress();
    });
    EXPECT_EQ(held.calls, std::vector<std::string>{});
    EXPECT_LT(held.longestGapMs, testing_support::kAnsweringGapMs);
    EXPECT_TRUE(screen->player->isPlaying());
    EXPECT_EQ(screen->playPauseButton->accessibleName(), "Pause");
    EXPECT_EQ(screen->progressLabel->text(), "00:20 / 01:40");
    held.release();
    fixture.finishFileWork();
    EXPECT_TRUE(screen->player->isPlaying());
    ASSERT_TRUE(waitUntil([&] { return position() > 20.05; }, 5000));
    EXPECT_LT(position(), 25.0);

    testing_support::HeldDiskClick stopped([&] { QTest::mouseClick(screen->stopButton, Qt::LeftButton); });
    EXPECT_LT(stopped.longestGapMs, testing_support::kAnsweringGapMs);
    EXPECT_FALSE(screen->player->isPlaying());
    EXPECT_EQ(position(), 0.0);
    stopped.release();
    fixture.finishFileWork();
    EXPECT_EQ(position(), 0.0);

    // No output to play on: the button shows what was asked until the worker says it failed.
    const QString path = fixture.documentsPath(QStringLiteral("long.caf"));
    delete screen.data();
    auto services = fixture.services();
    services.outputDevices = [] { return std::unique_ptr<platform::audio::AudioDevice>(); };
    screen = new PlayerViewController(OVAudioEngine::shared(), services, fixture.host.get());
    screen->hide();
    Recording recording;
    recording.url = path;
    recording.duration = 100.0;
    screen->recording = recording;
    fixture.host->present(screen, true);
    fixture.finishFileWork();
    ASSERT_TRUE(screen->player);
    QTest::mouseClick(screen->playPauseButton, Qt::LeftButton);
    EXPECT_EQ(screen->playPauseButton->accessibleName(), "Pause");
    fixture.finishFileWork();
    EXPECT_FALSE(screen->player->isPlaying());
    EXPECT_EQ(screen->playPauseButton->accessibleName(), "Play");
    AlertController* failed = RecordingsFixture::lastAlert();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->title(), "Playback failed");
    EXPECT_EQ(failed->message(), "The recording could not be played (there is no audio output device). Check "
                                 "that a sound output is connected and try again.");
    EXPECT_EQ(fixture.console.printed().filter("Error playing: there is no audio output device").size(), 1);
    failed->answer("Close");
}

TEST_F(PlayerScreenTest, DeleteAsksFirst)
{
    const QString path = fixture.addRecording(QStringLiteral("gone.m4a"), 0.5, 0);
    open(path, 0.5);
    for (const char* answer : {"Cancel", "Delete"}) {
        QTest::mouseClick(screen->deleteButton, Qt::LeftButton);
        AlertController* alert = RecordingsFixture::lastAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), "Are you sure you want to delete this file?");
        EXPECT_EQ(alert->message(), "Deleting files cannot be undone.");
        EXPECT_EQ(alert->actionTitles(), (QStringList{"Delete", "Cancel"}));
        EXPECT_EQ(alert->actionStyle("Delete"), AlertController::ActionStyle::Destructive);
        alert->answer(QString::fromLatin1(answer));
        fixture.finishFileWork();
        const bool deleted = QString::fromLatin1(answer) == "Delete";
        EXPECT_EQ(QFileInfo::exists(path), !deleted);
        EXPECT_EQ(changes, deleted ? 1 : 0);
        EXPECT_EQ(fixture.host->presentedScreen(), deleted ? nullptr : screen.data());
    }
}

// A recording that cannot be removed (here a folder with something in it stands at its name) is never said to
// be deleted: the screen stays, says why, and the list is not told of a change.
TEST_F(PlayerScreenTest, ADeleteThatFailsSaysSoAndKeepsTheScreen)
{
    const QString path = fixture.documentsPath(QStringLiteral("stuck.m4a"));
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside")));
    open(path, 1.0);
    QTest::mouseClick(screen->deleteButton, Qt::LeftButton);
    ASSERT_TRUE(fixture.answer("Delete"));
    fixture.finishFileWork();
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(fixture.host->presentedScreen(), screen.data());
    EXPECT_TRUE(screen->deleteButton->isEnabled());
    AlertController* failed = RecordingsFixture::lastAlert();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->title(), "Delete failed");
    EXPECT_TRUE(failed->message().startsWith("The recording could not be deleted ("))
        << failed->message().toStdString();
    EXPECT_EQ(fixture.console.printed().filter("Delete failed:").size(), 1);
    failed->answer("Close");
}

// From the keyboard: Enter on the confirmation (also after Tab moved to Delete) keeps the file; Escape closes
// the confirmation, then the player a click opened. (The offscreen platform has no window manager: the test
// activates each window as one would.)
TEST_F(PlayerScreenTest, KeysNeverDeleteAndEscapeCloses)
{
    const QString path = fixture.addRecording(QStringLiteral("kept.m4a"), 0.5, 0);
    open(path, 0.5);
    QApplication::setActiveWindow(fixture.host.get());
    const std::vector<std::vector<Qt::Key>> answers = {{Qt::Key_Return},
                                                       {Qt::Key_Enter},
                                                       {Qt::Key_Tab, Qt::Key_Return},
                                                       {Qt::Key_Backtab, Qt::Key_Return},
                                                       {Qt::Key_Escape}};
    for (const auto& keys : answers) {
        QTest::mouseClick(screen->deleteButton, Qt::LeftButton);
        AlertController* alert = RecordingsFixture::lastAlert();
        ASSERT_TRUE(alert);
        QApplication::setActiveWindow(alert);
        fixture.settle(); // keys count once the confirmation has come in
        for (Qt::Key key : keys) {
            ASSERT_TRUE(alert->isAncestorOf(QApplication::focusWidget()));
            QTest::keyClick(QApplication::focusWidget(), key);
        }
        fixture.settle();
        EXPECT_EQ(RecordingsFixture::lastAlert(), nullptr) << keys.size() << " keys";
        EXPECT_TRUE(QFileInfo::exists(path)) << keys.size() << " keys";
        EXPECT_EQ(changes, 0);
        EXPECT_EQ(fixture.host->presentedScreen(), screen.data());
        QApplication::setActiveWindow(fixture.host.get());
    }
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_TRUE(screen->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    fixture.settle();
    EXPECT_EQ(fixture.host->presentedScreen(), nullptr);
    EXPECT_TRUE(QFileInfo::exists(path));
}

TEST_F(PlayerScreenTest, ShareTranscribeAndMasterHandTheFileOn)
{
    const QString path = fixture.addRecording(QStringLiteral("walk.m4a"), 0.5, 0);
    open(path, 0.5);
    QTest::mouseClick(screen->shareButton, Qt::LeftButton);
    auto sheets = fixture.host->window()->findChildren<platform::ui::ShareSheet*>();
    ASSERT_EQ(sheets.size(), 1);
    const auto& items = sheets[0]->items();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].file, QUrl::fromLocalFile(path));
    EXPECT_TRUE(items[1].text.startsWith("Created with Aurivander: ")) << items[1].text.toStdString();
    ASSERT_TRUE(sheets[0]->choose("Copy"));
    EXPECT_EQ(fixture.review.requests, 0) << "the prompt comes on a later turn of the main queue";
    fixture.settle();
    EXPECT_EQ(fixture.review.requests, 1) << "a first share asks for a review";

    QTest::mouseClick(screen->transcribeButton, Qt::LeftButton);
    fixture.settle();
    platform::ui::Screen* transcription = screen->presentedScreen();
    ASSERT_TRUE(transcription);
    EXPECT_EQ(transcription->property("transcriptionURL").toUrl(), QUrl::fromLocalFile(path));
    EXPECT_EQ(transcription->property("appId").toString(), "aurivander");
    transcription->dismiss(false);
    fixture.settle();
    QTest::mouseClick(screen->masterButton, Qt::LeftButton);
    ASSERT_EQ(fixture.handedOver.size(), 1u);
    EXPECT_EQ(fixture.handedOver[0].first, QUrl::fromLocalFile(path));
    EXPECT_EQ(fixture.handedOver[0].second, "walk.m4a");
}

// A recording that cannot be played says so on the screen, with its name and why, as the player opens it and
// again at each press of Play; Share says there is nothing to share instead of handing the file on.
TEST_F(PlayerScreenTest, ARecordingThatCannotBePlayedSaysWhyOnTheScreen)
{
    const struct
    {
        const char* reason; // in the alert's message, after the name
    } reasons[] = {{"file is empty"},
                   {"damaged or was cut off"},
                   {"damaged or was cut off"},
                   {"is a folder, not an audio file"}};
    const auto broken = testing_support::plantBrokenRecordings(fixture.documentsPath(QString()));
    ASSERT_EQ(broken.size(), std::size(reasons));
    for (std::size_t i = 0; i < broken.size(); ++i) {
        SCOPED_TRACE(broken[i].what);
        open(broken[i].path, 0.0);
        EXPECT_FALSE(screen->player);
        const QString name = QFileInfo(broken[i].path).fileName();
        for (int press = 0; press < 2; ++press) {
            AlertController* alert = RecordingsFixture::lastAlert();
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->title(), "Cannot Play This Recording");
            EXPECT_TRUE(
                alert->message().startsWith(QStringLiteral("\u201C%1\u201D cannot be played: ").arg(name)))
                << alert->message().toStdString();
            EXPECT_TRUE(alert->message().contains(QLatin1String(reasons[i].reason)))
                << alert->message().toStdString();
            EXPECT_FALSE(alert->message().contains(fixture.documentsPath(QString())))
                << "the folder is not the reason";
            ASSERT_TRUE(alert->answer("Close"));
            if (press == 0)
                screen->playPauseTapped();
        }
        screen->shareTapped();
        AlertController* share = RecordingsFixture::lastAlert();
        ASSERT_TRUE(share);
        EXPECT_EQ(share->title(), "Cannot Share This Recording");
        EXPECT_TRUE(share->message().contains(QLatin1String(reasons[i].reason)))
            << share->message().toStdString();
        ASSERT_TRUE(share->answer("Close"));
        EXPECT_FALSE(RecordingsFixture::lastAlert());
        delete screen.data();
    }
}

TEST_F(PlayerScreenTest, EveryControlHasANameAndAFileThatCannotPlaySaysSo)
{
    const QString path = fixture.documentsPath(QStringLiteral("broken.m4a"));
    QFile broken(path);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not audio");
    broken.close();
    open(path, 0.0);
    EXPECT_FALSE(screen->player);
    EXPECT_EQ(fixture.console.printed().filter("Error creating player: ").size(), 1);
    QTest::mouseClick(screen->playPauseButton, Qt::LeftButton);
    QTest::mouseClick(screen->forwardButton, Qt::LeftButton);
    EXPECT_EQ(fixture.console.printed().filter("No player").size(), 3) << "the load, play and forward";

    for (platform::ui::Button* button : {screen->shareButton, screen->renameButton, screen->deleteButton,
                                         screen->transcribeButton, screen->masterButton, screen->closeButton})
        EXPECT_EQ(spokenName(button), button->text());
    for (QWidget* control : std::initializer_list<QWidget*>{screen->playPauseButton, screen->stopButton,
                                                            screen->toStartButton, screen->rewindButton,
                                                            screen->forwardButton, screen->progressSlider}) {
        EXPECT_FALSE(spokenName(control).isEmpty());
        EXPECT_NE(control->focusPolicy(), Qt::NoFocus) << control->accessibleName().toStdString();
    }
    EXPECT_TRUE(testing_support::isAccessible(screen));
}

} // namespace
