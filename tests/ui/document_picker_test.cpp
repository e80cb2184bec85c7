#include "platform/ui/document_picker.h"

#include <QFile>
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
