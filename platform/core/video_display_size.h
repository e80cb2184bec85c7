#pragma once

#include <QSizeF>
#include <QString>
#include <QUrl>

#include <optional>

namespace platform {

// The display size of the first video track of an MP4/QuickTime file: the track's coded size turned by the
// track's matrix (a track rotated by 90° gives a portrait size), as absolute width and height. Nothing when
// the file cannot be read, has no video track, or the size has a zero side (it would give no proportion).
// Any thread.
std::optional<QSizeF> videoDisplaySize(const QString& path);
// The same for a file URL.
inline std::optional<QSizeF> videoDisplaySize(const QUrl& url)
{
    return url.isLocalFile() ? videoDisplaySize(url.toLocalFile()) : std::nullopt;
}

} // namespace platform
