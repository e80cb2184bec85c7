#include "menu/handoff_format.h"
#include "tests/support/planted_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

using OVBasePackage::HandOffFormat;
constexpr qint64 kChunk = HandOffFormat::kChunkBytes;

// Bytes that differ from piece to piece, so a piece out of place shows.
QByteArray patterned(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / kChunk) & 0xff);
    return bytes;
}

TEST(HandOffFormatTest, PiecesAreAtMostFiveMebibytesAndAnExactMultipleEndsEmpty)
{
    const struct
    {
        qint64 size;
        QList<qint64> pieces;
    } cases[] = {
        {0, {0}},
        {1, {1}},
        {kChunk - 1, {kChunk - 1}},
        {kChunk, {kChunk, 0}},
        {kChunk + 1, {kChunk, 1}},
        {2 * kChunk - 1, {kChunk, kChunk - 1}},
        {2 * kChunk, {kChunk, kChunk, 0}},
        {12000000, {kChunk, kChunk, 1514240}},
    };
    for (const auto& c : cases) {
        const QByteArray bytes = patterned(c.size);
        const auto pieces = HandOffFormat::chunks(bytes.constData(), c.size);
        EXPECT_EQ(HandOffFormat::chunkCount(c.size), c.pieces.size()) << c.size;
        ASSERT_EQ(pieces.size(), c.pieces.size()) << c.size;
        QByteArray joined;
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(pieces[i].size(), c.pieces[i]) << c.size << " piece " << i;
            joined += pieces[i];
        }
        EXPECT_TRUE(joined == bytes) << c.size;
    }
}

TEST(HandOffFormatTest, AFileIsReadOnceIntoTheSamePieces)
{
    QTemporaryDir dir;
    for (qint64 size : {qint64(0), kChunk - 1, 2 * kChunk, qint64(12000000)}) {
        const QString path = dir.filePath(QStringLiteral("take-%1.m4a").arg(size));
        const QByteArray bytes = patterned(size);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        const auto pieces = HandOffFormat::chunksOfFile(path);
        ASSERT_TRUE(pieces.has_value()) << size;
        EXPECT_EQ(pieces->size(), HandOffFormat::chunkCount(size));
        EXPECT_TRUE(pieces->join() == bytes) << size;
    }
}

TEST(HandOffFormatTest, AFileThatCannotBeReadGivesNothing)
{
    QTemporaryDir dir;
    EXPECT_EQ(HandOffFormat::chunksOfFile(dir.filePath(QStringLiteral("missing.m4a"))), std::nullopt);
    EXPECT_EQ(HandOffFormat::chunksOfFile(dir.path()), std::nullopt); // a folder
    // A FIFO is refused at once rather than read (it would block until a writer came).
    EXPECT_EQ(
        HandOffFormat::chunksOfFile(testing_support::plantFifo(dir.filePath(QStringLiteral("fifo.m4a")))),
        std::nullopt);
    EXPECT_EQ(HandOffFormat::chunksOfFile(
                  testing_support::plantSparseFile(dir.filePath(QStringLiteral("huge.m4a")), 1 << 20), 1000),
              std::nullopt);
}

// A file that shrinks and grows again while it is read (a recording being replaced, a copy tool at work):
// the reader never ends the app (a mapped file that shrinks does, with SIGBUS); what it gives is never longer
// than the file was, and once the file rests it is read whole.
TEST(HandOffFormatTest, AFileThatChangesWhileItIsReadNeverEndsTheApp)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("take.m4a"));
    const QByteArray bytes = patterned(3 * kChunk + 1234);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    std::atomic<bool> done{false};
    std::atomic<int> changes{0};
    std::thread changer([&] {
        const QByteArray native = QFile::encodeName(path);
        while (!done.load()) {
            const int fd = ::open(native.constData(), O_WRONLY);
            if (fd < 0)
                break;
            (void)!::ftruncate(fd, kChunk / 3); // shorter than where a reader may be
            for (qint64 at = 0; at < bytes.size(); at += kChunk)
                (void)!::pwrite(fd, bytes.constData() + at, std::size_t(std::min(kChunk, bytes.size() - at)),
                                at);
            ::close(fd);
            changes.fetch_add(1);
        }
    });
    for (int round = 0; round < 30 || changes.load() < 10; ++round) {
        if (const auto pieces = HandOffFormat::chunksOfFile(path)) {
            EXPECT_LE(pieces->join().size(), bytes.size()) << "round " << round;
        }
    }
    done.store(true);
    changer.join();
    const auto rested = HandOffFormat::chunksOfFile(path);
    ASSERT_TRUE(rested.has_value());
    EXPECT_TRUE(rested->join() == bytes);
}

TEST(HandOffFormatTest, NamesArePercentEncodedOutsideTheQueryCharacters)
{
    const struct
    {
        const char* name;
        const char* escaped;
    } cases[] = {
        {"My Talk.m4a", "My%20Talk.m4a"},
        {"take_1-final~2.m4a", "take_1-final~2.m4a"},
        {"a&b=c?d/e:f@g!$'()*+,;", "a&b=c?d/e:f@g!$'()*+,;"},
        {"50% #1 \"x\" <y> [z] {w} ^|`\\",
         "50%25%20%231%20%22x%22%20%3Cy%3E%20%5Bz%5D%20%7Bw%7D%20%5E%7C%60%5C"},
        {"Grüße\n", "Gr%C3%BC%C3%9Fe%0A"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HandOffFormat::escapeString(QString::fromUtf8(c.name)), QString::fromLatin1(c.escaped))
            << c.name;

    EXPECT_EQ(HandOffFormat::requestUrl(QStringLiteral("polivantpro://addFromPaste?%@"),
                                        QStringLiteral("My Talk.m4a")),
              QStringLiteral("polivantpro://addFromPaste?My%20Talk.m4a"));
    // A name holding the placeholder is put in once, not read again.
    EXPECT_EQ(HandOffFormat::requestUrl(QStringLiteral("oskira://addFromPaste?%@"), QStringLiteral("%@")),
              QStringLiteral("oskira://addFromPaste?%25@"));
}

} // namespace
