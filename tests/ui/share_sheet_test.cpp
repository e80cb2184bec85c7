/*
 * Exercises ShareSheet with a fake pasteboard and a fake URL opener. A sheet offers activities for
 * its items, choose runs one of them, and the completion callback then reports the activity and
 * whether it was done, once per sheet. Copy works at once, Save to Files copies on the file worker
 * and refuses to overwrite, and Open depends on which schemes the opener accepts. Each failure
 * leaves an alert open, which the test reads and then answers. Further tests check that a huge
 * text is previewed short but copied whole, that SVG icons render sharp and tinted, and the
 * sheet's width and file-name layout.
 */
#include "platform/ui/alert_controller.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/icons.h"
#include "platform/ui/pasteboard.h"
#include "platform/ui/share_sheet.h"
#include "platform/ui/url_opener.h"
#include "platform/ui/view.h"
#include "tests/support/disk_watch/held_disk_work.h"
#include "tests/support/event_wait/event_wait.h"
#include "tests/support/file_bytes.h"
#include "tests/support/screenshot/screenshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace platform::ui;

namespace {
// Collects what the completion callbacks report. calls keeps counting across every sheet in a
// test, so each step waits for the next count.
struct Outcome
{
    QString activity;
    bool completed = false;
    int calls = 0;
};

// Builds a sheet sharing one local file and presents it with no parent. The callback holds outcome
// by reference, so outcome must outlive every sheet made here.
ShareSheet* sheetFor(const QString& file, FakePasteboard& pasteboard, FakeUrlOpener& opener, Outcome& outcome)
{
    auto* sheet = new ShareSheet({ShareSheet::Item{QUrl::fromLocalFile(file), {}}}, pasteboard, opener);
    sheet->setCompletion([&outcome](const QString& activity, bool completed) {
        outcome.activity = activity;
        outcome.completed = completed;
        ++outcome.calls;
    });
    sheet->presentOver(nullptr);
    return sheet;
}
// Titles of the alerts still open, which is how the tests see that an activity failed and said so.
QStringList openAlertTitles()
{
    QStringList titles;
    for (const AlertController* alert : AlertController::openAlerts())
        titles.append(alert->title());
    return titles;
}

// Answers each open alert with its first action; value(0) gives an empty title when an alert has
// none.
void closeAlerts()
{
    for (AlertController* alert : AlertController::openAlerts())
        alert->answer(alert->actionTitles().value(0));
}
} // namespace

TEST(ShareSheet, ActivitiesReportWhatWasDoneAndSavingNeverOverwrites)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Walk.m4a"));
    ASSERT_TRUE(testing_support::writeBytes(file, "audio"));
    FakePasteboard pasteboard;
    FakeUrlOpener opener;
    // Only file URLs can be opened at first, so the Open activity succeeds until this list is
    // emptied further down.
    opener.setOpenableSchemes({QStringLiteral("file")});
    Outcome outcome;

    QPointer<ShareSheet> copy = sheetFor(file, pasteboard, opener, outcome);
    EXPECT_EQ(copy->activityTitles(), (QStringList{"Copy", "Save to Files", "Open", "Cancel"}));
    EXPECT_TRUE(copy->choose(QStringLiteral("Copy")));
    EXPECT_EQ(outcome.activity, QString::fromLatin1(ShareSheet::kCopy));
    EXPECT_TRUE(outcome.completed);
    // Copy places the file's encoded URL under text/uri-list.
    EXPECT_EQ(pasteboard.items().first().value(QStringLiteral("text/uri-list")),
              QUrl::fromLocalFile(file).toEncoded());

    const QString target = dir.filePath(QStringLiteral("Files"));
    QDir().mkpath(target);
    {
        // The copy is the file worker's: while its disk stands still, the main thread makes no file-system
        // call for the file or its copy, answers, and the outcome waits for the disk.
        testing_support::HeldDiskClick held(
            [&] {
                // The save starts while the held disk blocks the worker. The checks after the
                // block show that the main thread made no file-system call, kept answering, and
                // reported nothing yet: outcome.calls is still 1 from Copy.
                sheetFor(file, pasteboard, opener, outcome)->choose(QStringLiteral("Save to Files"), target);
            },
            dir.path());
        EXPECT_EQ(held.calls, std::vector<std::string>{});
        EXPECT_LT(held.longestGapMs, testing_support::kAnsweringGapMs);
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_FALSE(QFile::exists(target + QStringLiteral("/Walk.m4a")));
    }
    // Leaving the block releases the disk, and the save's own report arrives as the second call.
    ASSERT_TRUE(testing_support::waitUntil([&] { return outcome.calls == 2; }));
    EXPECT_TRUE(outcome.completed);
    EXPECT_TRUE(QFile::exists(target + QStringLiteral("/Walk.m4a")));
    // Saving again to the same folder finds Walk.m4a there. Unlike the photo library, the sheet
    // makes no renamed copy and reports failure.
    sheetFor(file, pasteboard, opener, outcome)->choose(QStringLiteral("Save to Files"), target);
    ASSERT_TRUE(testing_support::waitUntil([&] { return outcome.calls == 3; }));
    EXPECT_FALSE(outcome.completed);                                        // the copy already there is kept
    EXPECT_EQ(openAlertTitles(), QStringList{QStringLiteral("Not Saved")}); // and the refusal is said
    closeAlerts();
    // Items that came to no file for the save (the activity's own items) saved nothing: no success.
    ShareSheet* fileless = sheetFor(file, pasteboard, opener, outcome);
    // The activity's items are replaced by one with no URL and only text, so Save to Files has no
    // file to copy.
    fileless->setItemsForActivity([](const QString&) { return QList<ShareSheet::Item>{{QUrl(), "words"}}; });
    fileless->choose(QStringLiteral("Save to Files"), target);
    ASSERT_TRUE(testing_support::waitUntil([&] { return outcome.calls == 4; }));
    EXPECT_FALSE(outcome.completed);
    EXPECT_EQ(openAlertTitles(), QStringList{QStringLiteral("Not Saved")});
    closeAlerts();

    // Open is done once a program took the file; a file no program opens is said, and is no success.
    sheetFor(file, pasteboard, opener, outcome)->choose(QStringLiteral("Open"));
    // With file URLs openable, the opener records one opened URL and no alert appears.
    EXPECT_EQ(opener.opened().size(), 1);
    EXPECT_EQ(outcome.activity, QString::fromLatin1(ShareSheet::kOpen));
    EXPECT_TRUE(outcome.completed);
    EXPECT_TRUE(openAlertTitles().isEmpty());
    // Emptying the openable schemes makes the same Open fail: it is reported as not completed and
    // leaves a Not Opened alert.
    opener.setOpenableSchemes({});
    sheetFor(file, pasteboard, opener, outcome)->choose(QStringLiteral("Open"));
    EXPECT_EQ(outcome.activity, QString::fromLatin1(ShareSheet::kOpen));
    EXPECT_FALSE(outcome.completed);
    EXPECT_EQ(openAlertTitles(), QStringList{QStringLiteral("Not Opened")});
    closeAlerts();

    ShareSheet* cancelled = sheetFor(file, pasteboard, opener, outcome);
    EXPECT_TRUE(cancelled->choose(QStringLiteral("Cancel")));
    EXPECT_TRUE(outcome.activity.isEmpty());
    EXPECT_FALSE(outcome.completed);
    EXPECT_FALSE(cancelled->choose(QStringLiteral("Copy"))); // one outcome per sheet
    // Seven reports in all: Copy, the first save, the refused save, the fileless save, two Opens
    // and the Cancel. The refused second choose added none.
    EXPECT_EQ(outcome.calls, 7);
    EXPECT_TRUE(openAlertTitles().isEmpty()); // a cancel is no failure
}

// A text of megabytes (a long transcription) is previewed by its start; Copy takes the whole of it.
TEST(ShareSheet, ALongTextIsPreviewedByItsStartAndCopiedWhole)
{
    // 800,000 copies of a five-character word make a text of 4,000,000 characters.
    const QString text = QStringLiteral("word ").repeated(800000);
    FakePasteboard pasteboard;
    FakeUrlOpener opener;
    auto* sheet = new ShareSheet({ShareSheet::Item{QUrl(), text}}, pasteboard, opener);
    sheet->presentOver(nullptr);
    const QList<QLabel*> labels = sheet->findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    for (const QLabel* label : labels)
        EXPECT_LE(label->text().size(), 601);
    EXPECT_TRUE(sheet->choose(QStringLiteral("Copy")));
    EXPECT_EQ(pasteboard.string().size(), text.size());
}

TEST(Icons, SvgRendersSharpAndTinted)
{
    const QString path = QDir::temp().filePath(QStringLiteral("aur_icon_test.svg"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A 20 by 10 black rectangle fills the whole icon, so every pixel takes the tint.
        f.write("<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'><rect width='20' height='10' "
                "fill='#000'/></svg>");
    }
    const QImage image = Icons::image(path, {}, Qt::red);
    ASSERT_FALSE(image.isNull());
    // The image keeps the SVG's logical size while carrying a pixel ratio of at least 2. At ratio
    // 2 it holds 40 by 20 pixels, and pixel (5, 5) lies inside the rectangle, so it must read pure
    // red.
    EXPECT_EQ(logicalSize(image), QSizeF(20, 10));
    EXPECT_GE(image.devicePixelRatio(), 2.0);
    EXPECT_EQ(QColor(image.pixel(5, 5)), QColor(Qt::red));
    // A resource path with nothing behind it yields a null image.
    EXPECT_TRUE(Icons::image(QStringLiteral(":/nothing/here.svg")).isNull());
    QFile::remove(path);
}

// A text and a file, as Tell a Friend shares them: the sheet is as wide as an alert, and the file's name
// reads whole on one line.
TEST(ShareSheet, ShowsWhatIsSharedWholeAtAnAlertsWidth)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Aurivander.png"));
    ASSERT_TRUE(testing_support::writeBytes(file, "png"));
    FakePasteboard pasteboard;
    FakeUrlOpener opener;
    auto* sheet = new ShareSheet(
        {ShareSheet::Item{{},
                          QStringLiteral("Aurivander amplifies what you hear and records even the faintest "
                                         "sound. Try it!")},
         ShareSheet::Item{QUrl::fromLocalFile(file), {}}},
        pasteboard, opener);
    sheet->presentOver(nullptr);
    // Processing events lets the sheet settle its layout before its width is read.
    QCoreApplication::processEvents();
    EXPECT_GE(sheet->width(), ShareSheet::kMinWidth);
    EXPECT_LE(sheet->width(), ShareSheet::kMaxWidth);
    bool fileShown = false;
    for (const auto* label : sheet->findChildren<ElidedLabel*>())
        if (label->text() == QStringLiteral("Aurivander.png")) {
            fileShown = true;
            // One shown line equal to the whole name means the label neither wrapped nor elided
            // it.
            EXPECT_EQ(label->shownLines(), QStringList{QStringLiteral("Aurivander.png")});
        }
    EXPECT_TRUE(fileShown);
    EXPECT_TRUE(testing_support::saveScreenshot(*sheet, QStringLiteral("share_sheet.png")));
    // Cancelling ends the sheet after the screenshot is taken.
    sheet->choose(QStringLiteral("Cancel"));
}
