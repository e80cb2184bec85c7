#include "menu/base_services.h"

#include "platform/services/services.h"
#include "platform/ui/pasteboard.h"
#include "platform/ui/url_opener.h"

#include <QUrl>

namespace OVBasePackage {

namespace {
platform::ui::UrlOpener* installedOpener = nullptr;
platform::ui::Pasteboard* installedPasteboard = nullptr;
platform::services::Mail* installedMail = nullptr;

platform::ui::SystemUrlOpener& systemOpener()
{
    static platform::ui::SystemUrlOpener system;
    return system;
}
} // namespace

platform::ui::UrlOpener& BaseServices::urlOpener()
{
    return installedOpener ? *installedOpener : systemOpener();
}

platform::ui::Pasteboard& BaseServices::pasteboard()
{
    static platform::ui::SystemPasteboard system;
    return installedPasteboard ? *installedPasteboard : system;
}

platform::services::Mail& BaseServices::mail()
{
    static platform::services::DesktopMail system(systemOpener());
    return installedMail ? *installedMail : system;
}

void BaseServices::install(platform::ui::UrlOpener* opener, platform::ui::Pasteboard* pasteboard,
                           platform::services::Mail* mail)
{
    installedOpener = opener;
    installedPasteboard = pasteboard;
    installedMail = mail;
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
