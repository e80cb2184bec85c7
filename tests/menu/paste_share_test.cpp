// The audio and video sharing-app hand-offs: export through the pasteboard, import requests, incoming
// requests written to the app's own folders, and the router that picks the handler.
#include "menu/audio_share.h"
#include "menu/base_services.h"
#include "menu/handoff_format.h"
#include "menu/incoming_url_router.h"
#include "menu/paste_import.h"
#include "menu/video_share.h"
#include "platform/core/app_paths.h"
#include "platform/core/info_list.h"
#include "platform/ui/alert_controller.h"
#include "tests/support/disk_watch/held_disk_work.h"
#include "tests/support/event_wait/event_wait.h"
#include "tests/support/file_bytes.h"
#include "tests/support/menu/menu_fixture.h"
#include "tests/support/planted_files.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace OVBasePackage;
using platform::AppPaths;
using testing_support::MenuFixture;

using testing_support::readBytes;

// Each test gets a new MenuFixture, which supplies the fake pasteboard, URL opener, console and
// home folder that the share classes and the router use.
class PasteShareTest : public ::testing::Test
{
protected:
    // Each piece becomes its own pasteboard item carrying one type, so a three-piece paste is
    // three items of the same type. setItems replaces whatever was on the pasteboard before.
    void paste(const QString& type, const QList<QByteArray>& pieces)
    {
        QList<platform::ui::PasteboardItem> items;
        for (const QByteArray& piece : pieces)
            items.append(platform::ui::PasteboardItem{{type, piece}});
        fixture.pasteboard.setItems(items);
    }
    // Uses EXPECT_TRUE rather than ASSERT_TRUE, because gtest's ASSERT macros only compile in
    // functions returning void.
    QString writeFile(const QString& name, const QByteArray& content)
    {
        const QString path = fixture.home.file(name);
        EXPECT_TRUE(testing_support::writeBytes(path, content));
        return path;
    }
    // The app's information list without URL schemes of its own.
    void withoutCallbackSchemes()
    {
        // Writes an Info.json whose only URL scheme is "aurivander", with no ".audioshare" or
        // ".videoshare" scheme. reloadMain makes InfoList read it, so findCallbackScheme then
        // finds nothing.
        QDir().mkpath(AppPaths::config());
        QFile file(QDir(AppPaths::config()).filePath(QStringLiteral("Info.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"CFBundleURLTypes": [{"CFBundleURLSchemes": ["aurivander"]}]})");
        file.close();
        platform::InfoList::reloadMain();
    }

    MenuFixture fixture;
};

TEST_F(PasteShareTest, VideoRequestFromASiblingIsWrittenAsMovAndAStrangerIsRefused)
{
    // Three items of the movie type that must join to "moov-part2-end".
    paste(QStringLiteral("public.movie"), {QByteArray("moov-"), QByteArray("part2-"), QByteArray("end")});
    QList<QUrl> blocks;
    // Collects every URL handed to the completion block, so the test can count calls and check
    // paths.
    const auto block = [&blocks](const QUrl& url) { blocks.append(url); };
    auto& share = VideoShare::sharedInstance();

    // "denoira" is a sibling scheme. The requested name "Clip" has no extension, so "mov" is added
    // and logged.
    EXPECT_TRUE(share.checkPendingImport(QStringLiteral("denoira://addFromPaste?Clip"), block));
    // Video imports land in the caches folder under VideoShareSDK.
    const QString expected = QDir(AppPaths::caches()).filePath(QStringLiteral("VideoShareSDK/Clip.mov"));
    ASSERT_EQ(blocks, QList<QUrl>{QUrl::fromLocalFile(expected)});
    EXPECT_EQ(readBytes(expected), QByteArray("moov-part2-end"));
    EXPECT_TRUE(fixture.console.logged().contains(QStringLiteral("Import extension found: mov")));

    // An unknown scheme is refused and the block is not called, so the count stays at 1.
    EXPECT_FALSE(share.checkPendingImport(QStringLiteral("stranger://addFromPaste?Other"), block));
    // The app's own video callback scheme is taken. A name that already has an extension,
    // "Own.mp4", is kept as is.
    EXPECT_TRUE(
        share.checkPendingImport(QStringLiteral("aurivander.videoshare://addFromPaste?Own.mp4"), block));
    EXPECT_EQ(blocks.size(), 2);
    EXPECT_TRUE(blocks.last().toLocalFile().endsWith(QStringLiteral("/VideoShareSDK/Own.mp4")));

    // Audio on the pasteboard is no video: nothing is written and the block is not called.
    paste(QStringLiteral("public.audio"), {QByteArray("sound")});
    // Only audio is on the pasteboard, so the video share refuses even a sibling scheme.
    EXPECT_FALSE(share.checkPendingImport(QStringLiteral("denoira://addFromPaste?Second"), block));
    EXPECT_EQ(blocks.size(), 2);
    EXPECT_FALSE(
        QFile::exists(QDir(AppPaths::caches()).filePath(QStringLiteral("VideoShareSDK/Second.mov"))));
}

TEST_F(PasteShareTest, AudioRequestsAreWrittenToThePrivateTemporaryFolderWithTheExtensionTheirBytesShow)
{
    const struct
    {
        const char* url;
        QByteArray content;
        // Rows with a null file must be refused and must not call the block.
        const char* file; // nullptr: refused
    } cases[] = {
        {"polivant://addFromPaste?Take1.m4a", QByteArray("any bytes"), "Take1.m4a"},
        {"polivant://addFromPaste?Song", QByteArray("MThd\0\0\0\x06", 8), "Song.mid"},
        {"tamberlypro://addFromPaste?Wave", QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16), "Wave.wav"},
        {"oskira://addFromPaste?Unknown", QByteArray("not a sound format"), "Unknown"},
        {"aurivander.audioshare://addFromPaste?My%20Talk.m4a", QByteArray("talk"), "My Talk.m4a"},
        {"elsewhere://addFromPaste?Take1.m4a", QByteArray("x"), nullptr},
        {"polivant://addFromPaste?..%2F..%2Fescape", QByteArray("x"), nullptr},
    };
    for (const auto& c : cases) {
        // Each content is split after 3 bytes into two items, so format detection must see the
        // joined bytes. For example "MThd…" arrives as "MTh" and "d\0\0\0\x06".
        paste(QStringLiteral("public.audio"), {c.content.left(3), c.content.mid(3)});
        QStringList paths;
        const bool taken = AudioShare::sharedInstance().checkPendingImport(
            QString::fromUtf8(c.url), [&paths](const QString& path) { paths.append(path); });
        EXPECT_EQ(taken, c.file != nullptr) << c.url;
        if (!c.file) {
            EXPECT_TRUE(paths.isEmpty()) << c.url;
            continue;
        }
        // Audio imports go to an AudioShare folder inside the private temporary folder.
        const QString expected =
            QDir(AppPaths::temporary().value_or(QString()) + QStringLiteral("/AudioShare"))
                .filePath(QString::fromUtf8(c.file));
        EXPECT_EQ(paths, QStringList{expected}) << c.url;
        EXPECT_EQ(readBytes(expected), c.content) << c.url;
    }
    // The log gives the URL and then, in parentheses, its host.
    EXPECT_TRUE(fixture.console.logged().contains(
        QStringLiteral("Pending import URL: polivant://addFromPaste?Song (addFromPaste)")));

    // An import never meets the app's own files in the private folder, and never replaces a file: one of a
    // name taken gets the next.
    const QString temporary = AppPaths::temporary().value_or(QString());
    // The app's own file sits in the temporary folder itself, beside the AudioShare folder and not
    // inside it.
    const QString own = temporary + QStringLiteral("/transcription.txt");
    {
        QFile file(own);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the transcript");
    }
    // "transcription.txt" must not reach the app's own file. "Take1.m4a" is still taken by the
    // first case above, so this import must get "Take1_1.m4a".
    for (const char* name : {"transcription.txt", "Take1.m4a"}) {
        paste(QStringLiteral("public.audio"), {QByteArray("imported")});
        QStringList paths;
        ASSERT_TRUE(AudioShare::sharedInstance().checkPendingImport(
            QStringLiteral("polivant://addFromPaste?") + QLatin1String(name),
            [&paths](const QString& path) { paths.append(path); }));
        ASSERT_EQ(paths.size(), 1);
        EXPECT_EQ(QFileInfo(paths[0]).path(), temporary + QStringLiteral("/AudioShare"));
        EXPECT_EQ(readBytes(paths[0]), QByteArray("imported"));
    }
    EXPECT_EQ(readBytes(own), QByteArray("the transcript"));
    // The earlier import of this name keeps its bytes.
    EXPECT_EQ(readBytes(temporary + QStringLiteral("/AudioShare/Take1.m4a")), QByteArray("any bytes"));
    EXPECT_EQ(readBytes(temporary + QStringLiteral("/AudioShare/Take1_1.m4a")), QByteArray("imported"));
    // The temporary folder grants no read permission to group or others.
    EXPECT_EQ(QFile(AppPaths::temporary().value_or(QString())).permissions() &
                  (QFile::ReadOther | QFile::ReadGroup),
              0);
}

TEST_F(PasteShareTest, ExportPutsThePiecesOnThePasteboardAndOpensTheSharingApp)
{
    // 10485760 bytes, or 10 MiB, of 'a'.
    const QString path = writeFile(QStringLiteral("My Talk.m4a"), QByteArray(10485760, 'a'));
    // Only "audiosharecmd" is openable, so the export is handed to that scheme.
    fixture.opener.setOpenableSchemes({QStringLiteral("audiosharecmd")});
    EXPECT_TRUE(AudioShare::sharedInstance().addSoundFromURL(QUrl::fromLocalFile(path),
                                                             QStringLiteral("My Talk.m4a")));
    const auto items = fixture.pasteboard.items();
    // The pins below show a 10 MiB file gives two items of 5242880 bytes each, plus a third item
    // that is empty.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].value(QStringLiteral("public.audio")).size(), 5242880);
    EXPECT_EQ(items[2].value(QStringLiteral("public.audio")).size(), 0);
    // The name is percent-encoded in the URL, so the space becomes %20.
    EXPECT_EQ(fixture.opener.opened(),
              QStringList{QStringLiteral("audiosharecmd://addFromPaste?My%20Talk.m4a")});

    // Without the sharing app the media stays on the pasteboard and the user is told where to get it.
    platform::ui::FakeUrlOpener none;
    // Only https can be opened, so the sharing app counts as missing. installServices swaps the
    // fixture's opener for this one.
    none.setOpenableSchemes({QStringLiteral("https")});
    fixture.installServices(&none, &fixture.pasteboard);
    // Returns false, yet the movie is still left on the pasteboard under the movie type.
    EXPECT_FALSE(VideoShare::sharedInstance().addSoundFromPath(path, QStringLiteral("clip")));
    EXPECT_EQ(fixture.pasteboard.items().first().keys(), QStringList{QStringLiteral("public.movie")});
    auto* alert = MenuFixture::lastAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), QStringLiteral("VideoShare"));
    EXPECT_TRUE(alert->message().startsWith(QStringLiteral("Video was copied to pasteboard")));
    // Answering "OK" opens the sharing app's download page through the same opener.
    EXPECT_EQ(alert->actionTitles(), (QStringList{QStringLiteral("Cancel"), QStringLiteral("OK")}));
    alert->answer(QStringLiteral("OK"));
    EXPECT_EQ(none.opened(), QStringList{VideoShare::sharedInstance().app().downloadPage});
}

TEST_F(PasteShareTest, ExportFailuresAreAlertsAndLeaveThePasteboardAlone)
{
    // This text item must survive every failing case: the final count of 1 shows no case touched
    // the pasteboard.
    fixture.pasteboard.setItems({platform::ui::PasteboardItem{{QStringLiteral("text"), QByteArray("keep")}}});
    const struct
    {
        QString path;
        const char* message;
    } cases[] = {
        {fixture.home.file(QStringLiteral("missing.m4a")), "The file does not exist!"},
        {fixture.home.path(), "The file does not exist!"},
        {writeFile(QStringLiteral("empty.m4a"), QByteArray()),
         "Something went wrong. Could not export audio!"},
        {testing_support::plantFifo(fixture.home.file(QStringLiteral("fifo.m4a"))),
         "The file does not exist!"},
        {testing_support::plantSparseFile(fixture.home.file(QStringLiteral("huge.m4a")),
                                          HandOffFormat::kMaxFileBytes + 1),
         "The file is too large to hand over: at most 512 MB fit on the clipboard."},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(AudioShare::sharedInstance().addSoundFromPath(c.path, QStringLiteral("x")));
        auto* alert = MenuFixture::lastAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), QStringLiteral("Sorry"));
        EXPECT_EQ(alert->message(), QString::fromUtf8(c.message));
        // Closing alerts lets the next iteration's lastAlert be that case's own alert.
        MenuFixture::closeAlerts();
    }
    EXPECT_EQ(fixture.pasteboard.items().size(), 1);
    // No case opens the sharing app.
    EXPECT_TRUE(fixture.opener.opened().isEmpty());
}

TEST_F(PasteShareTest, ImportRequestAsksTheSharingAppOrFallsBackToThePasteboard)
{
    auto& share = AudioShare::sharedInstance();
    // Both callback schemes come from the app's information list.
    EXPECT_EQ(share.findCallbackScheme(), QStringLiteral("aurivander.audioshare"));
    EXPECT_EQ(VideoShare::sharedInstance().findCallbackScheme(), QStringLiteral("aurivander.videoshare"));

    // Installed: it is asked to send audio back to the callback scheme.
    fixture.opener.setOpenableSchemes({QStringLiteral("audioshare.import")});
    // With the import scheme openable, the sharing app is asked to send audio back to the callback
    // scheme, which rides in the host part of the URL.
    EXPECT_TRUE(share.initiateSoundImport());
    EXPECT_EQ(fixture.opener.opened(),
              QStringList{QStringLiteral("audioshare.import://aurivander.audioshare")});

    // Missing, nothing pasted: told so, and false.
    platform::ui::FakeUrlOpener none;
    // Only the app's own scheme is openable, so the sharing app counts as missing.
    none.setOpenableSchemes({QStringLiteral("aurivander.audioshare")}); // the app itself
    fixture.installServices(&none, &fixture.pasteboard);
    // Nothing is pasted, so this fails with an alert and opens nothing.
    EXPECT_FALSE(share.initiateSoundImport());
    auto* alert = MenuFixture::lastAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), QStringLiteral("AudioShare"));
    EXPECT_TRUE(alert->message().startsWith(QStringLiteral("No audio in pasteboard.\n\nInstall AudioShare")));
    EXPECT_TRUE(none.opened().isEmpty());
    MenuFixture::closeAlerts();

    // Missing, audio pasted by hand: the app opens its own callback to take it.
    paste(QStringLiteral("public.audio"), {QByteArray("sound")});
    // With audio pasted, the app opens its own callback scheme with the host PastedAudio. In
    // paste_import_test, requestedName refuses that host as an addFromPaste request.
    EXPECT_TRUE(share.initiateSoundImport());
    EXPECT_TRUE(
        MenuFixture::lastAlert()->message().startsWith(QStringLiteral("Audio was pasted from pasteboard.")));
    EXPECT_EQ(none.opened(), QStringList{QStringLiteral("aurivander.audioshare://PastedAudio")});
    MenuFixture::closeAlerts();

    // An app that exposes no callback scheme.
    withoutCallbackSchemes();
    // After withoutCallbackSchemes no callback scheme is found, and the alert shows the expected
    // form with "appname" standing for the app's name.
    EXPECT_FALSE(VideoShare::sharedInstance().initiateSoundImport());
    EXPECT_EQ(MenuFixture::lastAlert()->title(), QStringLiteral("Missing callback URL"));
    EXPECT_TRUE(MenuFixture::lastAlert()->message().contains(QStringLiteral("appname.videoshare://")));
}

TEST_F(PasteShareTest, TheRouterPicksTheHandlerByCallbackSchemeOrPastedMedium)
{
    IncomingUrlRouter router;
    QStringList imported;
    QList<IncomingUrlRouter::Outcome> later;
    // imported receives each written path. finished receives the outcome of every route that first
    // returned Pending.
    router.imported = [&imported](const QString& path) { imported.append(path); };
    router.finished = [&later](IncomingUrlRouter::Outcome outcome) { later.append(outcome); };
    // The outcome of a route: at once when nothing is to be written, else once the file worker has written.
    auto outcomeOf = [&](const QString& url) {
        // Cleared so this URL's wait cannot be met by an earlier outcome.
        later.clear();
        const auto now = router.route(url);
        if (now != IncomingUrlRouter::Outcome::Pending)
            return now;
        EXPECT_TRUE(testing_support::waitUntil([&] { return !later.isEmpty(); })) << url.toStdString();
        // If the wait timed out, this returns Pending, so the comparison fails on the row instead
        // of reading past the list.
        return later.value(0, IncomingUrlRouter::Outcome::Pending);
    };
    const QString videoFolder = QDir(AppPaths::caches()).filePath(QStringLiteral("VideoShareSDK"));
    const QString audioFolder = AppPaths::temporary().value_or(QString()) + QStringLiteral("/AudioShare");
    const struct
    {
        // Each space-separated type is put on a single item with the same "bytes".
        const char* type; // the pasted item's types, apart by spaces
        const char* url;
        QString file; // empty: refused
    } cases[] = {
        {"public.movie", "aurivander.videoshare://addFromPaste?A", videoFolder + QStringLiteral("/A.mov")},
        {"public.audio", "aurivander.audioshare://addFromPaste?B.wav",
         audioFolder + QStringLiteral("/B.wav")},
        {"public.movie", "denoira://addFromPaste?C", videoFolder + QStringLiteral("/C.mov")},
        {"public.audio", "polivant://addFromPaste?D.m4a", audioFolder + QStringLiteral("/D.m4a")},
        // Audio and a movie both pasted: an unknown scheme's paste is the audio.
        {"public.movie public.audio", "polivant://addFromPaste?F.m4a",
         audioFolder + QStringLiteral("/F.m4a")},
        {"public.audio", "aurivander.videoshare://addFromPaste?E", QString()},
        {"public.audio", "aurivander://", QString()},
        {"public.audio", "polivant://addFromPaste?..", QString()},
    };
    for (const auto& c : cases) {
        platform::ui::PasteboardItem item;
        for (const QString& type : QString::fromLatin1(c.type).split(QLatin1Char(' ')))
            item.insert(type, QByteArray("bytes"));
        fixture.pasteboard.setItems({item});
        const auto outcome = outcomeOf(QString::fromLatin1(c.url));
        EXPECT_EQ(outcome, c.file.isEmpty() ? IncomingUrlRouter::Outcome::Refused
                                            : IncomingUrlRouter::Outcome::Imported)
            << c.url;
        if (!c.file.isEmpty()) {
            EXPECT_EQ(imported.last(), c.file) << c.url;
            EXPECT_EQ(readBytes(c.file), QByteArray("bytes"));
        }
    }
    // Five rows are accepted.
    EXPECT_EQ(imported.size(), 5);

    // A paste that came back without a byte (its owner gave up) is not taken, says why and leaves no file.
    fixture.console.clear();
    // Two items that are both empty: the read gave nothing, which is refused rather than written
    // as an empty file.
    paste(QStringLiteral("public.audio"), {QByteArray(), QByteArray()});
    EXPECT_EQ(outcomeOf(QStringLiteral("polivant://addFromPaste?Empty.m4a")),
              IncomingUrlRouter::Outcome::Refused);
    // The reason in parentheses is writePieces' error text.
    EXPECT_TRUE(fixture.console.printed().contains(QStringLiteral(
        "Incoming URL not taken: polivant://addFromPaste?Empty.m4a (the pasted data came back empty)")))
        << fixture.console.printed().join(QLatin1Char('\n')).toStdString();
    // No file name in the audio folder contains "Empty", partial files included.
    EXPECT_FALSE(QDir(audioFolder)
                     .entryList(QDir::Files | QDir::Hidden)
                     .join(QLatin1Char(' '))
                     .contains(QStringLiteral("Empty")));
    EXPECT_EQ(imported.size(), 5);
}

} // namespace

namespace {

// The clipboard edge of a desktop where the program that holds the clipboard does not answer: it records
// every read and answers only when the test says so.
class SilentOwnerPasteboard final : public platform::ui::Pasteboard
{
public:
    // The write side does nothing and string() is always empty. Only the typed reads matter here.
    void setString(const QString&) override {}
    QString string() const override { return {}; }
    void setItems(const QList<platform::ui::PasteboardItem>&) override {}
    // Counts calls to the whole-pasteboard read. items() is const, so the counter is mutable.
    QList<platform::ui::PasteboardItem> items() const override
    {
        ++wholeReads;
        return {};
    }
    // Records the types asked for and the byte bound, then queues the callback without calling it,
    // as an owner that keeps silent would.
    void read(const QList<platform::ui::PasteboardRule>& rules, qint64 maxBytes, QObject* context,
              ReadDone done) override
    {
        asked.append(rules);
        bounds.append(maxBytes);
        // The QPointer becomes null once the context object is destroyed, so answer() can tell a
        // dead receiver.
        waiting.append({QPointer<QObject>(context), std::move(done)});
    }
    // The owner answers the oldest read.
    void answer(const platform::ui::PasteboardRead& read)
    {
        // Reads are answered first in, first out.
        auto [context, done] = waiting.takeFirst();
        // A destroyed context drops the answer, as Qt does for a connection whose context is gone.
        if (context)
            done(read);
    }

    mutable int wholeReads = 0;
    QList<QList<platform::ui::PasteboardRule>> asked;
    QList<qint64> bounds;
    // Reads not yet answered, oldest first.
    QList<std::pair<QPointer<QObject>, ReadDone>> waiting;
};

} // namespace

// Links that ask for no paste never touch the clipboard; those that do read one type, bounded, one at a
// time, and route() returns at once while the owner keeps silent: the main thread goes on with its events
// (a timer keeps firing) and each import ends when its read does, in order.
TEST_F(PasteShareTest, TheRouterReadsOnlyWhatALinkAsksForAndNeverWaitsForTheClipboard)
{
    SilentOwnerPasteboard silent;
    // Every read in this test goes to the silent pasteboard until the fixture's own is reinstalled
    // at the end.
    fixture.installServices(&fixture.opener, &silent);
    IncomingUrlRouter router;
    QStringList imported;
    QList<IncomingUrlRouter::Outcome> later;
    router.imported = [&imported](const QString& path) { imported.append(path); };
    router.finished = [&later](IncomingUrlRouter::Outcome outcome) { later.append(outcome); };

    // None of these asks for a paste with an acceptable scheme, host and name, so each is refused
    // at once and the clipboard is never read.
    for (const char* url :
         {"https://example.com/x", "aurivander://", "polivant://other?A", "stranger://addFromPaste?A",
          "polivant://addFromPaste?..", "polivant://addFromPaste?a%2Fb"})
        EXPECT_EQ(router.route(QString::fromLatin1(url)), IncomingUrlRouter::Outcome::Refused) << url;
    EXPECT_TRUE(silent.asked.isEmpty());

    // A zero-interval timer fires on each turn of the event loop, so ticks counts how often the
    // main thread got back to its events.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(0);
    // All three routes return Pending at once, even though no read has been answered.
    EXPECT_EQ(router.route(QStringLiteral("polivant://addFromPaste?One.m4a")),
              IncomingUrlRouter::Outcome::Pending);
    EXPECT_EQ(router.route(QStringLiteral("aurivander.videoshare://addFromPaste?Two")),
              IncomingUrlRouter::Outcome::Pending);
    EXPECT_EQ(router.route(QStringLiteral("aurivander.audioshare://addFromPaste?Three.wav")),
              IncomingUrlRouter::Outcome::Pending);
    // The second and third reads are queued inside the router and not yet asked.
    EXPECT_EQ(silent.asked.size(), 1) << "one read at a time";
    // Twenty ticks while the read is still unanswered show route() did not block the event loop.
    EXPECT_TRUE(testing_support::waitUntil([&] { return ticks >= 20; })) << "the main thread waited";
    EXPECT_EQ(silent.asked.size(), 1);
    // Every read went through read() with typed rules, and none through items().
    EXPECT_EQ(silent.wholeReads, 0) << "every format read";

    // A maker's scheme: audio first, else video; one type each; the import's bound.
    ASSERT_EQ(silent.asked[0].size(), 2);
    // For a maker's scheme the rules list audio first, then movie.
    EXPECT_EQ(silent.asked[0][0].read, QStringLiteral("public.audio"));
    EXPECT_EQ(silent.asked[0][1].read, QStringLiteral("public.movie"));
    // The read is bounded by the same limit as PasteImport.
    EXPECT_EQ(silent.bounds[0], PasteImport::kMaxBytes);
    {
        // What was read is written by the file worker: while its disk stands still, the main thread makes no
        // file-system call and goes on answering, and the next read waits for the write.
        testing_support::HeldDiskClick held([&] {
            // Status 0 with two pieces that join to "audio". It is answered while the disk worker
            // is held.
            silent.answer({0, {QByteArray("au"), QByteArray("dio")}, {}});
        });
        // No file-system call was made on the main thread while the disk stood still.
        EXPECT_EQ(held.calls, std::vector<std::string>{});
        // The main thread kept answering events during the hold, with no gap as long as
        // kAnsweringGapMs.
        EXPECT_LT(held.longestGapMs, testing_support::kAnsweringGapMs);
        EXPECT_TRUE(imported.isEmpty());
        // The answered import still counts as pending until its file is written, so all three
        // remain.
        EXPECT_EQ(router.pending(), 3);
        // The next read waits for the write to finish.
        EXPECT_EQ(silent.asked.size(), 1);
    }
    ASSERT_TRUE(testing_support::waitUntil([&] { return !later.isEmpty(); }));
    ASSERT_EQ(imported.size(), 1);
    EXPECT_TRUE(imported[0].endsWith(QStringLiteral("/One.m4a")));
    // The two pieces "au" and "dio" joined in order.
    EXPECT_EQ(readBytes(imported[0]), QByteArray("audio"));

    // The video callback reads the movie type only; the owner gave up: said, nothing written.
    ASSERT_EQ(silent.asked.size(), 2);
    // The video callback scheme asks for the movie type only.
    ASSERT_EQ(silent.asked[1].size(), 1);
    EXPECT_EQ(silent.asked[1][0].read, QStringLiteral("public.movie"));
    fixture.console.clear();
    // Status -1 with a reason. The router prints it after "the clipboard could not be read:".
    silent.answer(
        {-1, {}, QStringLiteral("the program that holds the clipboard did not hand it over within 10 s")});
    EXPECT_TRUE(fixture.console.printed().contains(
        QStringLiteral("Incoming URL not taken: aurivander.videoshare://addFromPaste?Two (the clipboard "
                       "could not be read: the "
                       "program that holds the clipboard did not hand it over within 10 s)")))
        << fixture.console.printed().join(QLatin1Char('\n')).toStdString();

    // The third read is asked only once the second has ended. The audio callback scheme reads the
    // audio type.
    ASSERT_EQ(silent.asked.size(), 3);
    EXPECT_EQ(silent.asked[2][0].read, QStringLiteral("public.audio"));
    silent.answer({0, {QByteArray("wav")}, {}});
    ASSERT_TRUE(testing_support::waitUntil([&] { return later.size() == 3; }));
    // Outcomes arrive in the order the URLs were routed: the refusal in the middle neither stops
    // nor reorders the rest.
    EXPECT_EQ(later, (QList<IncomingUrlRouter::Outcome>{IncomingUrlRouter::Outcome::Imported,
                                                        IncomingUrlRouter::Outcome::Refused,
                                                        IncomingUrlRouter::Outcome::Imported}));
    // Nothing is left pending once every read has been answered.
    EXPECT_EQ(router.pending(), 0);

    // A router that is gone before the owner answers: the late answer does nothing.
    {
        // This router is destroyed at the end of the block while its read is still queued.
        IncomingUrlRouter gone;
        EXPECT_EQ(gone.route(QStringLiteral("oskira://addFromPaste?Four.m4a")),
                  IncomingUrlRouter::Outcome::Pending);
    }
    // Answers the read queued by the destroyed router.
    silent.answer({0, {QByteArray("x")}, {}});
    // Waits until all disk work is done and the remaining events are handled, so any late write
    // would already show.
    EXPECT_TRUE(testing_support::waitUntil([] { return platform::DiskWork::pending() == 0; }));
    testing_support::drainEvents();
    // Still 2: the late answer wrote nothing through the first router's callback.
    EXPECT_EQ(imported.size(), 2);
    // Reinstalls the fixture's own pasteboard, so the fixture no longer points at silent, which is
    // destroyed at the end of this test body before the fixture.
    fixture.installServices(&fixture.opener, &fixture.pasteboard);
}
