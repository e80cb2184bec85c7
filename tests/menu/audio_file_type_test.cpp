/*
 * Writes small files that start with each format's leading bytes and checks that
 * AudioFileType::findFileType names the expected type, or none, and that fileIsMIDI agrees only
 * where the type is "mid". It also covers too-short, empty and missing files and a FIFO. The
 * helpers bytes and padded build file contents from numeric byte values and filler.
 */
#include "menu/audio_file_type.h"
#include "tests/support/planted_files.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using OVBasePackage::AudioFileType;

namespace {

// Each int is narrowed to one char, which lets byte values be written as numbers.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

// Extends the content to size bytes with filler; a longer head is kept as it is. For example, a
// 6-byte head gets 42 filler bytes.
QByteArray padded(QByteArray head, int size = 48)
{
    head.append(QByteArray(std::max<qsizetype>(0, size - head.size()), '\x11'));
    return head;
}

} // namespace

// Tiny files with the first bytes of each format (the rest is filler).
TEST(AudioFileType, EachFormatIsToldFromItsFirstBytes)
{
    // An empty type means no format is recognised. QByteArray(literal, n) with an explicit length
    // keeps the embedded NUL bytes, which would otherwise end the literal.
    const struct
    {
        const char* label;
        QByteArray content;
        std::optional<QString> type;
    } cases[] = {
        {"midi", padded("MThd\0\0\0\x06\0\x01"), QStringLiteral("mid")},
        {"wav", padded(QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16)), QStringLiteral("wav")},
        {"rf64 wav", padded(QByteArray("RF64\xff\xff\xff\xffWAVEds64", 16)), QStringLiteral("wav")},
        {"aiff",
         padded(QByteArray("FORM\0\0\0\x40"
                           "AIFFCOMM",
                           16)),
         QStringLiteral("aiff")},
        {"aifc",
         padded(QByteArray("FORM\0\0\0\x40"
                           "AIFCFVER",
                           16)),
         QStringLiteral("aifc")},
        {"caf", padded(QByteArray("caff\0\x01\0\0desc", 12)), QStringLiteral("caf")},
        {"m4a",
         padded(QByteArray("\0\0\0\x20"
                           "ftypM4A \0\0\0\0",
                           16)),
         QStringLiteral("m4a")},
        {"mp4",
         padded(QByteArray("\0\0\0\x20"
                           "ftypisom\0\0\x02\0",
                           16)),
         QStringLiteral("mp4")},
        {"3gp",
         padded(QByteArray("\0\0\0\x18"
                           "ftyp3gp4\0\0\0\0",
                           16)),
         QStringLiteral("3gp")},
        {"3gp2",
         padded(QByteArray("\0\0\0\x18"
                           "ftyp3g2a\0\0\0\0",
                           16)),
         QStringLiteral("3gp2")},
        {"quicktime movie",
         padded(QByteArray("\0\0\0\x14"
                           "ftypqt  \0\0\0\0",
                           16)),
         std::nullopt},
        {"next", padded(QByteArray(".snd\0\0\0\x18", 8)), QStringLiteral("nxt")},
        {"amr", padded("#!AMR\n"), QStringLiteral("amr")},
        {"ac3", padded(bytes({0x0B, 0x77, 0x5A, 0x3C, 0x14})), QStringLiteral("ac3")},
        {"adts", padded(bytes({0xFF, 0xF1, 0x50, 0x80, 0x02, 0x1F, 0xFC})), QStringLiteral("adts")},
        {"mp3 frame", padded(bytes({0xFF, 0xFB, 0x90, 0x64})), QStringLiteral("mp3")},
        {"mp2 frame", padded(bytes({0xFF, 0xFD, 0x94, 0x04})), QStringLiteral("mp2")},
        {"mp1 frame", padded(bytes({0xFF, 0xFF, 0x94, 0x04})), QStringLiteral("mp1")},
        {"mp3 behind an id3 tag",
         QByteArray("ID3\x04\0\0\0\0\0\x0a", 10) + QByteArray(10, '\0') + bytes({0xFF, 0xFB, 0x90, 0x64}),
         QStringLiteral("mp3")},
        {"id3 tag and nothing after", QByteArray("ID3\x04\0\0\0\0\0\x0a", 10) + QByteArray(10, '\0'),
         std::nullopt},
        {"mpeg sync with a bad bitrate", padded(bytes({0xFF, 0xFB, 0xF0, 0x64})), std::nullopt},
        {"mpeg sync with a reserved version", padded(bytes({0xFF, 0xEB, 0x90, 0x64})), std::nullopt},
        {"riff that is not wave", padded(QByteArray("RIFF\x24\0\0\0AVI LIST", 16)), std::nullopt},
        {"garbage", padded("This is not a sound file at all."), std::nullopt},
        {"two bytes", QByteArray("MT"), std::nullopt},
        {"empty", QByteArray(), std::nullopt},
    };
    // The temporary folder and every fixture in it are removed when dir goes out of scope.
    QTemporaryDir dir;
    int index = 0;
    for (const auto& c : cases) {
        // Each case gets its own numbered file, so no case reads another case's bytes.
        const QString path = dir.filePath(QStringLiteral("fixture%1").arg(index++));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        file.close();
        EXPECT_EQ(AudioFileType::findFileType(path), c.type) << c.label;
        // When the expected type is empty, the comparison is false, so fileIsMIDI must also be
        // false.
        EXPECT_EQ(AudioFileType::fileIsMIDI(path), c.type == QStringLiteral("mid")) << c.label;
    }
    // A missing file gives no type and no MIDI flag rather than an error.
    EXPECT_EQ(AudioFileType::findFileType(dir.filePath(QStringLiteral("missing"))), std::nullopt);
    EXPECT_FALSE(AudioFileType::fileIsMIDI(dir.filePath(QStringLiteral("missing"))));
}

// A FIFO put where an import was written is no file type (and is not waited on).
TEST(AudioFileType, AFifoIsRefusedAtOnce)
{
    QTemporaryDir dir;
    const QString fifo = testing_support::plantFifo(dir.filePath(QStringLiteral("Import")));
    EXPECT_EQ(AudioFileType::findFileType(fifo), std::nullopt);
    // The MIDI check must refuse the FIFO in the same way as the type lookup.
    EXPECT_FALSE(AudioFileType::fileIsMIDI(fifo));
}
