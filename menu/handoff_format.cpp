#include "menu/handoff_format.h"

#include "platform/core/regular_file.h"

#include <QFile>
#include <QUrl>

#include <algorithm>

#include <sys/stat.h>

namespace OVBasePackage {

namespace {

// Cuts size bytes into pieces; piece(offset, length) gives the bytes of one, or nothing, which stops the cut.
template <typename Piece> std::optional<QList<QByteArray>> cut(qint64 size, Piece piece)
{
    QList<QByteArray> pieces;
    const qint64 count = HandOffFormat::chunkCount(size);
    pieces.reserve(count);
    for (qint64 i = 0; i < count; ++i) {
        const qint64 offset = i * HandOffFormat::kChunkBytes;
        std::optional<QByteArray> bytes = piece(offset, std::min(HandOffFormat::kChunkBytes, size - offset));
        if (!bytes)
            return std::nullopt;
        pieces.append(std::move(*bytes));
    }
    return pieces;
}

} // namespace

QList<QByteArray> HandOffFormat::chunks(const char* data, qint64 size)
{
    return *cut(size, [data](qint64 offset, qint64 length) {
        return std::optional<QByteArray>(QByteArray(data + offset, length));
    });
}

std::optional<QList<QByteArray>> HandOffFormat::chunksOfFile(const QString& path, qint64 maxBytes)
{
    QFile file;
    QString error;
    if (!platform::RegularFile::open(file, path, error))
        return std::nullopt;
    struct stat before = {};
    if (::fstat(file.handle(), &before) != 0)
        return std::nullopt;
    const qint64 size = before.st_size;
    if (size > maxBytes)
        return std::nullopt;
    // Read piece by piece into the piece's own buffer. Never mapped: a file that shrinks while a mapping of
    // it is read ends the process (SIGBUS). A file that changes length while it is read is refused: its
    // pieces would not make one file.
    auto pieces = cut(size, [&file](qint64, qint64 length) -> std::optional<QByteArray> {
        QByteArray bytes(length, Qt::Uninitialized);
        qint64 got = 0;
        while (got < length) {
            const qint64 n = file.read(bytes.data() + got, length - got);
            if (n <= 0)
                return std::nullopt; // shrank (or could not be read)
            got += n;
        }
        return bytes;
    });
    char more = 0;
    if (!pieces || file.read(&more, 1) != 0)
        return std::nullopt; // grew while it was read
    // Written meanwhile (a read that crosses a truncation may even see zeros where data was).
    struct stat after = {};
    if (::fstat(file.handle(), &after) != 0 || after.st_size != before.st_size ||
        after.st_mtim.tv_sec != before.st_mtim.tv_sec || after.st_mtim.tv_nsec != before.st_mtim.tv_nsec ||
        after.st_ctim.tv_sec != before.st_ctim.tv_sec || after.st_ctim.tv_nsec != before.st_ctim.tv_nsec)
        return std::nullopt;
    return pieces;
}

QString HandOffFormat::tooLargeText()
{
    return QStringLiteral("The file is too large to hand over: at most %1 MB fit on the clipboard.")
        .arg(kMaxFileBytes >> 20);
}

QString HandOffFormat::escapeString(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!$&'()*+,;=:@/?")));
}

QString HandOffFormat::requestUrl(const QString& format, const QString& name)
{
    QString url = format;
    url.replace(QLatin1String("%@"), escapeString(name));
    return url;
}

} // namespace OVBasePackage
