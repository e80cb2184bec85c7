#include "platform/core/app_paths.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFileInfo>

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
// tightened to 0700); a link, a file or a FIFO is refused and left as it is, and the link's target is untouched.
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

} // namespace
