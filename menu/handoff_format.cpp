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
    if (size > 0) {
        if (uchar* mapped = file.map(0, size)) {
            auto pieces = chunks(reinterpret_cast<const char*>(mapped), size);
            file.unmap(mapped);
            return pieces;
        }
    }
    // Not mappable (empty, or a file system that cannot map): one plain read.
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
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
