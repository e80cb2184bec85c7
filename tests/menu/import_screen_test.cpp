// The audio import screen over real files: conversion to M4A through the codecs on a worker thread, copies,
// names, failures, the rows it offers and what they open.
#include "controls/overlay_helpers.h"
#include "menu/audio_file_type.h"
#include "menu/base_services.h"
#include "menu/import_conversion.h"
#include "menu/ov_import_audio_view_controller.h"
#include "menu/ov_import_cell.h"
#include "menu/ov_menu_cells.h"
#include "platform/audio/codec_file_factory.h"
#include "platform/audio/m4a_codec.h"
#include "platform/core/app_paths.h"
#include "platform/core/disk_work.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/view.h"
#include "tests/support/console_capture.h"
#include "tests/support/disk_watch/held_disk_work.h"
#include "tests/support/event_wait/condition_wait.h"
#include "tests/support/event_wait/event_wait.h"
#include "tests/support/file_bytes.h"
#include "tests/support/focus_sweep/focus_sweep.h"
#include "tests/support/menu/menu_fixture.h"
#include "tests/support/window_click/window_click.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QStandardPaths>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <future>

namespace {

using namespace OVBasePackage;
using testing_support::MenuFixture;
using testing_support::waitUntil;

// One call of the completion that present hands to presentImportAudio. A cancel leaves both
// members empty. A finished import fills both, and the name holds whatever name the import
// carried, even a null one.
struct Reported
{
    std::optional<QUrl> url;
    std::optional<QString> name;
};

// Each test gets its own MenuFixture and its own list of completion calls. The storyboard is reset
// before and after every test, so nothing it keeps carries from one test into the next.
class ImportScreenTest : public ::testing::Test
{
protected:
    ImportScreenTest() { platform::ui::Storyboard::reset(); }
    ~ImportScreenTest() override
    {
        // Alerts are closed before the reset, so an alert left open by a failed assertion cannot
        // outlive its test.
        MenuFixture::closeAlerts();
        platform::ui::Storyboard::reset();
    }

    // Presents the sheet on the fixture's host and appends every completion call to reports, in
    // call order. It then moves the fake clock 0.35 s forward so the sheet accepts clicks and
    // keys. It returns null, with a failed expectation, if the host presents something other than
    // the import screen.
    OVImportAudioViewController* present(bool convertAll = true, const QList<OVImportApp>& apps = {})
    {
        presentImportAudio(*fixture.host, convertAll, apps,
                           [this](const std::optional<QUrl>& url, const std::optional<QString>& name) {
                               reports.append({url, name});
                           });
        auto* screen = qobject_cast<OVImportAudioViewController*>(fixture.host->presentedScreen());
        EXPECT_NE(screen, nullptr);
        fixture.clock.advance(0.35); // it takes input once it has faded in
        return screen;
    }

    // A sine of seconds at 44.1 kHz, stereo, as a WAV file.
    QString writeWav(const QString& name, double seconds)
    {
        const QString path = fixture.home.file(name);
        platform::audio::CodecFileFactory files;
        std::string error;
        auto writer = files.createWriter(path.toStdString(), {44100.0, 2}, error);
        EXPECT_TRUE(writer) << error;
        // The frame count is truncated: 1.5 s gives 66150 frames and 0.1 s gives 4410.
        const auto frames = static_cast<std::int64_t>(seconds * 44100.0);
        std::vector<float> left(static_cast<std::size_t>(frames)), right(left.size());
        // A 440 Hz tone at amplitude 0.3, the same on both channels.
        for (std::size_t i = 0; i < left.size(); ++i)
            left[i] = right[i] =
                0.3f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * double(i) / 44100.0));
        // The writer takes one sample pointer per channel, matching the two channels of the format
        // given to createWriter.
        const float* channels[] = {left.data(), right.data()};
        EXPECT_TRUE(writer->write(channels, frames));
        EXPECT_TRUE(writer->close());
        return path;
    }

    // Writes raw bytes into the fixture's home folder, for files that need not be valid audio.
    QString writeBytes(const QString& name, const QByteArray& bytes)
    {
        const QString path = fixture.home.file(name);
        EXPECT_TRUE(testing_support::writeBytes(path, bytes));
        return path;
    }

    static QByteArray readAll(const QString& path) { return testing_support::readBytes(path); }

    // Decodes the file's length in frames and divides it by the sample rate, so 66150 frames at
    // 44100 Hz gives 1.5. A file that cannot be opened gives -1, which fails any EXPECT_NEAR
    // against a real duration.
    static double decodedSeconds(const QString& path)
    {
        std::string error;
        auto reader = platform::audio::openDecoder(path.toStdString(), 0, error);
        if (!reader)
            return -1.0;
        return static_cast<double>(reader->lengthFrames()) / reader->format().sampleRate;
    }

    // Only joins the name onto the import folder. It does not check that the file exists.
    static QString imported(const QString& name)
    {
        return QDir(OVImportAudioViewController::importFolder()).filePath(name);
    }

    // Reads the title of each row in section 0, top to bottom. The cast assumes every row is an
    // OVImportCell.
    static QStringList rowNames(OVImportAudioViewController* screen)
    {
        QStringList names;
        for (int row = 0; row < screen->tblView->numberOfRows(0); ++row)
            names << qobject_cast<OVImportCell*>(screen->tblView->cellAt(0, row))->titleLabel->text();
        return names;
    }

    // Polls for up to 30 s until a completion was reported or an alert is up. A true result does
    // not say which of the two happened, so callers check the alert or the reports afterwards.
    bool waitForReportOrAlert()
    {
        return waitUntil([this] { return !reports.isEmpty() || MenuFixture::lastAlert(); }, 30000);
    }

    MenuFixture fixture;
    // Filled by the completion present installs, one entry per call.
    QList<Reported> reports;
};

TEST_F(ImportScreenTest, AWavIsConvertedToAnM4aThatDecodesWithItsDuration)
{
    const QString wav = writeWav(QStringLiteral("Morning Talk.wav"), 1.5);
    auto* screen = present();
    screen->documentPickerDidPick({QUrl::fromLocalFile(wav)});
    // The import starts at once. The flag and the dim overlay are both in place before any event
    // has run.
    EXPECT_TRUE(screen->isImporting());
    EXPECT_NE(viewWithTag(overlayHost(*screen), kDimViewTag), nullptr); // the "Importing" overlay
    ASSERT_TRUE(waitForReportOrAlert());
    // The alert's message is only read when an alert exists, because the stream runs only when the
    // assertion fails.
    ASSERT_EQ(MenuFixture::lastAlert(), nullptr) << MenuFixture::lastAlert()->message().toStdString();

    // The converted file keeps the picked file's base name and takes the .m4a extension.
    const QString m4a = imported(QStringLiteral("Morning Talk.m4a"));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].url, QUrl::fromLocalFile(m4a));
    EXPECT_EQ(reports[0].name, QStringLiteral("Morning Talk"));
    EXPECT_EQ(screen->selectedAudioFile(), QUrl::fromLocalFile(m4a));
    // The 0.03 s tolerance allows a small change in length from the encoding.
    EXPECT_NEAR(decodedSeconds(m4a), 1.5, 0.03);
    EXPECT_EQ(AudioFileType::findFileType(m4a), QStringLiteral("m4a"));
    EXPECT_FALSE(screen->isImporting());
}

TEST_F(ImportScreenTest, WithoutConversionTheFileIsCopiedByteForByteOnALaterTurn)
{
    const QString wav = writeWav(QStringLiteral("take.wav"), 0.2);
    // With convertAll false, the file is copied under its own name and extension instead of being
    // converted.
    auto* screen = present(false);
    screen->documentPickerDidPick({QUrl::fromLocalFile(wav)});
    EXPECT_TRUE(reports.isEmpty()); // the completion runs on a later turn of the main queue
    ASSERT_TRUE(waitForReportOrAlert());
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].url, QUrl::fromLocalFile(imported(QStringLiteral("take.wav"))));
    EXPECT_EQ(reports[0].name, QStringLiteral("take"));
    EXPECT_EQ(readAll(imported(QStringLiteral("take.wav"))), readAll(wav));

    // A second file of the same name replaces the first.
    QFile::remove(wav);
    const QString second = writeWav(QStringLiteral("take.wav"), 0.4);
    screen->documentPickerDidPick({QUrl::fromLocalFile(second)});
    // Waits for the second report, then checks that the earlier copy was overwritten with the new
    // bytes.
    ASSERT_TRUE(waitUntil([this] { return reports.size() == 2; }));
    EXPECT_EQ(readAll(imported(QStringLiteral("take.wav"))), readAll(second));
}

TEST_F(ImportScreenTest, NamesOfTheConvertedFile)
{
    const QString wav = writeWav(QStringLiteral("x.wav"), 0.2);
    // Each case pairs a song name with the file it must become and the name the completion must
    // receive. A null name and ".." both fall back to "import.m4a" while the reported name stays
    // as given. A slash becomes an underscore only in the file name, and non-ASCII letters are
    // kept.
    const struct
    {
        QString name;     // as the song is called
        QString file;     // the file it is converted to
        QString reported; // the name the completion gets
    } cases[] = {
        {QString(), QStringLiteral("import.m4a"), QString()},
        {QStringLiteral("AC/DC Live"), QStringLiteral("AC_DC Live.m4a"), QStringLiteral("AC/DC Live")},
        {QStringLiteral(".."), QStringLiteral("import.m4a"), QStringLiteral("..")},
        {QStringLiteral("Évening"), QStringLiteral("Évening.m4a"), QStringLiteral("Évening")},
    };
    auto* screen = present();
    for (const auto& c : cases) {
        reports.clear();
        // Converts the same WAV under each name in turn, on one screen, clearing reports before
        // each round.
        screen->importAudio(QUrl::fromLocalFile(wav), c.name, true);
        ASSERT_TRUE(waitForReportOrAlert()) << c.name.toStdString();
        ASSERT_EQ(reports.size(), 1) << c.name.toStdString();
        EXPECT_EQ(reports[0].url, QUrl::fromLocalFile(imported(c.file))) << c.name.toStdString();
        EXPECT_EQ(reports[0].name, c.reported);
        EXPECT_TRUE(QFile::exists(imported(c.file))) << c.file.toStdString();
    }
    // ".." must never resolve into a file outside the import folder.
    EXPECT_FALSE(QFile::exists(
        QDir(OVImportAudioViewController::importFolder()).filePath(QStringLiteral("../..m4a"))));

    // Songs from the music library: the title, or a fixed name without one.
    reports.clear();
    // A library song with no title is imported under a fixed fallback name. reports.value(0)
    // yields an empty entry rather than failing when nothing was reported.
    screen->mediaPickerDidPick({{QString(), QUrl::fromLocalFile(wav)}});
    ASSERT_TRUE(waitForReportOrAlert());
    EXPECT_EQ(reports.value(0).name, QStringLiteral("AppleMusicExport"));
    EXPECT_TRUE(QFile::exists(imported(QStringLiteral("AppleMusicExport.m4a"))));
}

TEST_F(ImportScreenTest, FailuresAlertAndReportNothing)
{
    // 4000 bytes of one repeated value, which is not decodable audio.
    const QString corrupt = writeBytes(QStringLiteral("broken.wav"), QByteArray(4000, '\x5a'));
    const QString blocked = writeWav(QStringLiteral("blocked.wav"), 0.1);
    // Each case triggers one failure on a freshly presented sheet and gives the start of the alert
    // message it expects. The corrupt file's message continues with the codec's error text, so
    // only its prefix is fixed.
    const struct
    {
        const char* label;
        std::function<void(OVImportAudioViewController*)> act;
        QString messageStart;
    } cases[] = {
        {"corrupt file",
         [&](OVImportAudioViewController* s) {
             s->importAudio(QUrl::fromLocalFile(corrupt), QStringLiteral("b"), true);
         },
         QStringLiteral(
             "This song cannot be imported. Maybe it has copyright protection or it is not downloaded on "
             "your device yet (error: ")},
        {"missing file",
         [&](OVImportAudioViewController* s) {
             s->importAudio(QUrl::fromLocalFile(fixture.home.file(QStringLiteral("gone.wav"))),
                            QStringLiteral("g"), true);
         },
         QStringLiteral(
             "This song cannot be imported. Maybe it has copyright protection or it is not downloaded on "
             "your device yet (error: could not create export session).")},
        {"copy onto a folder in the way",
         [&](OVImportAudioViewController* s) {
             // A directory at the copy's destination makes the copy fail.
             QDir().mkpath(imported(QStringLiteral("blocked.wav")));
             // The flag on the screen is turned off as well as the argument being false, so this
             // import takes the copy path.
             s->shouldConvertAllToM4A = false;
             s->importAudio(QUrl::fromLocalFile(blocked), QStringLiteral("blocked"), false);
         },
         QStringLiteral("The file could not be copied into the app")},
        {"library song without a file",
         [](OVImportAudioViewController* s) {
             s->mediaPickerDidPick({{QStringLiteral("Song"), std::nullopt}});
         },
         QStringLiteral(
             "This song cannot be imported. Maybe it has copyright protection or it is not downloaded in "
             "Apple Music yet (error: no media assetURL found).")},
        {"picker without a file", [](OVImportAudioViewController* s) { s->documentPickerDidPick({}); },
         QStringLiteral("No URLS were returned from the document picker")},
    };
    // Each case closes its alerts and dismisses the sheet without animation, then drains events,
    // so the next case starts with a fresh presentation.
    for (const auto& c : cases) {
        auto* screen = present();
        c.act(screen);
        ASSERT_TRUE(waitUntil([] { return MenuFixture::lastAlert() != nullptr; }, 30000)) << c.label;
        auto* alert = MenuFixture::lastAlert();
        EXPECT_TRUE(alert->message().startsWith(c.messageStart))
            << c.label << ": " << alert->message().toStdString();
        // A failure alert offers only a Close action.
        EXPECT_EQ(alert->actionTitles(), QStringList{QStringLiteral("Close")});
        testing_support::spin(50); // the point: no report follows the alert
        EXPECT_TRUE(reports.isEmpty()) << c.label;
        // The Importing overlay is taken down on failure too.
        EXPECT_EQ(viewWithTag(overlayHost(*screen), kDimViewTag), nullptr) << c.label;
        MenuFixture::closeAlerts();
        fixture.host->dismiss(false);
        MenuFixture::drain();
    }
    // The failed copy left the directory in its way where it was.
    EXPECT_TRUE(QFileInfo(imported(QStringLiteral("blocked.wav"))).isDir());
    // The undecodable file left no partial M4A behind.
    EXPECT_FALSE(QFile::exists(imported(QStringLiteral("b.m4a"))));
}

TEST_F(ImportScreenTest, AnImportFolderThatCannotBeMadeIsPrintedWithTheReason)
{
    testing_support::ConsoleCapture console;
    const QString folder = OVImportAudioViewController::importFolder();
    // Only the folder's parent is made. A plain file then takes the folder's own path, so creating
    // the folder must fail.
    QDir().mkpath(QFileInfo(folder).path());
    writeBytes(QStringLiteral("in-the-way"), "x");
    ASSERT_TRUE(QFile::copy(fixture.home.file(QStringLiteral("in-the-way")), folder)); // a file in its place
    auto* screen = present(false);
    screen->importAudio(QUrl::fromLocalFile(writeWav(QStringLiteral("song.wav"), 0.1)),
                        QStringLiteral("song"), false);
    ASSERT_TRUE(waitForReportOrAlert());
    const QStringList lines = console.printed().filter(QStringLiteral("Failed to create import folder:"));
    // Exactly one such line is printed. On failure, everything captured is printed for diagnosis.
    ASSERT_EQ(lines.size(), 1) << console.printed().join(QLatin1Char('\n')).toStdString();
    // The reason, not the folder's path.
    EXPECT_FALSE(lines[0].contains(folder)) << lines[0].toStdString();
    // Something follows the prefix, so a reason was printed and not just the bare prefix.
    EXPECT_GT(lines[0].size(), QStringLiteral("Failed to create import folder: ").size());
    MenuFixture::closeAlerts();
    // Removes the file in the folder's place so the import folder can be made again.
    QFile::remove(folder);
}

// A song taken as it is (copied, not converted) is copied by the file worker: while its disk stands still the
// main thread makes no file-system call for the song or its copy and nothing is reported; once the disk
// answers, the copy is reported.
TEST_F(ImportScreenTest, ACopiedSongWaitsForTheDiskWithoutHoldingTheWindow)
{
    auto* screen = present(false);
    const QString song = writeWav(QStringLiteral("held-song.wav"), 0.1);
    {
        // Runs the import while disk access for paths matching "held-song" is held. calls lists
        // the main thread's file-system calls on those paths. longestGapMs staying under
        // kAnsweringGapMs is the test's measure that the window kept answering during the hold.
        testing_support::HeldDiskClick held(
            [&] { screen->importAudio(QUrl::fromLocalFile(song), QStringLiteral("held-song"), false); },
            QStringLiteral("held-song"));
        EXPECT_EQ(held.calls, std::vector<std::string>{});
        EXPECT_LT(held.longestGapMs, testing_support::kAnsweringGapMs);
        EXPECT_TRUE(reports.isEmpty());
        EXPECT_EQ(MenuFixture::lastAlert(), nullptr);
    }
    // Leaving the block above lets the held disk answer. Only after that does the copy arrive.
    ASSERT_TRUE(waitForReportOrAlert());
    EXPECT_EQ(reports.value(0).url, QUrl::fromLocalFile(imported(QStringLiteral("held-song.wav"))));
    EXPECT_EQ(readAll(imported(QStringLiteral("held-song.wav"))), readAll(song));
}

// A converted song is looked at, and its folder made, by the conversion's worker: the main thread makes no
// file-system call for it. A conversion whose disk stands still is let go at once on a cancel; it delivers
// nothing afterwards.
TEST_F(ImportScreenTest, AConversionNeverHoldsTheWindowOnItsDisk)
{
    // Folders are made in the background as at start-up, so the conversion meets the same folder
    // state the app has.
    platform::AppPaths::makeFoldersInBackground(); // as at start-up
    auto* screen = present(true);
    const QString song = writeWav(QStringLiteral("converted-song.wav"), 0.1);
    // The disk is held first for the song and then for the cache location, one round each. Neither
    // hold may show a main-thread call, and each round must still end in a report for the
    // converted file.
    for (const QString& watched :
         {song, QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)}) {
        testing_support::HeldDiskClick click(
            [&] { screen->importAudio(QUrl::fromLocalFile(song), QStringLiteral("converted-song"), true); },
            watched);
        EXPECT_EQ(click.calls, std::vector<std::string>{});
        EXPECT_LT(click.longestGapMs, testing_support::kAnsweringGapMs);
        ASSERT_TRUE(waitForReportOrAlert());
        EXPECT_EQ(reports.value(0).url, QUrl::fromLocalFile(imported(QStringLiteral("converted-song.m4a"))));
        reports.clear();
    }

    // The promise stands for the disk. The prepare step blocks on it until set_value.
    std::promise<void> diskAnswers;
    std::atomic<bool> preparing{false};
    bool delivered = false;
    // The conversion is built directly, with a prepare step that flags that it is running and then
    // blocks, and a result handler that flags a delivery.
    auto conversion = std::make_unique<ImportConversion>(
        screen, song, imported(QStringLiteral("never.m4a")),
        [&preparing, held = diskAnswers.get_future().share()] {
            preparing = true;
            held.wait();
            return ImportConversion::Prepared{};
        },
        nullptr, [&delivered](const ImportConversion::Result&) { delivered = true; });
    // Ensures the worker is inside the blocked prepare step before the cancel.
    ASSERT_TRUE(waitUntil([&] { return preparing.load(); }));
    QElapsedTimer clock;
    clock.start();
    // Destroying the conversion is the cancel. It must return within 100 ms even though its worker
    // is still blocked.
    conversion.reset();
    EXPECT_LT(clock.elapsed(), 100);
    // Releasing the worker only after the cancel checks that a late finish neither delivers a
    // result nor writes the output file. The 300 ms spin gives such a delivery time to show.
    diskAnswers.set_value();
    testing_support::spin(300);
    EXPECT_FALSE(delivered);
    EXPECT_FALSE(QFile::exists(imported(QStringLiteral("never.m4a"))));
}

TEST_F(ImportScreenTest, ImportingAFileOntoItselfLosesNothing)
{
    auto* screen = present(false);
    // With the WAV copied into the import folder, importing that copy names the same path as both
    // source and destination.
    QDir().mkpath(OVImportAudioViewController::importFolder());
    const QString inPlace = writeWav(QStringLiteral("in.wav"), 0.3);
    QFile::copy(inPlace, imported(QStringLiteral("in.wav")));
    const QByteArray before = readAll(inPlace);

    screen->importAudio(QUrl::fromLocalFile(imported(QStringLiteral("in.wav"))), QStringLiteral("in"), false);
    ASSERT_TRUE(waitForReportOrAlert());
    EXPECT_EQ(reports.value(0).url, QUrl::fromLocalFile(imported(QStringLiteral("in.wav"))));
    // The self-copy must leave the file's bytes exactly as they were.
    EXPECT_EQ(readAll(imported(QStringLiteral("in.wav"))), before);

    // An imported M4A converted again under its own name is replaced by a good conversion, never removed
    // first.
    reports.clear();
    // Makes again.m4a by converting the WAV. The next import then converts again.m4a onto its own
    // path.
    screen->importAudio(QUrl::fromLocalFile(inPlace), QStringLiteral("again"), true);
    ASSERT_TRUE(waitForReportOrAlert());
    reports.clear();
    screen->importAudio(QUrl::fromLocalFile(imported(QStringLiteral("again.m4a"))), QStringLiteral("again"),
                        true);
    ASSERT_TRUE(waitForReportOrAlert());
    ASSERT_EQ(MenuFixture::lastAlert(), nullptr);
    // The replaced file still decodes with the original 0.3 s length, so no empty or truncated
    // file was left.
    EXPECT_NEAR(decodedSeconds(imported(QStringLiteral("again.m4a"))), 0.3, 0.03);
}

TEST_F(ImportScreenTest, RowsFollowTheAppsOfEachPresentation)
{
    // The two fixed rows come first and the other-apps row comes last. The app rows between them
    // follow the order of the apps list.
    const struct
    {
        QList<OVImportApp> apps;
        QStringList rows;
    } cases[] = {
        {{},
         {QStringLiteral("Import File"), QStringLiteral("Import from Apple Music"),
          QStringLiteral("Import from Other Apps")}},
        {{OVImportApp::polivant, OVImportApp::trevanna, OVImportApp::trevannamultitrack},
         {QStringLiteral("Import File"), QStringLiteral("Import from Apple Music"),
          QStringLiteral("Import from Polivant"), QStringLiteral("Import from Trevanna"),
          QStringLiteral("Import from Trevanna MultiTrack"), QStringLiteral("Import from Other Apps")}},
        {{OVImportApp::trevanna},
         {QStringLiteral("Import File"), QStringLiteral("Import from Apple Music"),
          QStringLiteral("Import from Trevanna"), QStringLiteral("Import from Other Apps")}},
    };
    OVImportAudioViewController* first = nullptr;
    for (const auto& c : cases) {
        auto* screen = present(true, c.apps);
        if (!first)
            first = screen;
        EXPECT_EQ(screen, first); // one screen serves every presentation
        EXPECT_EQ(rowNames(screen), c.rows);
        // The table's height is the row height times the row count, so 6 rows need 6 × kHeight.
        EXPECT_EQ(screen->tblHeightConstraint, OVImportCell::kHeight * c.rows.size());
        fixture.host->dismiss(false);
        MenuFixture::drain();
    }
}

TEST_F(ImportScreenTest, SiblingRowsOpenTheFirstLinkThatOpensElseAlert)
{
    // For each app, the links are tried in order, and the first one the opener accepts is the only
    // one opened. When none opens, an alert titled after the app is shown instead. With both
    // schemes installed, the longer scheme wins, so it is tried before the plain one.
    const struct
    {
        OVImportApp app;
        QStringList installed;
        QString opened; // empty: the alert
        QString alertTitle;
    } cases[] = {
        {OVImportApp::polivant,
         {QStringLiteral("polivant"), QStringLiteral("polivantpro")},
         QStringLiteral("polivantpro://import"),
         {}},
        {OVImportApp::polivant, {QStringLiteral("polivant")}, QStringLiteral("polivant://import"), {}},
        {OVImportApp::trevanna,
         {QStringLiteral("example.maker.trevanna")},
         QStringLiteral("example.maker.trevanna://import"),
         {}},
        {OVImportApp::trevannamultitrack,
         {QStringLiteral("https")},
         QStringLiteral("https://store.example/us/app/apple-store/id1573029856?mt=8"),
         {}},
        {OVImportApp::trevannamultitrack, {}, {}, QStringLiteral("Cannot Open Trevanna MultiTrack")},
        {OVImportApp::polivant, {}, {}, QStringLiteral("Cannot Open Polivant")},
    };
    for (const auto& c : cases) {
        // A fresh opener for each case, installed into the services before the sheet is presented,
        // so the row sees only this case's openable schemes.
        platform::ui::FakeUrlOpener opener;
        opener.setOpenableSchemes(c.installed);
        fixture.installServices(&opener, &fixture.pasteboard);
        auto* screen = present(true, {c.app});
        // Row 2 is the first app row, after the two fixed rows.
        screen->tblView->selectRow(0, 2);
        if (c.opened.isEmpty()) {
            EXPECT_TRUE(opener.opened().isEmpty());
            ASSERT_NE(MenuFixture::lastAlert(), nullptr);
            EXPECT_EQ(MenuFixture::lastAlert()->title(), c.alertTitle);
        } else {
            // Exactly one link was opened, so trying stopped at the first link that opened.
            EXPECT_EQ(opener.opened(), QStringList{c.opened});
            EXPECT_EQ(MenuFixture::lastAlert(), nullptr);
        }
        MenuFixture::closeAlerts();
        fixture.host->dismiss(false);
        MenuFixture::drain();
    }
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(ImportScreenTest, OtherAppsExplainOpenWithAndCancelReportsNothing)
{
    auto* screen = present();
    // With no apps, row 2 is the other-apps row, which only explains how to share into the app.
    screen->tblView->selectRow(0, 2);
    ASSERT_NE(MenuFixture::lastAlert(), nullptr);
    EXPECT_EQ(MenuFixture::lastAlert()->title(), QStringLiteral("Import from other apps"));
    EXPECT_TRUE(MenuFixture::lastAlert()->message().endsWith(
        QStringLiteral("Tap \"Open With\" there and select this app.")));
    MenuFixture::closeAlerts();

    // The cancel button, Escape and a tap beside the rows each report no file and no name.
    QTest::mouseClick(screen->cancelButton, Qt::LeftButton);
    QTest::keyClick(screen, Qt::Key_Escape);
    // The point (30, 60) lies on the sheet but off its rows.
    QTest::mouseClick(screen, Qt::LeftButton, {}, QPoint(30, 60));
    ASSERT_EQ(reports.size(), 3);
    for (const auto& r : reports) {
        EXPECT_FALSE(r.url.has_value());
        EXPECT_FALSE(r.name.has_value());
    }
}

// Escape while an import runs stops it for real: the cancel is the only report, no alert follows, and no file
// is left in the import folder — whether the worker is still converting or has just finished and its answer
// waits on the main queue.
TEST_F(ImportScreenTest, EscapeDuringAnImportCancelsItForReal)
{
    // 20 s of tone keeps the conversion busy long enough for Escape to arrive while it runs.
    const QString wav = writeWav(QStringLiteral("Long Talk.wav"), 20.0);
    const QString m4a = imported(QStringLiteral("Long Talk.m4a"));
    for (bool workerDone : {false, true}) {
        SCOPED_TRACE(workerDone ? "after the worker finished" : "while converting");
        reports.clear();
        auto* screen = present();
        screen->documentPickerDidPick({QUrl::fromLocalFile(wav)});
        ASSERT_TRUE(screen->isImporting());
        // The main thread runs no events here: the conversion's answer cannot arrive before the Escape.
        if (workerDone) {
            // Polls without running events until the worker has written the M4A, so the worker's
            // answer is still queued when Escape arrives.
            ASSERT_TRUE(testing_support::waitWithoutEvents([&] { return QFile::exists(m4a); }, 30000));
        }
        QTest::keyClick(screen, Qt::Key_Escape);
        EXPECT_FALSE(screen->isImporting());
        // The cancel is reported at once, during the key press.
        ASSERT_EQ(reports.size(), 1);
        EXPECT_FALSE(reports[0].url.has_value());
        EXPECT_FALSE(reports[0].name.has_value());
        // Runs the queued answer, if any. It must be ignored after the cancel.
        testing_support::drainEvents();
        EXPECT_EQ(reports.size(), 1) << "nothing is delivered after the cancel";
        EXPECT_EQ(MenuFixture::lastAlert(), nullptr);
        EXPECT_EQ(viewWithTag(overlayHost(*screen), kDimViewTag), nullptr) << "the overlay is gone";
        // The worker takes back what it wrote on its own time.
        EXPECT_TRUE(waitUntil(
            [] {
                return QDir(OVImportAudioViewController::importFolder())
                    .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty();
            },
            10000));
        fixture.host->dismiss(false);
    }

    // A copy (no conversion) is delivered on a later turn: Escape before it takes the copy back too, once the
    // file worker has made it and then removed it.
    reports.clear();
    auto* screen = present(false);
    screen->documentPickerDidPick({QUrl::fromLocalFile(wav)});
    // Escape comes before the later turn that would deliver the copy.
    QTest::keyClick(screen, Qt::Key_Escape);
    testing_support::drainEvents();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_FALSE(reports[0].url.has_value());
    // The first wait lets the copy finish. Draining then runs the copy's answer, which hands the
    // removal back to the worker, and the second wait covers that removal.
    EXPECT_TRUE(waitUntil([] { return platform::DiskWork::pending() == 0; }, 10000)); // the copy
    testing_support::drainEvents(); // its answer, which hands the removal to the worker
    EXPECT_TRUE(waitUntil([] { return platform::DiskWork::pending() == 0; }, 10000)); // the removal
    EXPECT_FALSE(QFile::exists(imported(QStringLiteral("Long Talk.wav"))));
    EXPECT_EQ(reports.size(), 1) << "nothing is delivered after the cancel";
    EXPECT_TRUE(QFile::exists(wav)) << "the user's own file stays";
}

TEST_F(ImportScreenTest, RowsAreReachableByKeyboardAndNamed)
{
    auto* screen = present(true, {OVImportApp::polivant});
    platform::ui::FakeUrlOpener opener;
    opener.setOpenableSchemes({QStringLiteral("polivant")});
    fixture.installServices(&opener, &fixture.pasteboard);
    // Row 2 is the app row for the single app given.
    auto* row = qobject_cast<OVImportCell*>(screen->tblView->cellAt(0, 2));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->accessibleName(), QStringLiteral("Import from Polivant"));
    // StrongFocus lets the row take focus by Tab and by click.
    EXPECT_EQ(row->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(screen->cancelButton->accessibleName(), QStringLiteral("Cancel"));
    row->setFocus();
    // Return on the focused row acts like selecting it and opens the app's link.
    QTest::keyClick(row, Qt::Key_Return);
    EXPECT_EQ(opener.opened(), QStringList{QStringLiteral("polivant://import")});
}

TEST_F(ImportScreenTest, TheFileDialogsOfferAudioFilesAndHandBackTheChoice)
{
    const QString wav = writeWav(QStringLiteral("picked.wav"), 0.2);
    auto* screen = present(false);
    // Row 0 opens a file dialog. openPicker returns the dialog the last selection opened.
    screen->tblView->selectRow(0, 0);
    QFileDialog* picker = screen->openPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->nameFilters().value(0).contains(QStringLiteral("*.wav")));
    picker->selectUrl(QUrl::fromLocalFile(wav));
    // Emitting urlsSelected stands in for the user accepting the dialog.
    emit picker->urlsSelected({QUrl::fromLocalFile(wav)});
    ASSERT_TRUE(waitForReportOrAlert());
    EXPECT_EQ(reports.value(0).url, QUrl::fromLocalFile(imported(QStringLiteral("picked.wav"))));

    // The music folder, with the title read from the file's tags.
    reports.clear();
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::MusicLocation));
    // Row 1 opens a dialog on the music folder, so the folder is created first.
    screen->tblView->selectRow(0, 1);
    picker = screen->openPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->directory().absolutePath(),
              QDir(QStandardPaths::writableLocation(QStandardPaths::MusicLocation)).absolutePath());
    // Picks the WAV copied earlier, which has no tags.
    emit picker->urlsSelected({QUrl::fromLocalFile(imported(QStringLiteral("picked.wav")))});
    ASSERT_TRUE(waitForReportOrAlert());
    EXPECT_EQ(reports.value(0).name, QStringLiteral("AppleMusicExport")); // a WAV without a title tag

    // A song with a title tag (a RIFF INFO name) is named by it.
    QByteArray tagged = readAll(wav);
    const QByteArray title("Dawn/Chorus\0", 12);
    QByteArray info = QByteArray("INFOINAM") + QByteArray(4, '\0') + title;
    // Each size is little-endian. INAM's size sits 8 bytes into the INFO part, just after
    // "INFOINAM".
    qToLittleEndian<quint32>(static_cast<quint32>(title.size()), info.data() + 8);
    QByteArray list = QByteArray("LIST") + QByteArray(4, '\0') + info;
    qToLittleEndian<quint32>(static_cast<quint32>(info.size()), list.data() + 4);
    tagged += list;
    // The RIFF size at offset 4 counts the whole file less its first 8 bytes, so it must be
    // rewritten after the append.
    qToLittleEndian<quint32>(static_cast<quint32>(tagged.size() - 8), tagged.data() + 4);
    const QString song = writeBytes(QStringLiteral("song.wav"), tagged);
    reports.clear();
    screen->tblView->selectRow(0, 1);
    {
        // The tags are read by the file worker: the pick makes no call for the song on the main thread.
        testing_support::HeldDiskClick held(
            [&] { emit screen->openPicker()->urlsSelected({QUrl::fromLocalFile(song)}); }, song);
        EXPECT_EQ(held.calls, std::vector<std::string>{});
        EXPECT_TRUE(reports.isEmpty());
    }
    ASSERT_TRUE(waitForReportOrAlert());
    EXPECT_EQ(reports.value(0).name, QStringLiteral("Dawn/Chorus"));
    // The title keeps its slash as the reported name but becomes "Dawn_Chorus" in the file name.
    EXPECT_EQ(reports.value(0).url, QUrl::fromLocalFile(imported(QStringLiteral("Dawn_Chorus.m4a"))));
}

// The import sheet and each alert it shows (the other apps' explanation, a failed import), opened by a key
// and by a click where a person can, as a person meets them: keys typed while each comes in reach nothing,
// once up it has the keyboard, Tab stays inside it, Escape closes it, and the keyboard is then on something
// seen.
TEST_F(ImportScreenTest, TheSheetAndItsAlertsHoldTheKeyboardFromTheirEntranceOn)
{
    const QString corrupt = writeBytes(QStringLiteral("broken.wav"), QByteArray(4000, '\x5a'));
    // A button on the host opens the sheet. The sheet's completion dismisses it with animation.
    auto* opener = new platform::ui::Button(QStringLiteral("Import"), fixture.host.get());
    opener->setGeometry(20, 20, 120, 40);
    opener->show();
    QObject::connect(opener, &QPushButton::clicked, [&] {
        presentImportAudio(
            *fixture.host, true, {},
            [&](const std::optional<QUrl>&, const std::optional<QString>&) { fixture.host->dismiss(true); });
    });
    // Makes the host the active window so synthetic keys reach its widgets.
    QApplication::setActiveWindow(fixture.host.get());
    // Moves the fake clock forward, then runs the events that became due.
    const auto wait = [&](double seconds) {
        fixture.clock.advance(seconds);
        QCoreApplication::processEvents();
    };
    // By key: the button is pressed with Space and a row with Return. By click: the control's
    // centre is clicked in window coordinates.
    const auto activate = [&](QWidget* control, bool byKey) {
        if (byKey) {
            control->setFocus();
            QTest::keyClick(control, control == opener ? Qt::Key_Space : Qt::Key_Return);
        } else {
            testing_support::clickAt(*fixture.host, testing_support::windowCentre(*control));
        }
    };
    // A sheet that is closing counts as gone, so the walk does not treat a fading sheet as still
    // up.
    const auto sheet = [&]() -> OVImportAudioViewController* {
        auto* shown = qobject_cast<OVImportAudioViewController*>(fixture.host->presentedScreen());
        return shown && !shown->isClosing() ? shown : nullptr;
    };
    const auto openSheet = [&] {
        activate(opener, true);
        wait(0.35);
    };
    const auto alert = []() -> QWidget* { return MenuFixture::lastAlert(); };
    // Each case gives how to open the overlay, once per entry in byKey, and how to find it once it
    // is up. The failed import's alert is reached only by a click, so its open step ignores the
    // flag.
    const struct
    {
        const char* what;
        std::vector<bool> byKey;
        std::function<void(bool)> open;
        std::function<QWidget*()> overlay;
    } cases[] = {
        {"the import sheet",
         {true, false},
         [&](bool byKey) { activate(opener, byKey); },
         [&]() -> QWidget* { return sheet(); }},
        {"the other apps' explanation",
         {true, false},
         [&](bool byKey) {
             openSheet();
             activate(sheet()->tblView->cellAt(0, 2), byKey);
         },
         alert},
        {"a failed import's alert",
         {false},
         [&](bool) {
             openSheet();
             sheet()->importAudio(QUrl::fromLocalFile(corrupt), QStringLiteral("b"), true);
             // The ASSERT only leaves this step. The walk still runs, and its problems or the
             // missing alert fail the case.
             ASSERT_TRUE(waitUntil([] { return MenuFixture::lastAlert() != nullptr; }, 30000));
         },
         alert},
    };
    for (const auto& c : cases) {
        for (const bool byKey : c.byKey) {
            SCOPED_TRACE(std::string(c.what) + (byKey ? ", opened by a key" : ", opened by a click"));
            // The walk opens the overlay with wait as its clock and overlay as its target.
            // overlayWalkProblems returns one line per rule broken, and an empty list means none.
            testing_support::OverlayWalk walk{[&] { c.open(byKey); }, wait, c.overlay, true, {}};
            const QStringList problems = testing_support::overlayWalkProblems(walk);
            EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
            MenuFixture::closeAlerts();
            fixture.host->dismiss(false);
            MenuFixture::drain();
            // Each round must leave nothing presented, or the next round's opening would meet an
            // old sheet.
            ASSERT_EQ(fixture.host->presentedScreen(), nullptr);
        }
    }
}

TEST_F(ImportScreenTest, Screenshots)
{
    auto* screen =
        present(true, {OVImportApp::trevanna, OVImportApp::trevannamultitrack, OVImportApp::polivant});
    fixture.clock.advance(1.0); // the cross-dissolve
    MenuFixture::drain();
    EXPECT_FALSE(MenuFixture::screenshot(fixture.host.get(), QStringLiteral("import_screen")).isEmpty());
    QApplication::setActiveWindow(fixture.host.get());
    EXPECT_TRUE(testing_support::everyStopSeen(screen));

    // Shows the Importing overlay at 42 % progress on the sheet, as during a long conversion.
    ov_showLoadingOverlay(*screen, QStringLiteral("Importing"), true);
    ov_updateLoadingOverlayProgress(*screen, 0.42);
    fixture.clock.advance(1.0);
    MenuFixture::drain();
    EXPECT_FALSE(
        MenuFixture::screenshot(fixture.host.get(), QStringLiteral("import_screen_progress")).isEmpty());
    // At every size, the progress box stands clear of the rows and of Cancel, and inside the window clear of
    // its edges.
    const auto inWindow = [&](const QWidget* w) {
        return QRect(w->mapTo(fixture.host.get(), QPoint(0, 0)), w->size());
    };
    // The window is resized to four sizes, from a small one at 331 × 586 up to 1280 × 1024.
    for (const QSize size : {QSize(390, 844), QSize(331, 586), QSize(800, 600), QSize(1280, 1024)}) {
        fixture.host->resize(size);
        MenuFixture::drain();
        const QRect box = inWindow(viewWithTag(overlayHost(*screen), kBoxTag));
        const QRect rows = inWindow(screen->tblView->parentWidget());
        EXPECT_FALSE(box.intersects(rows)) << size.width() << "x" << size.height();
        EXPECT_FALSE(box.intersects(inWindow(screen->cancelButton))) << size.width() << "x" << size.height();
        // The box must keep at least 4 pixels from each window edge.
        EXPECT_TRUE(fixture.host->rect().adjusted(4, 4, -4, -4).contains(box))
            << size.width() << "x" << size.height();
        if (size == QSize(331, 586)) {
            EXPECT_FALSE(
                MenuFixture::screenshot(fixture.host.get(), QStringLiteral("import_screen_progress_small"))
                    .isEmpty());
        }
    }
    // Removes the overlay without animation before the fixture is torn down.
    ov_hideLoadingOverlay(*screen, false);
}

} // namespace
