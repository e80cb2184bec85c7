/*
 * Identifies an audio format from a file's leading bytes. findFileType opens the file through
 * RegularFile and reads up to 64 bytes. It then tests fixed container signatures in order, then an
 * ISO media brand, and last an MPEG or ADTS frame header; when an ID3v2 tag is present, it skips
 * the tag and reads the header behind it. fileIsMIDI is a narrower check of the first four bytes
 * alone.
 */
#include "menu/audio_file_type.h"

#include "platform/core/regular_file.h"

#include <QByteArray>
#include <QFile>

namespace OVBasePackage {

namespace {

// Only these bytes are examined, apart from the single 4-byte read after an ID3 tag.
constexpr qint64 kHeadBytes = 64;

// Returns an empty array when the seek fails. A read near the end of the file can return fewer
// than count bytes, and callers must allow for that.
QByteArray readAt(QFile& file, qint64 offset, qint64 count)
{
    if (!file.seek(offset))
        return {};
    return file.read(count);
}

bool startsWith(const QByteArray& bytes, const char* magic, qsizetype at = 0)
{
    const QByteArray m(magic);
    // The size test comes before mid(), so a short array never matches.
    return bytes.size() >= at + m.size() && bytes.mid(at, m.size()) == m;
}

unsigned byteAt(const QByteArray& bytes, qsizetype i)
{
    // at() yields a char, which may be signed. Going through unsigned char makes bytes at or above
    // 0x80 compare as their unsigned values.
    return static_cast<unsigned char>(bytes.at(i));
}

// An MPEG audio frame header (layer I–III) or an ADTS header at the start of bytes.
std::optional<QString> mpegFrameType(const QByteArray& bytes)
{
    // Fewer than four bytes, as from a short read after an ID3 tag, gives nothing.
    if (bytes.size() < 4 || byteAt(bytes, 0) != 0xFF || (byteAt(bytes, 1) & 0xE0) != 0xE0)
        return std::nullopt;
    const unsigned b1 = byteAt(bytes, 1), b2 = byteAt(bytes, 2);
    const unsigned version = (b1 >> 3) & 3, layer = (b1 >> 1) & 3;
    if (layer == 0) {
        // ADTS: a 12-bit sync, MPEG-4 or MPEG-2 and a layer of 0; the sampling index below 13.
        return (b1 & 0xF0) == 0xF0 && ((b2 >> 2) & 0xF) < 13 ? std::optional<QString>(QStringLiteral("adts"))
                                                             : std::nullopt;
    }
    const unsigned bitrateIndex = b2 >> 4, rateIndex = (b2 >> 2) & 3;
    if (version == 1 || bitrateIndex == 15 || rateIndex == 3)
        return std::nullopt;
    switch (layer) {
    case 3:
        return QStringLiteral("mp1");
    case 2:
        return QStringLiteral("mp2");
    default:
        return QStringLiteral("mp3");
    }
}

std::optional<QString> isoBrandType(const QByteArray& head)
{
    // Needs "ftyp" at offset 4 and twelve bytes in all, with the brand at offsets 8 to 11. Any
    // brand not matched below counts as "mp4".
    if (!startsWith(head, "ftyp", 4) || head.size() < 12)
        return std::nullopt;
    const QByteArray brand = head.mid(8, 4);
    if (brand == "M4A " || brand == "M4B " || brand == "M4P ")
        return QStringLiteral("m4a");
    if (brand.startsWith("3g2"))
        return QStringLiteral("3gp2");
    if (brand.startsWith("3gp") || brand.startsWith("3ge") || brand.startsWith("3gs"))
        return QStringLiteral("3gp");
    if (brand == "qt  ") // a movie, not an audio file
        return std::nullopt;
    return QStringLiteral("mp4");
}

} // namespace

bool AudioFileType::fileIsMIDI(const QString& path)
{
    QFile file;
    QString error;
    // A file that cannot be opened, or one shorter than four bytes, gives false.
    return platform::RegularFile::open(file, path, error) && file.read(4) == "MThd";
}

std::optional<QString> AudioFileType::findFileType(const QString& path)
{
    QFile file;
    QString error;
    if (!platform::RegularFile::open(file, path, error)) // never waits on a FIFO
        return std::nullopt;
    const QByteArray head = file.read(kHeadBytes);
    // This guarantees that byteAt on indices 0 to 3 stays in range for every test below. The ID3
    // branch checks for its own ten bytes.
    if (head.size() < 4)
        return std::nullopt;
    if (startsWith(head, "MThd"))
        return QStringLiteral("mid");
    if ((startsWith(head, "RIFF") || startsWith(head, "RF64")) && startsWith(head, "WAVE", 8))
        return QStringLiteral("wav");
    if (startsWith(head, "FORM") && startsWith(head, "AIFF", 8))
        return QStringLiteral("aiff");
    if (startsWith(head, "FORM") && startsWith(head, "AIFC", 8))
        return QStringLiteral("aifc");
    if (startsWith(head, "caff"))
        return QStringLiteral("caf");
    if (startsWith(head, ".snd"))
        return QStringLiteral("nxt");
    if (startsWith(head, "#!AMR"))
        return QStringLiteral("amr");
    if (byteAt(head, 0) == 0x0B && byteAt(head, 1) == 0x77)
        return QStringLiteral("ac3");
    if (auto type = isoBrandType(head))
        return type;
    if (startsWith(head, "ID3") && head.size() >= 10) {
        // An ID3v2 tag in front of the first frame: its size is four 7-bit bytes, plus a footer when flagged.
        qint64 size = 10;
        // Example: size bytes 00 00 02 01 give 10 + (2 << 7) + 1 = 267, so the frame header is
        // read at offset 267.
        for (int i = 6; i < 10; ++i)
            size += static_cast<qint64>(byteAt(head, i) & 0x7F) << (7 * (9 - i));
        if (byteAt(head, 5) & 0x10)
            size += 10;
        // An offset past the end of the file gives a short or empty read, which yields nothing.
        return mpegFrameType(readAt(file, size, 4));
    }
    // With no tag, the very start of the file has to be the frame header.
    return mpegFrameType(head);
}

} // namespace OVBasePackage
