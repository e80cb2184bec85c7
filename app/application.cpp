#include "app/application.h"

#include "app/app_storyboards.h"
#include "engine/ov_audio_engine.h"
#include "platform/audio/pulse_session.h"
#include "platform/core/console.h"
#include "platform/core/disk_work.h"
#include "platform/core/info_list.h"
#include "platform/core/main_queue.h"
#include "platform/core/user_defaults.h"
#include "platform/ui/icons.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/text.h"
#include "screens/no_audio_server_view_controller.h"
#include "screens/starting_screen.h"
#include "screens/storyboard_ids.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPointer>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace Aurivander {

namespace {
QtMessageHandler qtHandler = nullptr;

void startupMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Qt gives up with a fatal message when no platform plugin can reach a display; this handler is only
    // installed while the QApplication is being made.
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(Application::displayLine()));
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (qtHandler)
        qtHandler(type, context, message);
}
} // namespace

std::optional<QString> Application::displayProblem()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return std::nullopt; // an explicit choice (offscreen, vnc, ...) is Qt's to check
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return displayLine();
    return std::nullopt;
}

QString Application::displayLine()
{
    return QStringLiteral(
        "Aurivander: no display to open a window on. Start Aurivander from a desktop session "
        "(DISPLAY or WAYLAND_DISPLAY must name a running display).");
}

void Application::catchDisplayFailure()
{
    qtHandler = qInstallMessageHandler(startupMessages);
}

Application::Application()
{
    qInstallMessageHandler(qtHandler); // the window system answered: Qt's own messages from here on
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/Aurivander/images/aurivander.svg")));
}

Application::~Application()
{
    platform::ui::Storyboard::reset(); // every screen goes before the engine's parts and the services
    // The engine lives as long as the process; its device stops here, before the exit-time destructors.
    if (composed_)
        OVAudioEngine::shared().tearDown();
}

void Application::findAudioServer(std::function<void(platform::audio::SystemServer server)> answered)
{
    if (finding_)
        return; // the answer on its way serves this ask too
    finding_ = true;
    // A stopped server holds the asker (a second for a pulse server, longer for JACK): asked on a thread of
    // its own, which ends by itself; its object goes on the main thread once it has.
    const QPointer<QWidget> window(&window_);
    QThread* thread = QThread::create([this, window, answered = std::move(answered)] {
        const platform::audio::SystemServer server = platform::audio::findSystemServer();
        platform::MainQueue::post(window, [this, answered, server] {
            finding_ = false;
            answered(server);
        });
    });
    thread->setObjectName(QStringLiteral("audio server probe"));
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

namespace {
// What the composition reads from the app's own folders before its first screen.
struct StartFiles
{
    std::unique_ptr<platform::UserDefaults> defaults;
    platform::InfoList info;
};
} // namespace

void Application::start()
{
    starting_ = new StartingScreen;
    starting_->setWaitingFor(platform::ui::appText(QStringLiteral("Reading your settings…")));
    window_.setRootScreen(starting_);
    window_.show();
    // Read on the file worker: a disk that stalls at start holds back the first screen, never the window.
    platform::DiskWork::run(
        &window_,
        [] {
            return StartFiles{
                std::make_unique<platform::UserDefaults>(platform::UserDefaults::standardPath()),
                platform::InfoList::readMain()};
        },
        [this](StartFiles files) {
            platform::UserDefaults::adoptStandard(std::move(files.defaults));
            platform::InfoList::setMain(std::move(files.info));
            startComposing();
        });
}

void Application::startComposing()
{
    if (starting_)
        starting_->setWaitingFor(platform::ui::appText(QStringLiteral("Looking for an audio server…")));
    findAudioServer([this](platform::audio::SystemServer server) {
        if (server == platform::audio::SystemServer::None) {
            std::fprintf(stderr, "%s\n", qPrintable(NoAudioServerViewController::consoleLine()));
            std::fflush(stderr);
            showNoAudioServer();
            return;
        }
        serverAnswered();
        compose(server);
    });
}

void Application::showNoAudioServer()
{
    auto* screen = new NoAudioServerViewController(&window_);
    const QPointer<NoAudioServerViewController> shown(screen);
    screen->tryAgainBlock = [this, shown] {
        findAudioServer([this, shown](platform::audio::SystemServer server) {
            if (server == platform::audio::SystemServer::None || !shown)
                return;
            serverAnswered();
            compose(server);
            shown->deleteLater();
        });
    };
    window_.setRootScreen(screen);
    dropStartingScreen();
}

void Application::dropStartingScreen()
{
    delete starting_; // no longer the root: the window let go of it
}

void Application::compose(platform::audio::SystemServer server)
{
    if (composing_)
        return;
    composing_ = true;
    if (starting_)
        starting_->setWaitingFor(
            platform::ui::appText(QStringLiteral("Waiting for the audio server to answer…")));
    session_ = std::make_shared<platform::audio::PulseSession>(
        nullptr, 50, 250, platform::audio::PulseSession::FirstLook::Later);
    std::shared_ptr<platform::audio::AudioDevice> device = platform::audio::createDevice(server);
    // The session goes with the Application (its callback with it) until the engine holds it too.
    session_->afterFirstLook([this, device] { composeOnSession(device); });
}

void Application::composeOnSession(std::shared_ptr<platform::audio::AudioDevice> device)
{
    composed_ = true;
    OVAudioEngine::Parts parts;
    parts.device = device;
    parts.session = session_;
    OVAudioEngine::setSharedParts(std::move(parts));

    services_ = std::make_unique<SystemServices>(session_.get(),
                                                 device->backendName() == "jack" ? device.get() : nullptr);
    delegate_ = std::make_unique<AppDelegate>(services_->bundle());
    delegate_->didFinishLaunching();
    registerAppStoryboards(OVAudioEngine::shared(), services_->bundle());
    window_.setRootScreen(platform::ui::Storyboard::instantiateInitial(StoryboardIds::kLaunchStoryboard));
    dropStartingScreen();
    composed();
}

} // namespace Aurivander
