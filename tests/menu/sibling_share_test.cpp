/*
 * Exercises the share classes that hand an audio or video file to a sibling app. The file is read
 * and split into pieces of HandOffFormat::kChunkBytes, which go to the pasteboard one item per
 * piece. The app is then opened through a scheme URL carrying the percent-encoded name. The
 * fixture's pasteboard, opener, console and alerts let each test see those steps and their order.
 * Covered are which scheme wins, how pieces rejoin, refused files and the desktop clipboard. Also
 * covered are reads on another thread with the pasteboard and opening queued to the main thread,
 * reads on the file worker, and the layout of the alert that offers the app.
 */
#include "controls/maker_links.h"
#include "menu/base_services.h"
#include "menu/handoff_format.h"
#include "menu/sibling_share.h"
#include "platform/core/disk_work.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/elided_label.h"
#include "tests/support/disk_watch/held_disk_work.h"
#include "tests/support/menu/menu_fixture.h"
#include "tests/support/planted_files.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace OVBasePackage;
using testing_support::MenuFixture;

using testing_support::plantFifo;
using testing_support::plantSparseFile;

class SiblingShareTest : public ::testing::Test
{
protected:
    // Byte i holds i % 251, so the content changes with position; for example byte 300 holds 49.
    QString writeFile(const QString& name, qint64 size)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray bytes(size, Qt::Uninitialized);
        for (qint64 i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i % 251);
        file.write(bytes);
        return path;
    }

    // Joins every item's bytes in pasteboard order and checks that each item holds only the given
    // type.
    QByteArray joinedPasteboard(const QString& type) const
    {
        QByteArray joined;
        for (const auto& item : fixture.pasteboard.items()) {
            EXPECT_EQ(item.keys(), QStringList{type});
            joined += item.value(type);
        }
        return joined;
    }

    QTemporaryDir dir;
    MenuFixture fixture;
};

// With both schemes installed only the pro one opens, and with the free one alone that one opens.
// With none, both are asked in pro-then-free order, nothing opens, and the call returns false and
// shows an alert.
TEST_F(SiblingShareTest, TheProAppIsTriedBeforeTheFreeOneAndExactlyOneOpens)
{
    const QString path = writeFile(QStringLiteral("My Talk.m4a"), 1000);
    const struct
    {
        QStringList installed;
        const char* opened;
        bool result;
    } cases[] = {
        {{QStringLiteral("polivantpro"), QStringLiteral("polivant")},
         "polivantpro://addFromPaste?My%20Talk.m4a",
         true},
        {{QStringLiteral("polivant")}, "polivant://addFromPaste?My%20Talk.m4a", true},
        {{}, nullptr, false},
    };
    for (const auto& c : cases) {
        platform::ui::FakeUrlOpener opener;
        opener.setOpenableSchemes(c.installed);
        // Each row gets a fresh opener, so opened and asked start empty. The pasteboard is shared
        // across rows, and its size staying 1000 shows that each write replaces the earlier items.
        fixture.installServices(&opener, &fixture.pasteboard);
        PolivantShare share; // a caller's own instance works like the shared one
        EXPECT_EQ(share.addSoundFromURL(QUrl::fromLocalFile(path), QStringLiteral("My Talk.m4a"),
                                        fixture.host.get()),
                  c.result);
        if (c.opened) {
            EXPECT_EQ(opener.opened(), QStringList{QString::fromLatin1(c.opened)});
            EXPECT_EQ(MenuFixture::lastAlert(), nullptr);
        } else {
            EXPECT_TRUE(opener.opened().isEmpty());
            EXPECT_EQ(opener.asked(), (QStringList{QStringLiteral("polivantpro://addFromPaste?My%20Talk.m4a"),
                                                   QStringLiteral("polivant://addFromPaste?My%20Talk.m4a")}));
            auto* alert = MenuFixture::lastAlert();
            ASSERT_NE(alert, nullptr);
            EXPECT_EQ(alert->title(), QStringLiteral("Get Polivant"));
            EXPECT_TRUE(alert->message().startsWith(
                QStringLiteral("Audio was copied and can now be pasted in other apps.\n\nGet Polivant ")));
            EXPECT_EQ(alert->actionTitles(),
                      (QStringList{QStringLiteral("Cancel"), QStringLiteral("Check it out!")}));
            EXPECT_EQ(alert->actionStyle(QStringLiteral("Cancel")),
                      platform::ui::AlertController::ActionStyle::Cancel);
            // "Check it out!" opens the store page in the browser.
            opener.setOpenableSchemes({QStringLiteral("https")});
            // Once https is openable, pressing "Check it out!" opens exactly one link, on the
            // store host.
            EXPECT_TRUE(alert->answer(QStringLiteral("Check it out!")));
            ASSERT_EQ(opener.opened().size(), 1);
            EXPECT_TRUE(
                opener.opened().first().startsWith(QStringLiteral("https://") + MakerLinks::storeHost()));
        }
        // Whatever the outcome, the recording stays on the pasteboard.
        EXPECT_EQ(joinedPasteboard(HandOffFormat::kAudioType).size(), 1000);
    }
}

TEST_F(SiblingShareTest, TheFileTravelsInPiecesThatJoinBackToIt)
{
    fixture.opener.setOpenableSchemes({QStringLiteral("tamberlypro")});
    // Two full pieces plus 17 bytes make three items, the last one 17 bytes long, all in a single
    // pasteboard write.
    const qint64 size = 2 * HandOffFormat::kChunkBytes + 17;
    const QString path = writeFile(QStringLiteral("take.m4a"), size);
    EXPECT_TRUE(TamberlyShare::sharedInstance().addSoundFromURL(
        QUrl::fromLocalFile(path), QStringLiteral("take.m4a"), fixture.host.get()));
    EXPECT_EQ(fixture.pasteboard.writes(), 1);
    ASSERT_EQ(fixture.pasteboard.items().size(), 3);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(joinedPasteboard(HandOffFormat::kAudioType) == file.readAll());
}

TEST_F(SiblingShareTest, AFileThatIsMissingOrUnreadableLeavesThePasteboardAlone)
{
    // The app counts as installed, so each refusal below comes from the file alone and no scheme
    // is ever asked.
    fixture.opener.setOpenableSchemes({QStringLiteral("oskira")});
    const struct
    {
        QString path;
        const char* message;
    } cases[] = {
        {dir.filePath(QStringLiteral("gone.m4a")), "The file you try to share does not exist."},
        {dir.path(), "Your recording was incorrectly exported. Pleas try again."}, // a folder cannot be read
        {plantFifo(dir.filePath(QStringLiteral("fifo.m4a"))),
         "Your recording was incorrectly exported. Pleas try again."},
        {plantSparseFile(dir.filePath(QStringLiteral("huge.m4a")), HandOffFormat::kMaxFileBytes + 1),
         "The file is too large to hand over: at most 512 MB fit on the clipboard."},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(OskiraShare::sharedInstance().addSoundFromURL(QUrl::fromLocalFile(c.path),
                                                                   QStringLiteral("x"), fixture.host.get()));
        auto* alert = MenuFixture::lastAlert();
        ASSERT_NE(alert, nullptr) << c.message;
        EXPECT_EQ(alert->title(), QStringLiteral("Something went wrong"));
        EXPECT_EQ(alert->message(), QString::fromLatin1(c.message));
        EXPECT_EQ(alert->actionTitles(), QStringList{QStringLiteral("Close")});
        // Closed after each row, so lastAlert shows this row's alert and not the previous one.
        MenuFixture::closeAlerts();
    }
    EXPECT_EQ(fixture.pasteboard.writes(), 0);
    EXPECT_TRUE(fixture.opener.asked().isEmpty());
}

TEST_F(SiblingShareTest, TheDesktopClipboardGivesThePiecesBackInOrder)
{
    // On the real desktop clipboard, a failed share must leave the existing text alone. A good
    // share must give its three pieces back in order.
    platform::ui::SystemPasteboard clipboard;
    fixture.installServices(&fixture.opener, &clipboard);
    clipboard.setString(QStringLiteral("kept"));
    EXPECT_FALSE(PolivantShare::sharedInstance().addSoundFromURL(
        QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.m4a"))), QStringLiteral("gone.m4a"),
        fixture.host.get()));
    EXPECT_EQ(clipboard.string(), QStringLiteral("kept"));
    MenuFixture::closeAlerts();

    const QString path = writeFile(QStringLiteral("take.m4a"), 2 * HandOffFormat::kChunkBytes + 3);
    PolivantShare::sharedInstance().addSoundFromURL(QUrl::fromLocalFile(path), QStringLiteral("take.m4a"),
                                                    fixture.host.get());
    const auto items = clipboard.items();
    ASSERT_EQ(items.size(), 3);
    QByteArray joined;
    for (const auto& item : items)
        joined += item.value(HandOffFormat::kAudioType);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(joined == file.readAll());
    MenuFixture::closeAlerts();
}

// Only one scheme is asked. The URL carries the given name "a b" encoded as a%20b, not the file's
// own name.
TEST_F(SiblingShareTest, AppsWithOneSchemeAreAskedOnce)
{
    const QString path = writeFile(QStringLiteral("a.m4a"), 10);
    EXPECT_FALSE(TRMTShare::sharedInstance().addSoundFromURL(QUrl::fromLocalFile(path), QStringLiteral("a b"),
                                                             fixture.host.get()));
    EXPECT_EQ(fixture.opener.asked(), QStringList{QStringLiteral("trmultitrack://addFromPaste?a%20b")});
    ASSERT_NE(MenuFixture::lastAlert(), nullptr);
    EXPECT_EQ(MenuFixture::lastAlert()->title(), QStringLiteral("Get Trevanna MultiTrack"));
}

TEST_F(SiblingShareTest, AVideoIsReadOnTheCallersThreadAndReachesThePasteboardAndTheAppLater)
{
    const QString path = writeFile(QStringLiteral("clip.mov"), HandOffFormat::kChunkBytes);
    fixture.opener.setOpenableSchemes({QStringLiteral("denoira")});
    // Called on a worker, as the result screens do; the presenter's guard is made on the main thread.
    const QPointer<platform::ui::Screen> presenter(fixture.host.get());
    bool read = false;
    // The file is read on this thread and the call returns true. The pasteboard write and the
    // opening are queued to the main thread, so neither shows until drain.
    std::thread worker([&] {
        read = DenoiraShare::sharedInstance().addVideoFromURL(QUrl::fromLocalFile(path),
                                                              QStringLiteral("clip.mov"), presenter);
    });
    worker.join();
    EXPECT_TRUE(read);
    EXPECT_EQ(fixture.pasteboard.writes(), 0); // the pasteboard belongs to the main thread
    EXPECT_TRUE(fixture.opener.asked().isEmpty());
    MenuFixture::drain();
    ASSERT_EQ(fixture.pasteboard.items().size(), 2); // an exact multiple ends with an empty piece
    EXPECT_TRUE(fixture.pasteboard.items().last().value(HandOffFormat::kMovieType).isEmpty());
    EXPECT_EQ(fixture.opener.opened(), QStringList{QStringLiteral("denoira://addFromPaste?clip.mov")});
    EXPECT_EQ(fixture.console.printed(), QStringList{QStringLiteral("Sending to Denoira Free")});

    // Missing app: still true; the alert follows on the main queue.
    fixture.opener.setOpenableSchemes({});
    // This still returns true with nothing installed, because the result reports only that the
    // file was read; the missing-file case below returns false.
    EXPECT_TRUE(LumbroseShare::sharedInstance().addVideoFromURL(
        QUrl::fromLocalFile(path), QStringLiteral("clip.mov"), fixture.host.get()));
    EXPECT_EQ(MenuFixture::lastAlert(), nullptr);
    MenuFixture::drain();
    ASSERT_NE(MenuFixture::lastAlert(), nullptr);
    EXPECT_EQ(MenuFixture::lastAlert()->title(), QStringLiteral("Get Lumbrose"));
    MenuFixture::closeAlerts();

    // Missing file: false, and its alert also comes through the main queue.
    EXPECT_FALSE(GlanzetShare::sharedInstance().addVideoFromURL(
        QUrl::fromLocalFile(dir.filePath(QStringLiteral("none.mov"))), QStringLiteral("none.mov"),
        fixture.host.get()));
    // Even the missing-file alert is queued, so none exists until drain.
    EXPECT_EQ(MenuFixture::lastAlert(), nullptr);
    MenuFixture::drain();
    ASSERT_NE(MenuFixture::lastAlert(), nullptr);
    EXPECT_EQ(MenuFixture::lastAlert()->message(),
              QStringLiteral("The file you try to share does not exist."));
}

// From a screen, a sound is read by the file worker: while its disk stands still the click makes no
// file-system call on the main thread for the file and leaves the pasteboard alone; once the disk answers,
// the pieces reach the pasteboard and the app opens.
TEST_F(SiblingShareTest, ASoundHandedOffFromAScreenIsReadByTheFileWorker)
{
    // One full piece plus 10 bytes gives two items once the worker's read lands.
    const QString path = writeFile(QStringLiteral("talk.m4a"), HandOffFormat::kChunkBytes + 10);
    fixture.opener.setOpenableSchemes({QStringLiteral("polivant")});
    {
        // The click runs while the disk under dir is held. calls lists file-system calls the main
        // thread made there, and longestGapMs is its longest stall.
        testing_support::HeldDiskClick held(
            [&] {
                PolivantShare::sharedInstance().handOffOnFileWorker(
                    QUrl::fromLocalFile(path), QStringLiteral("talk.m4a"), fixture.host.get());
            },
            dir.path());
        EXPECT_EQ(held.calls, std::vector<std::string>{});
        EXPECT_LT(held.longestGapMs, testing_support::kAnsweringGapMs);
        EXPECT_EQ(fixture.pasteboard.writes(), 0);
        EXPECT_TRUE(fixture.opener.opened().isEmpty());
    }
    // Waits for the file worker to finish its queued work, then drains the main queue, where the
    // pasteboard write and the opening run.
    ASSERT_TRUE(testing_support::waitUntil([] { return platform::DiskWork::pending() == 0; }));
    MenuFixture::drain();
    EXPECT_EQ(fixture.pasteboard.items().size(), 2);
    EXPECT_EQ(fixture.opener.opened(), QStringList{QStringLiteral("polivant://addFromPaste?talk.m4a")});
}

} // namespace

// The alert that offers a sibling app shows its whole message with its paragraphs apart, at the phone's width
// and at the narrowest the window allows: no line is drawn over another and nothing is cut.
TEST_F(SiblingShareTest, TheGetAlertShowsItsWholeMessageWithItsParagraphsApart)
{
    const QString path = writeFile(QStringLiteral("My Talk.m4a"), 1000);
    // Each width gets a fresh opener with nothing openable, so the share fails and the alert
    // offers the app.
    for (int width : {390, 331}) {
        SCOPED_TRACE(width);
        fixture.host->resize(width, 600);
        platform::ui::FakeUrlOpener opener; // nothing installed: the alert offers the app
        fixture.installServices(&opener, &fixture.pasteboard);
        PolivantShare share;
        EXPECT_FALSE(share.addSoundFromURL(QUrl::fromLocalFile(path), QStringLiteral("My Talk.m4a"),
                                           fixture.host.get()));
        auto* alert = MenuFixture::lastAlert();
        ASSERT_NE(alert, nullptr);
        // A second on the clock and one event pass let the alert finish appearing and lay out its
        // labels before they are measured.
        fixture.clock.advance(1.0);
        QCoreApplication::processEvents();
        // The message label is the one whose text equals the alert's message; if several match,
        // the last is kept.
        platform::ui::ElidedLabel* message = nullptr;
        for (auto* label : alert->findChildren<platform::ui::ElidedLabel*>())
            if (label->text() == alert->message())
                message = label;
        ASSERT_NE(message, nullptr);
        // shownLines gives the lines as drawn. None may hold a raw newline; an empty line marks
        // the paragraph break.
        const QStringList lines = message->shownLines();
        for (const QString& line : lines)
            EXPECT_FALSE(line.contains(QLatin1Char('\n'))) << line.toStdString();
        ASSERT_GE(lines.size(), 4);
        EXPECT_TRUE(lines.contains(QString())) << "an empty line between the paragraphs";
        // The line before the break must end in " apps.", the end of the first paragraph, so that
        // paragraph was not cut short.
        EXPECT_EQ(lines.at(lines.indexOf(QString()) - 1).right(6),
                  QStringLiteral("apps.").prepend(QLatin1Char(' ')));
        // Joining the non-empty lines with single spaces must equal the message with its
        // whitespace simplified, so every word is drawn.
        QString joined;
        for (const QString& line : lines)
            if (!line.isEmpty())
                joined += (joined.isEmpty() ? QString() : QStringLiteral(" ")) + line;
        EXPECT_EQ(joined, alert->message().simplified()) << "whole, no \"…\"";
        // The label is at least as tall as its text needs at its width, so no line is clipped.
        EXPECT_GE(message->height(), message->heightForWidth(message->width()));
        EXPECT_FALSE(
            MenuFixture::screenshot(alert, QStringLiteral("get_polivant_alert_%1").arg(width)).isEmpty());
        MenuFixture::closeAlerts();
    }
}
