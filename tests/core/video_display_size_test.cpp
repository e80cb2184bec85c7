/*
 * Checks that `videoDisplaySize` reports the shown size of a movie's video track, with the track's
 * turn applied. It also checks that it gives no size for audio-only, missing, unreadable or FIFO
 * inputs, and for a track whose stored height is zero. The zero-height case copies a test movie
 * and patches its bytes so that only the height changes.
 */
#include "platform/core/video_display_size.h"
#include "tests/support/build_paths.h"
#include "tests/support/planted_files.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using platform::videoDisplaySize;

// Builds paths under the test data's `menu` folder, where the sample movies live.
QString data(const char* name)
{
    return testing_support::testDataDir() + QStringLiteral("/menu/") + QLatin1String(name);
}

TEST(VideoDisplaySizeTest, TheTrackMatrixTurnsTheSize)
{
    EXPECT_EQ(videoDisplaySize(data("landscape.mp4")), QSizeF(64, 36));
    // The same frames marked as turned by 90 degrees show in portrait.
    EXPECT_EQ(videoDisplaySize(data("rotated.mp4")), QSizeF(36, 64));
    // The `QUrl` overload must agree with the path overload for the same local file.
    EXPECT_EQ(videoDisplaySize(QUrl::fromLocalFile(data("rotated.mp4"))), QSizeF(36, 64));
}

TEST(VideoDisplaySizeTest, NoVideoTrackOrNoFileGivesNoSize)
{
    EXPECT_EQ(videoDisplaySize(data("audio_only.m4a")), std::nullopt);
    EXPECT_EQ(videoDisplaySize(data("missing.mp4")), std::nullopt);

    QTemporaryDir dir;
    const QString garbage = dir.filePath(QStringLiteral("garbage.mp4"));
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Sixteen bytes that begin like a box header but hold no readable movie, so parsing must fail
    // rather than read past the end.
    file.write(QByteArray("\x00\x00\x00\x10moov\xff\xff\xff\xfftrak", 16));
    file.close();
    EXPECT_EQ(videoDisplaySize(garbage), std::nullopt);
    // A FIFO under a movie's name is refused at once, not waited on.
    EXPECT_EQ(videoDisplaySize(testing_support::plantFifo(dir.filePath(QStringLiteral("fifo.mp4")))),
              std::nullopt);
}

TEST(VideoDisplaySizeTest, AZeroHeightGivesNoProportion)
{
    QFile source(data("landscape.mp4"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QByteArray bytes = source.readAll();
    const qsizetype stsd = bytes.indexOf("stsd");
    ASSERT_GT(stsd, 0);
    // Under the MP4 layout, +4 skips the `stsd` type and +8 skips its version, flags and entry
    // count, which lands on the first entry's size field.
    const qsizetype entry = stsd + 4 + 8; // the first sample description
    // In a visual sample entry, the 16-bit height sits at offsets 34–35 and the width at 32–33, so
    // only the height becomes zero.
    bytes[entry + 34] = 0;
    bytes[entry + 35] = 0;

    QTemporaryDir dir;
    QFile flat(dir.filePath(QStringLiteral("flat.mp4")));
    ASSERT_TRUE(flat.open(QIODevice::WriteOnly));
    flat.write(bytes);
    flat.close();
    EXPECT_EQ(videoDisplaySize(flat.fileName()), std::nullopt);
}

} // namespace
