// Finished files go into place without replacing anything, and a full disk is told apart from other failures.
#include "platform/core/durable_file.h"
#include "tests/support/no_replace_refusal/no_replace_refusal.h"
#include "tests/support/planted_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <stdio.h>

using platform::DurableFile;

namespace {

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void write(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(content), content.size());
}

} // namespace

namespace {

// The file system the moves run on: true where it refuses the exclusive rename's flag.
class DurableFileMove : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override { refusal_.emplace(GetParam()); }
    void TearDown() override
    {
        if (GetParam()) {
            EXPECT_GT(refusal_->refused(), 0) << "the exclusive rename was never tried";
        }
        refusal_.reset();
    }

private:
    std::optional<testing_support::NoReplaceRefusal> refusal_;
};

INSTANTIATE_TEST_SUITE_P(FileSystems, DurableFileMove, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& fileSystem) {
                             return fileSystem.param ? "WithoutExclusiveRename" : "WithExclusiveRename";
                         });

} // namespace

// Whatever is at the target (a file, a link, even a dangling one, a folder) stays as it was; a free name
// takes the file in one step. Where the file system refuses the exclusive rename, the same holds.
TEST_P(DurableFileMove, AMoveNeverReplacesWhatIsThere)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("finished"));
    const QString theirs = dir.filePath(QStringLiteral("theirs"));
    write(source, "ours");
    write(theirs, "theirs");
    ASSERT_TRUE(QFile::link(theirs, dir.filePath(QStringLiteral("link"))));
    ASSERT_TRUE(
        QFile::link(dir.filePath(QStringLiteral("nowhere")), dir.filePath(QStringLiteral("dangling"))));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));

    for (const char* taken : {"theirs", "link", "dangling", "folder"}) {
        QString error;
        EXPECT_EQ(DurableFile::moveIfFree(source, dir.filePath(QString::fromLatin1(taken)), error),
                  DurableFile::Outcome::taken)
            << taken;
        EXPECT_EQ(contentOf(source), QByteArray("ours")) << taken;
    }
    EXPECT_EQ(contentOf(theirs), QByteArray("theirs"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("nowhere"))));

    QString error;
    const QString target = dir.filePath(QStringLiteral("free"));
    EXPECT_EQ(DurableFile::moveIfFree(source, target, error), DurableFile::Outcome::done)
        << error.toStdString();
    EXPECT_EQ(contentOf(target), QByteArray("ours"));
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_EQ(DurableFile::moveIfFree(source, dir.filePath(QStringLiteral("again")), error),
              DurableFile::Outcome::failed);
    EXPECT_FALSE(error.isEmpty());
}

namespace {

// What reached the disk, and whether the moved file stood at its new name then.
struct Flushes
{
    static inline QString target;
    static inline QStringList seen;
    static void record(const QString& path)
    {
        const bool moved = QFileInfo::exists(target);
        seen << path + (moved ? QStringLiteral(" (moved)") : QStringLiteral(" (not moved)"));
    }
    Flushes() { DurableFile::observeSyncs(&Flushes::record); }
    ~Flushes() { DurableFile::observeSyncs(nullptr); }
};

} // namespace

// A move is on the disk once it has returned: its folder's entries are flushed after the file took its new
// name (a crash then cannot bring back the old name, nor lose the new one).
TEST_P(DurableFileMove, AMoveFlushesItsFolderOnceTheFileIsInPlace)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("documents")));
    const QString source = dir.filePath(QStringLiteral(".finished.m4a.abc123"));
    write(source, "ours");
    const QString folder = dir.filePath(QStringLiteral("documents"));
    Flushes flushes;
    Flushes::target = folder + QStringLiteral("/2031-02-03.m4a");
    Flushes::seen.clear();
    QString error;
    ASSERT_EQ(DurableFile::moveIfFree(source, Flushes::target, error), DurableFile::Outcome::done)
        << error.toStdString();
    EXPECT_EQ(Flushes::seen, QStringList{folder + QStringLiteral(" (moved)")});
}

// A hidden file beside the final one, a copy that reaches the disk, and a copy that finds no room says so.
TEST(DurableFile, ACopyThatFindsNoRoomSaysSo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("raw.caf"));
    write(source, QByteArray(200000, 'r'));
    QString error;
    const QString temp = DurableFile::createHiddenTemp(dir.filePath(QStringLiteral("2031-02-03.caf")), error);
    ASSERT_FALSE(temp.isEmpty()) << error.toStdString();
    EXPECT_TRUE(QFileInfo(temp).fileName().startsWith(QStringLiteral(".2031-02-03.caf.")));
    EXPECT_TRUE(QFileInfo(temp).fileName().endsWith(QStringLiteral(".aurivander-part")));
    EXPECT_EQ(QFileInfo(temp).fileName().size(),
              QStringLiteral(".2031-02-03.caf.").size() + 6 + QStringLiteral(".aurivander-part").size());

    bool outOfSpace = true;
    ASSERT_TRUE(DurableFile::copyContent(source, temp, outOfSpace, error)) << error.toStdString();
    EXPECT_FALSE(outOfSpace);
    EXPECT_EQ(contentOf(temp), contentOf(source));

    {
        testing_support::FileSizeLimit full(4096);
        EXPECT_FALSE(DurableFile::copyContent(source, temp, outOfSpace, error));
    }
    EXPECT_TRUE(outOfSpace);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(DurableFile::copyContent(dir.filePath(QStringLiteral("missing")), temp, outOfSpace, error));
    EXPECT_FALSE(outOfSpace) << "a missing source is no lack of room";
    EXPECT_EQ(contentOf(source), QByteArray(200000, 'r'));
}
