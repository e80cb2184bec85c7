/*
 * Finds the display size of the first video track of an MP4/QuickTime file. readMovieBox walks the
 * top-level box headers on disk, seeking past each one, and reads only the moov box into memory.
 * forEachBox and child then walk nested boxes inside that buffer, and each child's offsets stay
 * within its parent's end. The walk over trak boxes stops at the first track whose handler is
 * video. The size read there is turned by that track's matrix.
 */
#include "platform/core/video_display_size.h"

#include "platform/core/regular_file.h"

#include <QByteArray>
#include <QFile>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace platform {

namespace {

// A box inside a byte range: its type and payload.
struct Box
{
    QByteArray type;
    qsizetype payload = 0; // offset of the payload in the buffer
    qsizetype end = 0;     // one past the box's last byte
};

quint32 be32(const QByteArray& data, qsizetype at)
{
    // There is no bounds check, so callers first make sure at + 4 fits: the loop test, a header of
    // 8 or more bytes, or the matrix range test.
    return qFromBigEndian<quint32>(data.constData() + at);
}

// Calls fn for every box between begin and end until fn returns true; false on malformed data.
template <typename Fn> bool forEachBox(const QByteArray& data, qsizetype begin, qsizetype end, Fn fn)
{
    qsizetype at = begin;
    // A box header needs 8 bytes, the 32-bit size and the type.
    while (at + 8 <= end) {
        quint64 size = be32(data, at);
        qsizetype header = 8;
        // A size of 1 means a 64-bit size follows the type, and a size of 0 means the box runs to
        // the end of the range.
        if (size == 1) {
            if (at + 16 > end)
                return false;
            size = qFromBigEndian<quint64>(data.constData() + at + 8);
            header = 16;
        } else if (size == 0) {
            size = static_cast<quint64>(end - at);
        }
        // This keeps box.end within (at, end], so the walk always advances. For example, at 100
        // with end 150, a size of 60 is refused.
        if (size < static_cast<quint64>(header) || size > static_cast<quint64>(end - at))
            return false;
        Box box{data.mid(at + 4, 4), at + header, at + static_cast<qsizetype>(size)};
        if (fn(box))
            return true;
        at = box.end;
    }
    return true;
}

std::optional<Box> child(const QByteArray& data, const Box& parent, const char* type)
{
    std::optional<Box> found;
    // Only the first box of the type is kept. Returning true stops the walk.
    forEachBox(data, parent.payload, parent.end, [&](const Box& box) {
        if (box.type == type)
            found = box;
        return found.has_value();
    });
    return found;
}

// The moov box of the file, read whole; top-level boxes before it are skipped without reading them.
QByteArray readMovieBox(QFile& file)
{
    qint64 at = 0;
    const qint64 size = file.size();
    while (at + 8 <= size) {
        file.seek(at);
        const QByteArray header = file.read(16);
        if (header.size() < 8)
            break;
        quint64 boxSize = be32(header, 0);
        if (boxSize == 1 && header.size() == 16)
            boxSize = qFromBigEndian<quint64>(header.constData() + 8);
        else if (boxSize == 0)
            boxSize = static_cast<quint64>(size - at);
        // A bad size ends the scan instead of seeking to a wrong offset.
        if (boxSize < 8 || boxSize > static_cast<quint64>(size - at))
            break;
        if (header.mid(4, 4) == "moov") {
            // Caps the read at 64 MiB.
            constexpr quint64 kLargestMovieBox = 64u << 20;
            if (boxSize > kLargestMovieBox)
                break;
            file.seek(at);
            // The whole box is read, header included, so the caller finds the payload after those
            // header bytes.
            return file.read(static_cast<qint64>(boxSize));
        }
        at += static_cast<qint64>(boxSize);
    }
    return {};
}

double fixed16(quint32 value)
{
    // Signed 16.16 fixed point: 0x00010000 gives 1.0 and 0xFFFF0000 gives -1.0.
    return static_cast<qint32>(value) / 65536.0;
}

} // namespace

std::optional<QSizeF> videoDisplaySize(const QString& path)
{
    QFile file;
    QString error;
    if (!RegularFile::open(file, path, error)) // never waits on a FIFO
        return std::nullopt;
    const QByteArray movie = readMovieBox(file);
    if (movie.size() < 8)
        return std::nullopt;
    const Box moov{QByteArrayLiteral("moov"), 8, movie.size()};

    std::optional<QSizeF> result;
    forEachBox(movie, moov.payload, moov.end, [&](const Box& trak) {
        if (trak.type != "trak")
            return false;
        const auto mdia = child(movie, trak, "mdia");
        const auto hdlr = mdia ? child(movie, *mdia, "hdlr") : std::nullopt;
        // The hdlr payload is version and flags (4 bytes), a 4-byte pre_defined field, then the
        // handler type at offset 8.
        if (!hdlr || hdlr->payload + 12 > hdlr->end || movie.mid(hdlr->payload + 8, 4) != "vide")
            return false;
        const auto tkhd = child(movie, trak, "tkhd");
        // mdia is present here, because hdlr was found in it.
        const auto minf = child(movie, *mdia, "minf");
        const auto stbl = minf ? child(movie, *minf, "stbl") : std::nullopt;
        const auto stsd = stbl ? child(movie, *stbl, "stsd") : std::nullopt;
        if (!tkhd || !stsd)
            return true; // the first video track is unreadable: no size
        // The stsd payload has version and flags, then an entry count, then the first sample
        // entry. Its width and height sit at offsets 32 and 34.
        const qsizetype entry = stsd->payload + 8;
        if (entry + 36 > stsd->end)
            return true;
        const double width = qFromBigEndian<quint16>(movie.constData() + entry + 32);
        const double height = qFromBigEndian<quint16>(movie.constData() + entry + 34);
        // A version 1 tkhd has 64-bit times and duration, which puts the matrix 12 bytes later
        // than in version 0.
        const qsizetype matrix = tkhd->payload + (movie.at(tkhd->payload) == 1 ? 52 : 40);
        if (matrix + 36 > tkhd->end)
            return true;
        const double a = fixed16(be32(movie, matrix)), b = fixed16(be32(movie, matrix + 4));
        const double c = fixed16(be32(movie, matrix + 12)), d = fixed16(be32(movie, matrix + 16));
        // A 90° matrix (a=0, b=1, c=-1, d=0) turns 1920×1080 into |−1080| × 1920 = 1080×1920.
        const QSizeF size(std::fabs(a * width + c * height), std::fabs(b * width + d * height));
        if (size.width() > 0.0 && size.height() > 0.0)
            result = size;
        // The walk stops at the first video track even when its size had a zero side.
        return true;
    });
    return result;
}

} // namespace platform
