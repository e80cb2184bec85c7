/*
 * Names, numbers and checks recording files. uniqueFileName steps through numbered stems until one
 * exists under neither extension and matches no reserved stem; whyUnplayable opens a decoder and
 * strips the path from its error.
 */
#include "engine/recording.h"

#include "engine/time_text.h"
#include "platform/audio/m4a_codec.h"

#include <QFileInfo>

#include <cmath>

namespace Aurivander {

QString Recording::durationString() const
{
    return clockText(duration);
}

QString datedBaseName(const QDateTime& when)
{
    const QDate day = when.date();
    return QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
}

QString fileStem(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // No dot returns the whole name; "a.b.m4a" gives "a.b".
    return dot < 0 ? fileName : fileName.left(dot);
}

QString uniqueFileName(const QString& folder, const QString& base, int index, const QString& fileExtension,
                       const QStringList& reserved)
{
    // Reserved names are compared by stem, so a reserved "x.caf" also blocks "x.m4a".
    QStringList reservedStems;
    for (const QString& name : reserved)
        reservedStems.append(fileStem(name));
    // With base "x" and index 0: "x.m4a" existing moves on to "x_1.m4a". The loop only ends on a
    // free name.
    for (int i = index;; ++i) {
        const QString stem = i < 1 ? base : base + QLatin1Char('_') + QString::number(i);
        const QString candidate = stem + QLatin1Char('.') + fileExtension;
        const QString prefix = folder + QLatin1Char('/') + stem + QLatin1Char('.');
        if (!QFileInfo::exists(prefix + fileExtension) &&
            !QFileInfo::exists(prefix + QStringLiteral("caf")) && !reservedStems.contains(stem))
            return candidate;
    }
}

std::optional<QString> whyUnplayable(const QString& path)
{
    std::string error;
    if (platform::audio::openDecoder(path.toStdString(), 0.0, error))
        return std::nullopt;
    return reasonWithoutPath(QString::fromStdString(error), path);
}

QString reasonWithoutPath(const QString& error, const QString& path)
{
    const QString prefix = path + QStringLiteral(": ");
    // "p: file is empty" for path "p" gives "file is empty"; any other text is returned whole.
    return error.startsWith(prefix) ? error.mid(prefix.size()) : error;
}

} // namespace Aurivander
