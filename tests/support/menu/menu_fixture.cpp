/*
 * Sets up and tears down the stage for menu tests. The constructor puts the manual UI clock in
 * place, installs the fake services, and shows a 390×844 host screen. The destructor undoes this
 * in the opposite order: alerts closed, host destroyed, events drained, services cleared, clock
 * scope released last. screenshot checks a widget for clipped text and faint titles before saving
 * a grab of it.
 */
#include "tests/support/menu/menu_fixture.h"

#include "menu/base_services.h"
#include "platform/ui/alert_controller.h"
#include "tests/support/build_paths.h"
#include "tests/support/event_wait/event_wait.h"
#include "tests/support/screenshot/clipped_text.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

namespace testing_support {

MenuFixture::MenuFixture()
{
    clockScope = std::make_unique<platform::ui::ScopedUiClock>(clock);
    OVBasePackage::BaseServices::install(services());
    host = std::make_unique<platform::ui::Screen>();
    host->resize(390, 844);
    host->setBackgroundColor(QColor(0xf2, 0xf2, 0xf7));
    host->show();
    host->loadViewIfNeeded();
}

platform::services::AppServices MenuFixture::services()
{
    // Designated initializers: any field not named keeps its default.
    return {.pasteboard = &pasteboard, .urlOpener = &opener, .mail = &mail};
}

void MenuFixture::installServices(platform::ui::UrlOpener* urlOpener, platform::ui::Pasteboard* board)
{
    // Fields not replaced, such as mail, stay the fixture's fakes.
    auto bundle = services();
    bundle.urlOpener = urlOpener;
    bundle.pasteboard = board;
    OVBasePackage::BaseServices::install(bundle);
}

MenuFixture::~MenuFixture()
{
    closeAlerts();
    host.reset();
    // Draining after the host is destroyed lets its deferred deletions run while the services are
    // still installed.
    drain();
    OVBasePackage::BaseServices::install({});
    clockScope.reset();
}

void MenuFixture::drain()
{
    testing_support::drainEvents();
    // Runs deletions queued by deleteLater, which the general drain is not relied on to do.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

platform::ui::AlertController* MenuFixture::lastAlert()
{
    const auto alerts = platform::ui::AlertController::openAlerts();
    return alerts.isEmpty() ? nullptr : alerts.last();
}

void MenuFixture::closeAlerts()
{
    // The loop walks the list openAlerts returned before any alert was deleted.
    for (auto* alert : platform::ui::AlertController::openAlerts())
        delete alert;
}

QString MenuFixture::screenshot(QWidget* widget, const QString& name)
{
    const QString folder = testing_support::screenshotDir();
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    const QStringList clipped = clippedTexts(*widget);
    // EXPECT_TRUE does not stop the test, so the image is saved even when text is clipped.
    EXPECT_TRUE(clipped.isEmpty()) << name.toStdString() << " cuts off: "
                                   << clipped.join(QStringLiteral("; ")).toStdString();
    const QStringList faint = hardToReadTitles(*widget);
    EXPECT_TRUE(faint.isEmpty()) << name.toStdString() << " has titles hard to read: "
                                 << faint.join(QStringLiteral("; ")).toStdString();
    return widget->grab().save(path) ? path : QString();
}

} // namespace testing_support
