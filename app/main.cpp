#include "app/application.h"
#include "menu/incoming_url_router.h"
#include "platform/core/console.h"
#include "platform/core/single_instance.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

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

    // One copy per user: a later start hands its URLs to the running one and ends here.
    const QStringList urls = incomingUrls(QApplication::arguments());
    platform::SingleInstance instance;
    if (instance.start(urls) == platform::SingleInstance::Role::Forwarded)
        return 0;

    Aurivander::Application app;
    app.start();

    OVBasePackage::IncomingUrlRouter router;
    router.imported = [](const QString& path) {
        platform::Console::print(QStringLiteral("Imported %1").arg(path));
    };
    const auto route = [&app, &router](const QStringList& list) {
        for (const QString& url : list) {
            // The hand-offs need the app's services, which exist once an audio server let the app compose.
            if (!app.isComposed())
                platform::Console::print(
                    QStringLiteral("Incoming URL not taken: %1 (the app has not started)")
                        .arg(url.left(300)));
            else
                router.route(url);
        }
    };
    QObject::connect(&instance, &platform::SingleInstance::received, &qt,
                     [&app, &route](const QStringList& list) {
                         app.window().raise();
                         app.window().activateWindow();
                         route(list);
                     });
    QTimer::singleShot(0, &qt, [&route, urls] { route(urls); });
    return QApplication::exec();
}
