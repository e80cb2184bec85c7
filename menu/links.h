#pragma once

#include <QString>

#include <optional>

namespace platform::ui {
class UrlOpener;
}

namespace OVBasePackage {

// How the base package opens links and other apps: through one URL opener, the system's unless the app or a
// test installs another. Main thread.
class Links
{
public:
    static platform::ui::UrlOpener& opener();
    // Installs opener (nullptr restores the system's). The caller keeps ownership.
    static void install(platform::ui::UrlOpener* opener);

    // The text when it forms an absolute URL (a scheme, no blanks or other characters a URL cannot hold).
    static std::optional<QString> url(const QString& text);
    // Hands text to the opener when it forms a URL; otherwise nothing. Returns whether it was handed on.
    static bool open(const QString& text);
};

} // namespace OVBasePackage
