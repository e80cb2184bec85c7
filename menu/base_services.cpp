#include "menu/base_services.h"

#include "platform/ui/url_opener.h"

#include <QUrl>

namespace OVBasePackage {

namespace {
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
    if (text.isEmpty() || !url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return text;
}

bool BaseServices::openLink(const QString& text)
{
    const auto link = linkUrl(text);
    if (!link)
        return false;
    urlOpener().open(*link);
    return true;
}

} // namespace OVBasePackage
