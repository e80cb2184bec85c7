/*
 * Sends links to one replaceable opener, after checking that the text parses as an absolute URL.
 */
#include "menu/links.h"

#include "platform/ui/url_opener.h"

#include <QUrl>

namespace OVBasePackage {

namespace {
platform::ui::UrlOpener* installed = nullptr;
}

platform::ui::UrlOpener& Links::opener()
{
    static platform::ui::SystemUrlOpener system;
    return installed ? *installed : system;
}

void Links::install(platform::ui::UrlOpener* opener)
{
    installed = opener;
}

std::optional<QString> Links::url(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    // StrictMode rejects text a URL cannot hold, such as a blank. A scheme is required, so a
    // relative path like "faq/" is refused.
    if (text.isEmpty() || !url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return text;
}

bool Links::open(const QString& text)
{
    const auto link = url(text);
    if (!link)
        return false;
    opener().open(*link);
    return true;
}

} // namespace OVBasePackage
