/*
 * Exercises the import-cache and folder-clearing helpers inside a throwaway home folder, with
 * ConsoleCapture catching what they print. copyToImportCache leaves only its latest copy in
 * importCacheFolder and returns that path, or nullopt on failure. clearFolder, clearTempFolder and
 * clearCacheInputFolder empty a folder, report an item they cannot remove and go on with the rest.
 * The link and FIFO cases require that no clearing or copy goes through a symbolic link, and that
 * a FIFO is refused instead of read.
 */
#include "engine/file_utilities.h"
#include "platform/core/app_paths.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>

#include <functional>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

using OVBasePackage::OVFileUtilities;

// Makes any missing parent folders first so callers can name nested paths. A failed ASSERT here
// ends only this helper, not the test.
void writeFile(const QString& path, const QByteArray& bytes = "data")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList cacheContents()
{
    // Lists the cache without the . and .. entries, so an empty cache gives an empty list.
    return QDir(OVFileUtilities::importCacheFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
}

TEST(FileUtilitiesTest, TheCacheHoldsOnlyTheLastCopyAndThePickedFilesStay)
{
    testing_support::TempHome home;
    const QString first = home.file(QStringLiteral("picked/first.wav"));
    const QString second = home.file(QStringLiteral("picked/second.wav"));
    writeFile(first, "one");
    writeFile(second, "two");

    // The copy is named after the picked file and placed directly in the cache folder.
    const auto copy = OVFileUtilities::copyToImportCache(first);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(*copy, OVFileUtilities::importCacheFolder() + QStringLiteral("/first.wav"));
    EXPECT_EQ(cacheContents(), QStringList{QStringLiteral("first.wav")});

    // The second copy replaces the first, leaving only second.wav, while both picked originals
    // stay where they were.
    ASSERT_TRUE(OVFileUtilities::copyToImportCache(second).has_value());
    EXPECT_EQ(cacheContents(), QStringList{QStringLiteral("second.wav")});
    EXPECT_TRUE(QFile::exists(first));
    EXPECT_TRUE(QFile::exists(second));

    // Picking the cached copy itself keeps it.
    const auto again = OVFileUtilities::copyToImportCache(OVFileUtilities::importCacheFolder() + QStringLiteral("/second.wav"));
    // The cached file must not be cleared before being copied onto itself: its bytes are still
    // "two".
    ASSERT_TRUE(again.has_value());
    QFile kept(*again);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("two"));
}

TEST(FileUtilitiesTest, AnUnreadableSourceGivesNothingAndAnEmptyCache)
{
    testing_support::TempHome home;
    testing_support::ConsoleCapture console;
    writeFile(home.file(QStringLiteral("picked/old.wav")));
    ASSERT_TRUE(OVFileUtilities::copyToImportCache(home.file(QStringLiteral("picked/old.wav"))));
    // Cleared so that exactly one line, the failure's, is counted below.
    console.clear();
    EXPECT_EQ(OVFileUtilities::copyToImportCache(home.file(QStringLiteral("picked/missing.wav"))), std::nullopt);
    // The earlier copy is gone even though the new copy failed, so a failure leaves the cache
    // empty.
    EXPECT_TRUE(cacheContents().isEmpty());
    ASSERT_EQ(console.printed().size(), 1);
    EXPECT_TRUE(console.printed().first().startsWith(QStringLiteral("OVCopyToImportCache > Could not copy the file: file://")));
}

TEST(FileUtilitiesTest, ClearingAMissingFolderReportsItAndChangesNothing)
{
    testing_support::TempHome home;
    testing_support::ConsoleCapture console;
    OVFileUtilities::clearFolder(home.file(QStringLiteral("nowhere")));
    EXPECT_EQ(console.printed(),
              QStringList{QStringLiteral("OVClearFolder > Folder not found: file://") + home.file(QStringLiteral("nowhere"))});
    EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral("nowhere"))));
}

TEST(FileUtilitiesTest, AnItemThatCannotBeDeletedDoesNotStopTheOthers)
{
    testing_support::TempHome home;
    testing_support::ConsoleCapture console;
    const QString folder = home.file(QStringLiteral("folder"));
    writeFile(folder + QStringLiteral("/a.txt"));
    writeFile(folder + QStringLiteral("/locked/inner.txt"));
    writeFile(folder + QStringLiteral("/z.txt"));
    writeFile(folder + QStringLiteral("/sub/deep/file.txt"));
    // A folder whose contents cannot be removed: no write permission on it.
    QFile::setPermissions(folder + QStringLiteral("/locked"), QFile::ReadOwner | QFile::ExeOwner);
    // A user who bypasses permissions (root) can still write to it, and then everything is
    // deleted; this is checked first to choose which outcome to expect.
    const bool canBypassPermissions = QFileInfo(folder + QStringLiteral("/locked")).isWritable();
    OVFileUtilities::clearFolder(folder);
    QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // Write permission is restored so TempHome can remove the folder afterwards.
    QFile::setPermissions(folder + QStringLiteral("/locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (canBypassPermissions) {
        EXPECT_TRUE(left.isEmpty()); // root ignores the permission
    } else {
        // a.txt, z.txt and sub/ are gone although locked sits between them, so one failure does
        // not end the clearing.
        EXPECT_EQ(left, QStringList{QStringLiteral("locked")});
        EXPECT_EQ(console.printed().size(), 1);
    }
}

TEST(FileUtilitiesTest, ClearingTheTemporaryFolderTouchesOnlyThePrivateFolder)
{
    testing_support::TempHome home;
    // temporary() is optional; value_or keeps the path expression valid either way.
    writeFile(platform::AppPaths::temporary().value_or(QString()) + QStringLiteral("/render.wav"));
    writeFile(home.file(QStringLiteral("cache/Aurivander/other.txt")));
    OVFileUtilities::clearTempFolder();
    EXPECT_TRUE(QDir(platform::AppPaths::temporary().value_or(QString())).isEmpty());
    // A sibling inside the same cache/Aurivander folder survives, so only the temporary folder
    // itself is emptied.
    EXPECT_TRUE(QFile::exists(home.file(QStringLiteral("cache/Aurivander/other.txt"))));
}

// A link planted where the temporary folder or the import cache belongs, or inside a folder being cleared,
// is never followed: what it points at survives every clearing, and nothing is copied through it.
TEST(FileUtilitiesTest, NothingIsDeletedOrWrittenThroughALink)
{
    const struct
    {
        const char* name;
        const char* link; // relative to the home folder
        std::function<void()> act;
    } cases[] = {
        {"temporary folder", "cache/Aurivander/tmp", [] { OVFileUtilities::clearTempFolder(); }},
        {"import cache", "cache/Aurivander/ImportCache", [] { OVFileUtilities::clearCacheInputFolder(); }},
        {"copy into a linked import cache", "cache/Aurivander/ImportCache",
         [] { EXPECT_EQ(OVFileUtilities::copyToImportCache(QDir::homePath() + QStringLiteral("/in.wav")), std::nullopt); }},
        {"link inside the folder cleared", "folder/inner-link",
         [] { OVFileUtilities::clearFolder(QDir::homePath() + QStringLiteral("/folder")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempHome home;
        writeFile(home.file(QStringLiteral("in.wav")));
        writeFile(home.file(QStringLiteral("precious/keep.txt")));
        writeFile(home.file(QStringLiteral("precious/sub/deep.txt")));
        writeFile(home.file(QStringLiteral("folder/plain.txt")));
        const QString link = home.file(QString::fromUtf8(c.link));
        QDir().mkpath(QFileInfo(link).absolutePath());
        // Each case points its link at precious/, whose files must all survive and which must
        // receive no copy of in.wav.
        ASSERT_TRUE(QFile::link(home.file(QStringLiteral("precious")), link));
        c.act();
        EXPECT_TRUE(QFile::exists(home.file(QStringLiteral("precious/keep.txt"))));
        EXPECT_TRUE(QFile::exists(home.file(QStringLiteral("precious/sub/deep.txt"))));
        EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("precious/in.wav"))));
    }
}

// A FIFO picked for the import cache is refused at once instead of blocking the caller.
TEST(FileUtilitiesTest, AFifoIsNotCopiedIntoTheImportCache)
{
    testing_support::TempHome home;
    testing_support::ConsoleCapture console;
    const QString fifo = home.file(QStringLiteral("picked.wav"));
    // With no writer ever opening the FIFO, reading it would block forever, so the test would hang
    // if the copy tried.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(OVFileUtilities::copyToImportCache(fifo), std::nullopt);
    EXPECT_TRUE(cacheContents().isEmpty());
}

} // namespace
