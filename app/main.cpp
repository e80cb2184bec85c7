#include "app/application.h"
#include "menu/incoming_url_router.h"
#include "platform/core/console.h"
#include "platform/core/single_instance.h"

#include <QApplication>

#include <cstdio>
#include <memory>

namespace {

// The URLs the desktop opened the program with (its own schemes, from the desktop entry's "%u").
QStringList incomingUrls(const QStringList& arguments)
{
    QStringList urls;
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (arguments[i].contains(QLatin1String("://")))
            urls.append(arguments[i]);
    return urls;
}

} // namespace

int main(int argc, char** argv)
{
    if (const auto problem = Aurivander::Application::displayProblem()) {
        std::fprintf(stderr, "%s\n", qPrintable(*problem));
        return 1;
    }
    Aurivander::Application::catchDisplayFailure();
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Aurivander"));
    QApplication::setDesktopFileName(QStringLiteral("aurivander"));

    // One copy per user: a later start hands its URLs to the running one and ends here. The URLs, this
    // start's own first, reach the router one per event-loop turn.
    const QStringList urls = incomingUrls(QApplication::arguments());
    platform::SingleInstance instance;
    std::unique_ptr<Aurivander::Application> app;
    OVBasePackage::IncomingUrlRouter router;
    router.imported = [](const QString& path) {
        platform::Console::print(QStringLiteral("Imported %1").arg(path));
    };
    QObject::connect(&instance, &platform::SingleInstance::activated, &qt, [&app] {
        if (app) {
            app->window().raise();
            app->window().activateWindow();
        }
    });
    QObject::connect(&instance, &platform::SingleInstance::received, &qt,
                     [&app, &router](const QString& url) {
                         // The hand-offs need the app's services, which exist once an audio server let the
                         // app compose.
                         if (!app || !app->isComposed())
                             platform::Console::print(
                                 QStringLiteral("Incoming URL not taken: %1 (the app has not started)")
                                     .arg(url.left(300)));
                         else
                             router.route(url);
                     });
    switch (instance.start(urls)) {
    case platform::SingleInstance::Role::Forwarded:
        return 0;
    case platform::SingleInstance::Role::Unanswered:
    case platform::SingleInstance::Role::Refused:
        return 1; // said on the console; never a second copy
    case platform::SingleInstance::Role::Primary:
    case platform::SingleInstance::Role::Failed:
        break;
    }

    app = std::make_unique<Aurivander::Application>();
    app->start();
    return QApplication::exec();
}
