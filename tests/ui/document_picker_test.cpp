#include "platform/ui/document_picker.h"
#include "tests/support/disk_watch/held_disk_work.h"
#include "tests/support/event_wait/event_wait.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::ui::DocumentExportPicker;

namespace {

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(DocumentExportPicker, CopiesWholeReplacesWhatTheUserAgreedToAndReportsFailures)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("transcription.txt"));
    write(source, "new text");
    const QString kept = dir.filePath(QStringLiteral("Notes.txt"));
    write(kept, "an older, longer text");

    struct Case
    {
        QString target;
        QList<QUrl> reported;
        QByteArray content;
    };
    const QList<Case> cases = {
        {dir.filePath(QStringLiteral("Copy.txt")),
         {QUrl::fromLocalFile(dir.filePath(QStringLiteral("Copy.txt")))},
         "new text"},
        {kept, {QUrl::fromLocalFile(kept)}, "new text"},     // the dialog asked before replacing
        {source, {QUrl::fromLocalFile(source)}, "new text"}, // onto itself: left as it is
        {dir.filePath(QStringLiteral("missing/Copy.txt")), {}, "<missing>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        auto* picker = new DocumentExportPicker(QUrl::fromLocalFile(source));
        EXPECT_EQ(picker->selectedFiles().value(0).section(QLatin1Char('/'), -1),
                  QStringLiteral("transcription.txt"));
        QList<QList<QUrl>> picked;
        int cancelled = 0;
        picker->didPick = [&](const QList<QUrl>& urls) { picked.append(urls); };
        picker->wasCancelled = [&] { ++cancelled; };
        picker->presentOver(nullptr);
        picker->exportTo(c.target);
        picker->cancel(); // too late: one outcome per picker
        ASSERT_TRUE(testing_support::waitUntil([&] { return !picked.isEmpty(); })); // the worker copies
        testing_support::drainEvents();
        ASSERT_EQ(picked.size(), 1);
        EXPECT_EQ(picked.first(), c.reported);
        EXPECT_EQ(cancelled, 0);
        EXPECT_EQ(read(c.target), c.content);
    }

    auto* picker = new DocumentExportPicker(QUrl::fromLocalFile(source));
    int picks = 0;
    int cancelled = 0;
    picker->didPick = [&](const QList<QUrl>&) { ++picks; };
    picker->wasCancelled = [&] { ++cancelled; };
    picker->presentOver(nullptr);
    picker->cancel();
    EXPECT_EQ(picks, 0);
    EXPECT_EQ(cancelled, 1);
}

// The copy is the file worker's: while its disk stands still, choosing the place makes no file-system call on
// the main thread for the file or its copy and the window answers; the copy is reported once the disk has
// answered.
TEST(DocumentExportPicker, TheCopyWaitsForTheDiskWithoutHoldingTheWindow)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("transcription.txt"));
    write(source, QByteArray(1 << 20, 'w'));
    const QString target = dir.filePath(QStringLiteral("Copy.txt"));
    auto* picker = new DocumentExportPicker(QUrl::fromLocalFile(source));
    QList<QList<QUrl>> picked;
    picker->didPick = [&](const QList<QUrl>& urls) { picked.append(urls); };
    picker->presentOver(nullptr);
    {
        // Only the copy's own calls: the desktop's dialog keeps its own settings and folder view.
        testing_support::HeldDiskClick held([&] { picker->exportTo(target); }, dir.path());
        EXPECT_EQ(held.calls, std::vector<std::string>{});
        EXPECT_LT(held.longestGapMs, testing_support::kAnsweringGapMs);
        EXPECT_TRUE(picked.isEmpty());
        EXPECT_EQ(read(target), "<missing>");
    }
    ASSERT_TRUE(testing_support::waitUntil([&] { return !picked.isEmpty(); }));
    EXPECT_EQ(picked.first(), QList<QUrl>{QUrl::fromLocalFile(target)});
    EXPECT_EQ(read(target), QByteArray(1 << 20, 'w'));
}

// A file dialog writes its own settings (the last folder, the view) when it goes away, on the main thread:
// kept in the runtime folder, closing one never touches the configuration folder on the home disk.
TEST(DocumentExportPicker, ClosingAFileDialogWritesNothingOnTheHomeDisk)
{
    platform::ui::keepDialogSettingsInMemory(); // as at start-up
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    auto* dialog = new DocumentExportPicker(QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/x.txt")));
    dialog->presentOver(nullptr);
    testing_support::spin(100);
    std::vector<std::string> calls;
    {
        testing_support::MainThreadDiskWatch watch;
        dialog->cancel();
        testing_support::spin(300); // it deletes itself once closed
        for (const std::string& call : watch.calls())
            if (call.find(config.toStdString()) != std::string::npos)
                calls.push_back(call);
    }
    EXPECT_EQ(calls, std::vector<std::string>{});
}
