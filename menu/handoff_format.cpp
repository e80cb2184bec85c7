#include "menu/handoff_format.h"

#include <QFile>
#include <QUrl>

#include <algorithm>

namespace OVBasePackage {

QList<QByteArray> HandOffFormat::chunks(const char* data, qint64 size)
{
    QList<QByteArray> pieces;
    const qint64 count = chunkCount(size);
    pieces.reserve(count);
    for (qint64 i = 0; i < count; ++i) {
        const qint64 offset = i * kChunkBytes;
        const qint64 length = std::min(kChunkBytes, size - offset);
        pieces.append(QByteArray(data + offset, length));
    }
    return pieces;
}

std::optional<QList<QByteArray>> HandOffFormat::chunksOfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size();
    // Each piece is copied straight out of a mapped window of the file, and the window is let go before the
    // next one: the file is read once and held in memory once.
    QList<QByteArray> pieces;
    const qint64 count = chunkCount(size);
    pieces.reserve(count);
    for (qint64 i = 0; i < count; ++i) {
        const qint64 offset = i * kChunkBytes;
        const qint64 length = std::min(kChunkBytes, size - offset);
        if (length == 0) {
            pieces.append(QByteArray());
            continue;
        }
        uchar* window = file.map(offset, length);
        if (!window)
            break;
        pieces.append(QByteArray(reinterpret_cast<const char*>(window), length));
        file.unmap(window);
    }
    if (pieces.size() == count)
        return pieces;

    // Not mappable (a file system that cannot map): one plain read.
    file.seek(0);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError || bytes.size() != size)
        return std::nullopt;
    return chunks(bytes.constData(), bytes.size());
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
