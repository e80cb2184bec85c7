#include "platform/core/app_paths.h"
#include "tests/support/temp_home.h"

#include <QFileInfo>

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
    const QString tmp = AppPaths::temporary();
    EXPECT_EQ(tmp, home.file(QStringLiteral("cache/Aurivander/tmp")));
    EXPECT_TRUE(QFileInfo(AppPaths::documents()).isDir());
    EXPECT_EQ(QFileInfo(tmp).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup |
                                              QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther),
              QFile::Permissions());
}

} // namespace
