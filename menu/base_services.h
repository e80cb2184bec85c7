#pragma once

#include <QString>

#include <optional>

#include "platform/services/app_services.h"

namespace OVBasePackage {

// Where the base package's rows and hand-offs find the services (URL opener, general pasteboard, mail): the
// app's service bundle, installed by the composition root (or a test) before the first menu opens. There is
// no fallback: a service used before it was installed stops the program with its name. Main thread.
class BaseServices
{
public:
    static platform::ui::UrlOpener& urlOpener();
    static platform::ui::Pasteboard& pasteboard();
    static platform::services::Mail& mail();
    // Installs the bundle (a copy of its pointers; the services stay the caller's). An empty bundle
    // uninstalls.
    static void install(const platform::services::AppServices& services);

    // The text when it forms an absolute URL (a scheme, no blanks or other characters a URL cannot hold).
    static std::optional<QString> linkUrl(const QString& text);
    // Hands text to the URL opener when it forms a URL; otherwise nothing. Returns whether it was handed on.
    // When no program opens it, an alert says so (sayLinkNotOpened).
    static bool openLink(const QString& text);
    // Hands url to the URL opener as it is (a hand-off already checked with canOpen); the same alert when no
    // program took it.
    static void open(const QString& url);
    // The alert "Cannot Open Link": which link, and that it can be copied ("Copy Link") to open it by hand.
    static void sayLinkNotOpened(const QString& url);
};

} // namespace OVBasePackage
