#include "app/application.h"
#include "engine/ov_audio_engine.h"
#include "menu/incoming_url_router.h"
#include "menu/ov_player_view_controller.h"
#include "platform/core/app_paths.h"
#include "platform/core/console.h"
#include "platform/core/process_end.h"
#include "platform/core/single_instance.h"
#include "platform/ui/accessibility_bus_guard.h"
#include "platform/ui/document_picker.h"

#include <QApplication>

#include <cstdio>
#include <memory>
#include <utility>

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
    // An accessibility inspector's calls must never reach the screen-reader bridge malformed.
    platform::ui::AccessibilityBusGuard::install();
    platform::ui::keepDialogSettingsInMemory();
    // A logout's SIGTERM ends the event loop as closing the window does; whichever way, what the person set
    // is in the settings file before the process ends (this goes last).
    const platform::ProcessEnd end;
    // Made off the main thread: a disk that stalls at start-up holds up neither the start nor the window.
    // From here on the folders' getters answer at once.
    platform::AppPaths::makeFoldersInBackground();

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
    // Links that come before the app has composed (no audio server yet) wait for it, as many as the router
    // lets wait: a link this copy confirmed is not dropped for being early.
    QStringList early;
    QObject::connect(
        &instance, &platform::SingleInstance::received, &qt, [&app, &router, &early](const QString& url) {
            if (app && app->isComposed()) {
                router.route(url);
            } else if (early.size() < OVBasePackage::IncomingUrlRouter::kMaxPending) {
                early.append(url);
                platform::Console::print(
                    QStringLiteral("Incoming URL waits until an audio server answers: %1")
                        .arg(url.left(300)));
            } else {
                platform::Console::printRepeating(
                    QStringLiteral("incoming URL not taken"),
                    QStringLiteral("Incoming URL not taken: %1 (%2 links wait already for an audio "
                                   "server; open it again once Aurivander has started)")
                        .arg(url.left(300))
                        .arg(early.size()));
            }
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
    app->composed = [&router, &early] {
        for (const QString& url : std::exchange(early, {}))
            router.route(url);
    };
    app->start();
    // The promotion and a published video's preview play through the media framework: it is readied on a
    // worker now (about 11 MB, two threads), not on the main thread when the first of them appears.
    OVBasePackage::OVPlayer::warmUp();
    const int status = QApplication::exec();
    // The window goes first; what a stalled recordings disk has not taken yet is written before the end.
    app.reset();
    Aurivander::OVAudioEngine::finishRecordedAudio();
    return status;
}
