#include "menu/paste_import.h"

#include "platform/core/safe_file_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

namespace OVBasePackage {

namespace {

// Replaces whatever file or link is at path so that a write never goes through a link out of the folder.
bool clearTarget(const QString& path, QString& error)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    if (info.isDir() && !info.isSymLink()) {
        error = QStringLiteral("a folder of that name is in the way");
        return false;
    }
    if (!QFile::remove(path)) {
        error = QStringLiteral("the earlier file could not be removed");
        return false;
    }
    return true;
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
    qint64 total = 0;
    for (const QByteArray& piece : pieces)
        total += piece.size();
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
    const QString target = QDir(folder).filePath(name);
    if (!clearTarget(target, error))
        return std::nullopt;
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return std::nullopt;
    }
    for (const QByteArray& piece : pieces) {
        if (file.write(piece) != piece.size()) {
            error = file.errorString();
            file.cancelWriting();
            return std::nullopt;
        }
    }
    if (!file.commit()) {
        error = file.errorString();
        return std::nullopt;
    }
    return target;
}

std::optional<QString> PasteImport::addExtension(const QString& path, const QString& extension)
{
    const QString moved = path + QLatin1Char('.') + extension;
    QString error;
    if (!platform::SafeFileName::isSafeComponent(QFileInfo(moved).fileName()) || !clearTarget(moved, error))
        return std::nullopt;
    if (!QFile::rename(path, moved))
        return std::nullopt;
    return moved;
}

} // namespace OVBasePackage
