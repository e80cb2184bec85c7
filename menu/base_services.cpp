/*
 * Keeps a process-wide copy of the service bundle, hands out its services and opens links with an
 * alert as a fallback. Each accessor goes through platform::services::required, so it depends on
 * install() having run first. openLink checks the text with linkUrl. open then passes the URL to
 * the opener, whose callback raises sayLinkNotOpened when nothing opened it.
 */
#include "menu/base_services.h"

#include "platform/core/console.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/pasteboard.h"
#include "platform/ui/url_opener.h"

#include <QApplication>
#include <QUrl>

namespace OVBasePackage {

namespace {
// Default-constructed until install() replaces it as a whole.
platform::services::AppServices installed;
} // namespace

platform::ui::UrlOpener& BaseServices::urlOpener()
{
    return platform::services::required(installed.urlOpener, "URL opener");
}

platform::ui::Pasteboard& BaseServices::pasteboard()
{
    return platform::services::required(installed.pasteboard, "pasteboard");
}

platform::services::Mail& BaseServices::mail()
{
    return platform::services::required(installed.mail, "mail");
}

void BaseServices::install(const platform::services::AppServices& services)
{
    installed = services;
}

std::optional<QString> BaseServices::linkUrl(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    // Example: a bare word such as "hello" has no scheme, so the result is nothing.
    if (text.isEmpty() || !url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    // Returns the original text rather than the parsed URL, so what is handed on is exactly what
    // the user gave.
    return text;
}

bool BaseServices::openLink(const QString& text)
{
    const auto link = linkUrl(text);
    if (!link)
        return false;
    open(*link);
    return true;
}

void BaseServices::open(const QString& url)
{
    // The callback captures url by value because it may run after open() has returned.
    urlOpener().open(url, [url](bool opened) {
        if (!opened)
            sayLinkNotOpened(url);
    });
}

void BaseServices::sayLinkNotOpened(const QString& url)
{
    // Where no program takes the link (no browser set up, say), the press must not pass as done: the user
    // is told, and can take the link along.
    platform::Console::print(QStringLiteral("Could not open %1").arg(url));
    auto* alert = new platform::ui::AlertController(
        QStringLiteral("Cannot Open Link"),
        QStringLiteral("No program on this computer opens %1. Copy the link and open it in your browser.")
            .arg(url));
    alert->addAction(QStringLiteral("Copy Link"), platform::ui::AlertController::ActionStyle::Default, [url] {
        // Puts the link on the pasteboard as UTF-8 plain text, the only item it holds.
        pasteboard().setItems({platform::ui::PasteboardItem{{QStringLiteral("text/plain"), url.toUtf8()}}});
    });
    alert->addAction(QStringLiteral("Close"), platform::ui::AlertController::ActionStyle::Cancel);
    alert->presentOver(QApplication::activeWindow());
}

} // namespace OVBasePackage
