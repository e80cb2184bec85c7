#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace OVBasePackage {

// The format in which the maker's apps hand media to one another: the file's bytes on the pasteboard in
// pieces, and a request URL "<scheme>://addFromPaste?<escaped name>". Any thread.
struct HandOffFormat
{
    static constexpr qint64 kChunkBytes = 5242880; // 5 MiB
    // The largest file handed over: the clipboard holds all of it in memory.
    static constexpr qint64 kMaxFileBytes = qint64(512) << 20;
    static inline const QString kAudioType = QStringLiteral("public.audio");
    static inline const QString kMovieType = QStringLiteral("public.movie");

    // How many pieces a file of size bytes travels in: size / 5 MiB + 1, so an exact multiple (an empty file
    // too) ends with an empty piece.
    static qint64 chunkCount(qint64 size) { return size / kChunkBytes + 1; }
    // The pieces, in file order; piece i holds the bytes from i × 5 MiB on, at most 5 MiB of them. Each piece
    // is copied once out of data.
    static QList<QByteArray> chunks(const char* data, qint64 size);

    // The bytes of the file at path, read into pieces: memory holds the pieces and nothing more. Nothing when
    // the file cannot be read, is not a regular file (never blocking on a FIFO), holds more than maxBytes or
    // changes its length while it is read.
    static std::optional<QList<QByteArray>> chunksOfFile(const QString& path,
                                                         qint64 maxBytes = kMaxFileBytes);
    // The alert text for a file above kMaxFileBytes.
    static QString tooLargeText();

    // Percent-encodes every character outside the characters a URL query may hold
    // (letters, digits and -._~!$&'()*+,;=:@/?), as UTF-8.
    static QString escapeString(const QString& text);
    // format with the escaped name put in for "%@".
    static QString requestUrl(const QString& format, const QString& name);
};

} // namespace OVBasePackage
