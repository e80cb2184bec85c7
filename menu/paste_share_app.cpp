/*
 * Moves media between this app and a sharing app through the pasteboard, using the per-app texts,
 * types and hooks held in app_. Exporting (the addSoundFrom methods) checks the source and splits
 * it into pieces. It then puts one pasteboard item per piece and opens the sharing app's request
 * URL, or shows the install alert. Importing starts with initiateSoundImport, which needs the
 * callback scheme from the information list. The answer arrives later as a URL that
 * checkPendingImport checks; writeImport gathers the pieces, and importPieces writes them through
 * PasteImport and may add an extension. Every alert goes through showAlertController onto the
 * top-most screen.
 */
#include "menu/paste_share_app.h"

#include "menu/audio_file_type.h"
#include "menu/base_services.h"
#include "menu/handoff_format.h"
#include "menu/paste_import.h"
#include "platform/core/console.h"
#include "platform/core/info_list.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/pasteboard.h"
#include "platform/ui/phone_window.h"
#include "platform/ui/screen.h"
#include "platform/ui/text.h"
#include "platform/ui/url_opener.h"

#include <QApplication>
#include <QFileInfo>
#include <QVariantList>
#include <QVariantMap>

namespace OVBasePackage {

using platform::Console;
using platform::ui::AlertController;

namespace {

// The app window's root screen, else a shown top-level screen; then the last screen it presents.
platform::ui::Screen* topMostScreen()
{
    // A visible phone window with a root screen wins at once; otherwise the first visible
    // top-level Screen is kept, and later ones do not replace it.
    platform::ui::Screen* root = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible())
            continue;
        if (auto* window = qobject_cast<platform::ui::PhoneWindow*>(widget); window && window->rootScreen()) {
            root = window->rootScreen();
            break;
        }
        if (auto* screen = qobject_cast<platform::ui::Screen*>(widget); screen && !root)
            root = screen;
    }
    // Follows the chain of presented screens to its end, so an alert lands above any screen
    // already shown modally.
    while (root && root->presentedScreen())
        root = root->presentedScreen();
    return root;
}

QString okText()
{
    return platform::ui::appText(QStringLiteral("OK"));
}

} // namespace

void PasteShare::showAlertController(AlertController* alert)
{
    // With no screen at all, the alert is presented over nothing instead of being dropped.
    if (auto* screen = topMostScreen())
        screen->presentAlert(alert);
    else
        alert->presentOver(nullptr);
}

void PasteShare::openURL(const QString& url)
{
    BaseServices::open(url);
}

bool PasteShare::fileIsMIDI(const QString& path)
{
    return AudioFileType::fileIsMIDI(path);
}

std::optional<QString> PasteShare::findFileType(const QString& path)
{
    return AudioFileType::findFileType(path);
}

QString PasteShare::escapeString(const QString& text)
{
    return HandOffFormat::escapeString(text);
}

bool PasteShare::addSoundFromURL(const QUrl& url, const QString& name) const
{
    return addSoundFromPath(url.toLocalFile(), name);
}

bool PasteShare::addSoundFromPath(const QString& path, const QString& name) const
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        showSorry(QStringLiteral("The file does not exist!"));
        return false;
    }
    // The size is checked before reading, so a file over the hand-off limit is never read.
    if (info.size() > HandOffFormat::kMaxFileBytes) {
        showSorry(HandOffFormat::tooLargeText());
        return false;
    }
    // Streamed into its pieces: the file is never held whole besides them.
    const auto pieces = HandOffFormat::chunksOfFile(path);
    // An empty file is refused like a failed read, with the no-bytes message, so nothing reaches
    // the pasteboard.
    if (!pieces || info.size() == 0) {
        showSorry(app_.noBytesMessage);
        return false;
    }
    return sendPieces(*pieces, name);
}

bool PasteShare::addSoundFromData(const std::optional<QByteArray>& data, const QString& name) const
{
    // A missing buffer and an empty one both count as nothing to send.
    if (!data || data->isEmpty()) {
        showSorry(app_.noBytesMessage);
        return false;
    }
    return sendPieces(HandOffFormat::chunks(data->constData(), data->size()), name);
}

void PasteShare::showSorry(const QString& message) const
{
    auto* alert = new AlertController(QStringLiteral("Sorry"), message);
    alert->addAction(okText());
    showAlertController(alert);
}

bool PasteShare::sendPieces(const QList<QByteArray>& pieces, const QString& name) const
{
    QList<platform::ui::PasteboardItem> items;
    items.reserve(pieces.size());
    // Each piece becomes its own item with the single type app_.itemType; writeImport later
    // collects them back in the same order.
    for (const QByteArray& piece : pieces)
        items.append(platform::ui::PasteboardItem{{app_.itemType, piece}});
    // The pasteboard is filled before the check, so the pieces stay copied even when the sharing
    // app cannot be opened and the install alert follows instead.
    BaseServices::pasteboard().setItems(items);

    const QString url = HandOffFormat::requestUrl(app_.exportFormat, name);
    if (BaseServices::urlOpener().canOpen(url)) {
        openURL(url);
        return true;
    }
    showInstallAlert(app_.copiedMessage);
    return false;
}

void PasteShare::showInstallAlert(const QString& message) const
{
    auto* alert = new AlertController(app_.appName, message);
    alert->addAction(QStringLiteral("Cancel"), AlertController::ActionStyle::Cancel);
    alert->addAction(QStringLiteral("OK"), AlertController::ActionStyle::Default,
                     [page = app_.downloadPage] { openURL(page); });
    showAlertController(alert);
}

QString PasteShare::findCallbackScheme() const
{
    const QVariant types = platform::InfoList::main().value(QStringLiteral("CFBundleURLTypes"));
    // An entry of the wrong shape is skipped rather than ending the search, and the first string
    // scheme that ends with callbackSuffix, compared with case, is returned.
    if (types.typeId() != QMetaType::QVariantList)
        return {};
    for (const QVariant& entry : types.toList()) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariant schemes = entry.toMap().value(QStringLiteral("CFBundleURLSchemes"));
        if (schemes.typeId() != QMetaType::QVariantList)
            continue;
        for (const QVariant& scheme : schemes.toList())
            if (scheme.typeId() == QMetaType::QString && scheme.toString().endsWith(app_.callbackSuffix))
                return scheme.toString();
    }
    return {};
}

bool PasteShare::initiateSoundImport() const
{
    const QString callback = findCallbackScheme();
    if (callback.isEmpty()) {
        auto* alert =
            new AlertController(QStringLiteral("Missing callback URL"), app_.missingCallbackMessage);
        alert->addAction(QStringLiteral("OK"));
        showAlertController(alert);
        return false;
    }
    // Every "%@" in importFormat is replaced by the callback scheme, so the sharing app knows
    // where to send media back.
    const QString request = QString(app_.importFormat).replace(QLatin1String("%@"), callback);
    if (BaseServices::urlOpener().canOpen(request)) {
        openURL(request);
        return true;
    }
    // When the sharing app cannot be opened, the pasteboard decides: any item holding any of
    // pastedTypes counts as pasted media.
    bool pasted = false;
    for (const auto& item : BaseServices::pasteboard().items())
        for (const QString& type : app_.pastedTypes)
            pasted = pasted || item.contains(type);
    showInstallAlert((pasted ? app_.pastedMessage : app_.notPastedMessage) + app_.installPitch);
    if (!pasted)
        return false;
    // After a paste by hand, the app opens its own callback scheme, so the pasted media comes back
    // in as an incoming request; the install alert is shown in both cases.
    openURL(callback + QStringLiteral("://") + app_.pastedHost);
    return true;
}

std::optional<QString> PasteShare::writeImport(const QString& name) const
{
    if (app_.logImports)
        Console::log(QStringLiteral("Write Sound Import: %1").arg(name));
    QList<QByteArray> pieces;
    // Items without app_.itemType are skipped; the others keep pasteboard order, which is the
    // order the pieces were sent in.
    for (const auto& item : BaseServices::pasteboard().items())
        if (item.contains(app_.itemType))
            pieces.append(item.value(app_.itemType));
    return importPieces(name, pieces);
}

std::optional<QString> PasteShare::importPieces(const QString& name, const QList<QByteArray>& pieces,
                                                QString* reason) const
{
    if (pieces.isEmpty()) {
        if (reason)
            *reason = QStringLiteral("nothing was pasted");
        return std::nullopt;
    }

    const QString folder = app_.importFolder();
    if (app_.logImports)
        Console::log(QStringLiteral("Path: %1").arg(folder + QLatin1Char('/') + name));
    QString error;
    const auto written = PasteImport::writePieces(folder, name, pieces, error);
    if (!written) {
        if (app_.logImports)
            Console::log(QStringLiteral("Failed to create handle"));
        // A failure always reaches the console with its reason; the step-by-step log lines appear
        // only when logImports is set.
        Console::print(QStringLiteral("The pasted file %1 was not imported: %2").arg(name, error));
        if (reason)
            *reason = error;
        return std::nullopt;
    }
    if (app_.logImports)
        Console::log(QStringLiteral("Import filename: %1").arg(*written));
    // A name that already has a suffix (text after its last dot) is kept as written; only a bare
    // name is offered an extension by extensionFor.
    if (!QFileInfo(name).suffix().isEmpty())
        return written;
    const auto extension = app_.extensionFor(*written);
    if (!extension)
        return written;
    if (app_.logImports)
        Console::log(QStringLiteral("Import extension found: %1").arg(*extension));
    // A failed rename is not an error: the file stays at its written path, and that path is
    // returned.
    if (const auto moved = PasteImport::addExtension(*written, *extension))
        return moved;
    if (app_.logImports)
        Console::log(QStringLiteral("Import Failed to move to path with extension"));
    return written;
}

void PasteShare::logPending(const QString& url) const
{
    if (app_.logPendingUrl)
        Console::log(QStringLiteral("Pending import URL: %1 (%2)").arg(url, PasteImport::hostOf(url)));
}

bool PasteShare::checkPendingImport(const QString& url,
                                    const std::function<void(const QString&)>& handled) const
{
    logPending(url);
    // requestedName compares the URL's scheme with this callback scheme and acceptedSchemes(); a
    // URL it does not take ends here with false and nothing written.
    const auto name = PasteImport::requestedName(url, findCallbackScheme());
    if (!name)
        return false;
    const auto written = writeImport(*name);
    if (!written)
        return false;
    // handled may be empty; it runs only after a file was written, with that file's final path,
    // extension included.
    if (handled)
        handled(*written);
    return true;
}

} // namespace OVBasePackage
