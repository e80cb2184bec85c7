#pragma once

#include <QString>

#include <optional>

namespace platform::ui {
class Pasteboard;
class UrlOpener;
} // namespace platform::ui

namespace platform::services {
class Mail;
}

namespace OVBasePackage {

// The platform services the base package reaches for on its own (the phone's shared application and general
// pasteboard, the mail composer): the system's unless the app or a test installs others. Main thread.
class BaseServices
{
public:
    static platform::ui::UrlOpener& urlOpener();
    static platform::ui::Pasteboard& pasteboard();
    static platform::services::Mail& mail();
    // Installs services (nullptr restores the system's). The caller keeps ownership.
    static void install(platform::ui::UrlOpener* opener, platform::ui::Pasteboard* pasteboard,
                        platform::services::Mail* mail = nullptr);

    // The text when it forms an absolute URL (a scheme, no blanks or other characters a URL cannot hold).
    static std::optional<QString> linkUrl(const QString& text);
    // Hands text to the URL opener when it forms a URL; otherwise nothing. Returns whether it was handed on.
    static bool openLink(const QString& text);
};

} // namespace OVBasePackage
