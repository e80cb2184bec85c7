#pragma once

#include "platform/services/app_services.h"
#include "platform/services/fake_services.h"
#include "platform/ui/pasteboard.h"
#include "platform/ui/screen.h"
#include "platform/ui/ui_clock.h"
#include "platform/ui/url_opener.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_home.h"

#include <QString>

#include <memory>

namespace platform::ui {
class AlertController;
}

namespace testing_support {

// A fresh install with recording fakes in place of the URL opener, pasteboard and mail, a hand-driven UI
// clock, captured console lines, and a shown phone-sized screen to present from.
class MenuFixture
{
public:
    MenuFixture();
    ~MenuFixture();
    MenuFixture(const MenuFixture&) = delete;
    MenuFixture& operator=(const MenuFixture&) = delete;

    // The fakes as a service bundle (what BaseServices has installed).
    platform::services::AppServices services();
    // Installs the fakes' bundle with another URL opener and pasteboard in their place.
    void installServices(platform::ui::UrlOpener* opener, platform::ui::Pasteboard* pasteboard);
    // Runs queued main-queue work.
    static void drain();
    // The alert opened last, or null.
    static platform::ui::AlertController* lastAlert();
    static void closeAlerts();
    // Renders widget into <build>/screenshots/<name>.png; returns the path (empty on failure).
    static QString screenshot(QWidget* widget, const QString& name);

    TempHome home;
    ConsoleCapture console;
    platform::ui::FakeUrlOpener opener;
    platform::ui::FakePasteboard pasteboard;
    platform::services::FakeMail mail;
    platform::ui::ManualUiClock clock;
    std::unique_ptr<platform::ui::ScopedUiClock> clockScope;
    std::unique_ptr<platform::ui::Screen> host;
};

} // namespace testing_support
