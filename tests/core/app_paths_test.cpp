#include "platform/core/app_paths.h"
#include "tests/support/disk_watch/main_thread_disk_watch.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using platform::AppPaths;

TEST(AppPathsTest, FoldersFollowTheXdgVariablesAndTheTemporaryFolderIsPrivate)
{
    testing_support::TempHome home;
    EXPECT_EQ(AppPaths::documents(), home.file(QStringLiteral("data/Aurivander/Documents")));
    EXPECT_EQ(AppPaths::library(), home.file(QStringLiteral("data/Aurivander/Library")));
    EXPECT_EQ(AppPaths::caches(), home.file(QStringLiteral("cache/Aurivander")));
    EXPECT_EQ(AppPaths::config(), home.file(QStringLiteral("config/Aurivander")));
    const QString tmp = AppPaths::temporary().value_or(QString());
    EXPECT_EQ(tmp, home.file(QStringLiteral("cache/Aurivander/tmp")));
    EXPECT_TRUE(QFileInfo(AppPaths::documents()).isDir());
    EXPECT_EQ(QFileInfo(tmp).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup |
                                              QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther),
              QFile::Permissions());
}

// What stands where the private folder belongs decides: only a real folder of the user's is taken (and
// tightened to 0700); a link, a file or a FIFO is refused and left as it is, and the link's target is
// untouched.
TEST(AppPathsTest, OnlyARealFolderIsTakenAsThePrivateTemporaryFolder)
{
    enum class Planted { Nothing, OpenFolder, LinkToFolder, File, Fifo };
    const struct
    {
        const char* name;
        Planted planted;
        bool taken;
    } cases[] = {
        {"nothing there", Planted::Nothing, true},
        {"a folder others may open", Planted::OpenFolder, true},
        {"a link to a folder", Planted::LinkToFolder, false},
        {"a file", Planted::File, false},
        {"a FIFO", Planted::Fifo, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempHome home;
        const QString tmp = home.file(QStringLiteral("cache/Aurivander/tmp"));
        const QString target = home.file(QStringLiteral("elsewhere"));
        QDir().mkpath(target);
        QFile::setPermissions(target, QFile::Permissions(0x7755));
        QDir().mkpath(home.file(QStringLiteral("cache/Aurivander")));
        const QByteArray native = QFile::encodeName(tmp);
        switch (c.planted) {
        case Planted::Nothing:
            break;
        case Planted::OpenFolder:
            QDir().mkpath(tmp);
            QFile::setPermissions(tmp, QFile::Permissions(0x7755));
            break;
        case Planted::LinkToFolder:
            ASSERT_TRUE(QFile::link(target, tmp));
            break;
        case Planted::File:
            ASSERT_EQ(::close(::open(native.constData(), O_CREAT | O_WRONLY, 0600)), 0);
            break;
        case Planted::Fifo:
            ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
            break;
        }
        const std::optional<QString> taken = AppPaths::temporary();
        EXPECT_EQ(taken.has_value(), c.taken);
        if (taken) {
            EXPECT_EQ(*taken, tmp);
            EXPECT_EQ(QFileInfo(tmp).permissions() & 0x0077, QFile::Permissions());
        }
        EXPECT_EQ(QFileInfo(target).permissions() & 0x0077, QFile::Permissions(0x0055)); // never tightened
    }
}

// Made at start on the folders' own thread: from then on the main thread takes the private temporary folder
// without a look at the disk (a stalled disk cannot hold a press that names it). One refused at start (a link
// planted there) is never taken: the main thread looks again, and refuses it.
TEST(AppPathsTest, TheMainThreadTakesThePrivateFolderMadeAtStartWithoutALookAtTheDisk)
{
    for (const bool planted : {false, true}) {
        SCOPED_TRACE(planted ? "a link planted" : "nothing there");
        testing_support::TempHome home;
        const QString tmp = home.file(QStringLiteral("cache/Aurivander/tmp"));
        if (planted) {
            ASSERT_TRUE(QDir().mkpath(home.file(QStringLiteral("elsewhere"))));
            ASSERT_TRUE(QDir().mkpath(home.file(QStringLiteral("cache/Aurivander"))));
            ASSERT_TRUE(QFile::link(home.file(QStringLiteral("elsewhere")), tmp));
        }
        AppPaths::makeFoldersInBackground();
        // The folders' thread answers in a moment; until then the main thread looks at the disk itself (and
        // it always does when the folder was refused).
        std::optional<QString> taken;
        std::vector<std::string> calls;
        for (int tries = 0; tries < (planted ? 20 : 500); ++tries) {
            const testing_support::MainThreadDiskWatch watch;
            taken = AppPaths::temporary();
            calls = watch.calls();
            if (calls.empty())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (planted) {
            EXPECT_FALSE(taken.has_value());
            EXPECT_FALSE(calls.empty()) << "a folder refused at start is looked at again";
            EXPECT_TRUE(QFileInfo(tmp).isSymLink());
        } else {
            EXPECT_EQ(taken, tmp);
            EXPECT_EQ(calls, std::vector<std::string>{});
            EXPECT_TRUE(QFileInfo(tmp).isDir());
            EXPECT_EQ(QFileInfo(tmp).permissions() & 0x0077, QFile::Permissions());
        }
    }
}

} // namespace
