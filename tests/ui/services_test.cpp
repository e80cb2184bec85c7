/*
 * Checks the platform services against temporary folders and fakes. A folder photo library copies
 * videos and reports each save through a callback that comes after the call returns. A folder
 * music library lists audio files by title. The desktop mail composer builds a mailto address, and
 * the fakes record what a screen asked of them. Results that arrive later are awaited with
 * waitUntil polling a counter.
 */
#include "platform/services/fake_services.h"
#include "platform/services/services.h"
#include "platform/ui/url_opener.h"
#include "tests/support/temp_home.h"

#include "tests/support/event_wait/event_wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform::services;

namespace {
// Creates the parent folders first, since opening a QFile does not create them. A failed open is a
// fatal assertion, which returns only from this helper; the calling test keeps running.
void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

TEST(Services, PhotoLibraryCopiesWithoutOverwritingAndCompletesLater)
{
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("clip.mp4"));
    write(video, "movie");
    FolderPhotoLibrary library(dir.filePath(QStringLiteral("Videos")));
    int done = 0;
    // Three saves are queued before any completes: the same clip twice, then a path that does not
    // exist. Each callback counts, failures included, so the wait below ends at 3.
    library.saveVideo(video, [&](bool ok, const QString& error) {
        EXPECT_TRUE(ok) << error.toStdString();
        ++done;
    });
    library.saveVideo(video, [&](bool ok, const QString&) {
        EXPECT_TRUE(ok);
        ++done;
    });
    library.saveVideo(dir.filePath(QStringLiteral("missing.mp4")), [&](bool ok, const QString& error) {
        EXPECT_FALSE(ok);
        EXPECT_FALSE(error.isEmpty());
        ++done;
    });
    EXPECT_EQ(done, 0);                                                 // never before the call returns
    ASSERT_TRUE(testing_support::waitUntil([&] { return done == 3; })); // copied by the file worker, in order
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("Videos/clip.mp4"))));
    // The second save of clip.mp4 finds the name taken and lands beside it as "clip 2.mp4" instead
    // of replacing the first copy.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("Videos/clip 2.mp4"))));
}

TEST(Services, MusicLibraryListsAudioFilesTwoLevelsDeepByName)
{
    QTemporaryDir dir;
    // Titles drop the extension and sort as plain strings, so b10 comes before b9. notes.txt is no
    // audio file, and Album/Disc/deep.mp3 lies one folder too deep to be listed.
    write(dir.filePath(QStringLiteral("b10.mp3")), "x");
    write(dir.filePath(QStringLiteral("b9.m4a")), "x");
    write(dir.filePath(QStringLiteral("Album/a.flac")), "x");
    write(dir.filePath(QStringLiteral("Album/Disc/deep.mp3")), "x");
    write(dir.filePath(QStringLiteral("notes.txt")), "x");
    FolderMusicLibrary library(dir.path());
    QStringList titles;
    for (const auto& item : library.items())
        titles << item.title;
    EXPECT_EQ(titles, (QStringList{"a", "b10", "b9"}));
}

TEST(Services, MailtoCarriesEncodedSubjectAndBody)
{
    Mail::Message m{{QStringLiteral("help@example.org")},
                    QStringLiteral("Hi & bye"),
                    QStringLiteral("Line 1\nLine 2"),
                    {}};
    // In the query a space becomes %20, & becomes %26 and the newline %0A, while the address stays
    // as written.
    EXPECT_EQ(DesktopMail::mailtoUrl(m),
              QStringLiteral("mailto:help@example.org?subject=Hi%20%26%20bye&body=Line%201%0ALine%202"));
}

TEST(Services, FakesRecordWhatScreensAsk)
{
    FakeRecordPermission permission;
    // The fake answers its request at once with this field, so granted is already false when
    // request returns and the state reads Denied.
    permission.answer = false;
    bool granted = true;
    permission.request([&](bool g) { granted = g; });
    EXPECT_FALSE(granted);
    EXPECT_EQ(permission.state(), RecordPermission::State::Denied);
    FakeStoreReview review;
    review.requestReview();
    EXPECT_EQ(review.requests, 1);
    FakeMail mail;
    // The fourth member of the message is its attachment list, which the fake keeps as given.
    mail.compose(
        {{QStringLiteral("a@b.c")}, QStringLiteral("s"), QStringLiteral("b"), {QStringLiteral("/tmp/x.m4a")}},
        {});
    ASSERT_EQ(mail.composed.size(), 1);
    EXPECT_EQ(mail.composed.first().attachments.first(), QStringLiteral("/tmp/x.m4a"));
}
