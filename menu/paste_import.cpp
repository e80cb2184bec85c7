#include "menu/paste_import.h"

#include "platform/core/durable_file.h"
#include "platform/core/safe_file_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace OVBasePackage {

namespace {

// The name to try on attempt n for name: the name itself first, then "<stem>_<n>" before the same extension
// ("Take1.m4a", "Take1_1.m4a", "Take1_2.m4a"; "Song", "Song_1").
QString candidateName(const QString& name, int attempt)
{
    if (attempt == 0)
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const bool hasExtension = dot > 0;
    const QString stem = hasExtension ? name.left(dot) : name;
    const QString extension = hasExtension ? name.mid(dot) : QString();
    return stem + QLatin1Char('_') + QString::number(attempt) + extension;
}

constexpr int kNameAttempts = 1000;

// Moves from into folder under name, or the next free name after it: never over anything that is there (a
// file, a link, a folder). The path it got, or nothing with the reason in error (from stays then).
std::optional<QString> placeUnderFreeName(const QString& from, const QString& folder, const QString& name,
                                          QString& error)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QString candidate = candidateName(name, attempt);
        if (!platform::SafeFileName::isSafeComponent(candidate))
            break;
        const QString target = QDir(folder).filePath(candidate);
        switch (platform::DurableFile::moveIfFree(from, target, error)) {
        case platform::DurableFile::Outcome::done:
            return target;
        case platform::DurableFile::Outcome::taken:
            continue;
        case platform::DurableFile::Outcome::failed:
            return std::nullopt;
        }
    }
    error = QStringLiteral("no free name for %1").arg(name);
    return std::nullopt;
}

} // namespace

const QStringList& PasteImport::acceptedSchemes()
{
    static const QStringList schemes{
        QStringLiteral("polivant"),       QStringLiteral("polivantpro"),
        QStringLiteral("glanzet"),        QStringLiteral("glanzetpro"),
        QStringLiteral("trevanna"),       QStringLiteral("trevannapro"),
        QStringLiteral("trmultitrack"),   QStringLiteral("trmultitrackpro"),
        QStringLiteral("trevannavideo"),  QStringLiteral("trevannavideopro"),
        QStringLiteral("trevannacamera"), QStringLiteral("trevannacamerapro"),
        QStringLiteral("lumbrose"),       QStringLiteral("lumbrosepro"),
        QStringLiteral("denoira"),        QStringLiteral("denoirapro"),
        QStringLiteral("tamberly"),       QStringLiteral("tamberlypro"),
        QStringLiteral("aurivander"),     QStringLiteral("aurivanderpro"),
        QStringLiteral("oskira"),         QStringLiteral("oskirapro"),
    };
    return schemes;
}

QString PasteImport::hostOf(const QString& url)
{
    const qsizetype schemeEnd = url.indexOf(QLatin1String("://"));
    if (schemeEnd <= 0)
        return {};
    const QString rest = url.mid(schemeEnd + 3);
    qsizetype hostEnd = rest.size();
    for (const QChar stop : {QChar(u'/'), QChar(u'?'), QChar(u'#')}) {
        const qsizetype at = rest.indexOf(stop);
        if (at >= 0 && at < hostEnd)
            hostEnd = at;
    }
    return rest.left(hostEnd);
}

std::optional<QString> PasteImport::requestedName(const QString& url, const QString& callbackScheme)
{
    // Read from the text itself: a parsed URL would lower-case the host and re-encode the name.
    const qsizetype schemeEnd = url.indexOf(QLatin1String("://"));
    if (schemeEnd <= 0)
        return std::nullopt;
    const QString scheme = url.left(schemeEnd).toLower();
    const bool callback = !callbackScheme.isEmpty() && scheme == callbackScheme.toLower();
    if (!callback && !acceptedSchemes().contains(scheme))
        return std::nullopt;

    const QString host = hostOf(url);
    if (!host.startsWith(QLatin1String("addFromPaste"), Qt::CaseInsensitive))
        return std::nullopt;

    QString raw = host;
    const qsizetype question = url.indexOf(QLatin1Char('?'));
    if (question >= 0) {
        const qsizetype next = url.indexOf(QLatin1Char('?'), question + 1);
        raw = url.mid(question + 1, next < 0 ? -1 : next - question - 1);
    }
    const QString name = QUrl::fromPercentEncoding(raw.toUtf8());
    if (!platform::SafeFileName::isSafeComponent(name))
        return std::nullopt;
    return name;
}

std::optional<QString> PasteImport::writePieces(const QString& folder, const QString& name,
                                                const QList<QByteArray>& pieces, QString& error,
                                                qint64 maxBytes)
{
    if (!platform::SafeFileName::isSafeComponent(name)) {
        error = QStringLiteral("the name is not a plain file name");
        return std::nullopt;
    }
    if (pieces.isEmpty()) {
        error = QStringLiteral("nothing was pasted");
        return std::nullopt;
    }
    // No bytes at all is a read of the clipboard that did not complete (the program that held it gave up or
    // was given up on), never an empty file: a sender hands over no empty file.
    qint64 total = 0;
    for (const QByteArray& piece : pieces)
        total += piece.size();
    if (total == 0) {
        error = QStringLiteral("the pasted data came back empty");
        return std::nullopt;
    }
    if (total > maxBytes) {
        error = QStringLiteral("the pasted file is larger than %1 bytes").arg(maxBytes);
        return std::nullopt;
    }
    if (folder.isEmpty()) {
        error = QStringLiteral("there is no private folder to write into");
        return std::nullopt;
    }
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("the folder %1 cannot be made").arg(folder);
        return std::nullopt;
    }
    // Written under a name of the app's own, then moved to the asked-for name or the next free one: an
    // import never replaces a file, nor writes through a link.
    const QString temp = platform::DurableFile::createHiddenTemp(QDir(folder).filePath(name), error);
    if (temp.isEmpty())
        return std::nullopt;
    QFile file(temp);
    bool written = file.open(QIODevice::WriteOnly);
    for (qsizetype i = 0; written && i < pieces.size(); ++i)
        written = file.write(pieces[i]) == pieces[i].size();
    if (!written)
        error = file.errorString();
    file.close();
    std::optional<QString> placed;
    if (written && platform::DurableFile::sync(temp, error))
        placed = placeUnderFreeName(temp, folder, name, error);
    if (!placed)
        QFile::remove(temp);
    return placed;
}

std::optional<QString> PasteImport::addExtension(const QString& path, const QString& extension)
{
    const QFileInfo info(path);
    QString error;
    return placeUnderFreeName(path, info.path(), info.fileName() + QLatin1Char('.') + extension, error);
}

} // namespace OVBasePackage
