#include "engine/file_utilities.h"
#include "platform/core/app_paths.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using OVBasePackage::OVFileUtilities;

void writeFile(const QString& path, const QByteArray& bytes = "data")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList cacheContents()
{
    return QDir(OVFileUtilities::importCacheFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
}

TEST(FileUtilitiesTest, TheCacheHoldsOnlyTheLastCopyAndThePickedFilesStay)
{
    testing_support::TempHome home;
    const QString first = home.file(QStringLiteral("picked/first.wav"));
    const QString second = home.file(QStringLiteral("picked/second.wav"));
    writeFile(first, "one");
    writeFile(second, "two");

    const auto copy = OVFileUtilities::copyToImportCache(first);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(*copy, OVFileUtilities::importCacheFolder() + QStringLiteral("/first.wav"));
    EXPECT_EQ(cacheContents(), QStringList{QStringLiteral("first.wav")});

    ASSERT_TRUE(OVFileUtilities::copyToImportCache(second).has_value());
    EXPECT_EQ(cacheContents(), QStringList{QStringLiteral("second.wav")});
    EXPECT_TRUE(QFile::exists(first));
    EXPECT_TRUE(QFile::exists(second));

    // Picking the cached copy itself keeps it.
    const auto again = OVFileUtilities::copyToImportCache(OVFileUtilities::importCacheFolder() + QStringLiteral("/second.wav"));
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
    console.clear();
    EXPECT_EQ(OVFileUtilities::copyToImportCache(home.file(QStringLiteral("picked/missing.wav"))), std::nullopt);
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
    const bool canBypassPermissions = QFileInfo(folder + QStringLiteral("/locked")).isWritable();
    OVFileUtilities::clearFolder(folder);
    QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QFile::setPermissions(folder + QStringLiteral("/locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (canBypassPermissions) {
        EXPECT_TRUE(left.isEmpty()); // root ignores the permission
    } else {
        EXPECT_EQ(left, QStringList{QStringLiteral("locked")});
        EXPECT_EQ(console.printed().size(), 1);
    }
}

TEST(FileUtilitiesTest, ClearingTheTemporaryFolderTouchesOnlyThePrivateFolder)
{
    testing_support::TempHome home;
    writeFile(platform::AppPaths::temporary() + QStringLiteral("/render.wav"));
    writeFile(home.file(QStringLiteral("cache/Aurivander/other.txt")));
    OVFileUtilities::clearTempFolder();
    EXPECT_TRUE(QDir(platform::AppPaths::temporary()).isEmpty());
    EXPECT_TRUE(QFile::exists(home.file(QStringLiteral("cache/Aurivander/other.txt"))));
}

} // namespace
