#pragma once

#include "app/app_delegate.h"
#include "app/system_services.h"
#include "platform/audio/device_factory.h"
#include "platform/ui/phone_window.h"
#include "platform/ui/screen.h"

#include <QPointer>
#include <QString>

#include <functional>

#include <memory>
#include <optional>

namespace platform::audio {
class AudioSession;
class PulseSession;
} // namespace platform::audio

namespace Aurivander {

class OVAudioEngine;
class StartingScreen;

// The composition root: the only place that picks concrete classes. It finds the audio server, hands the
// listening engine the system's device and the libpulse session, builds the services bundle, runs the launch
// steps, registers every screen and shows the window. Without an audio server it shows a screen that says so
// (and prints one line) and composes nothing until one answers. Main thread, after the QApplication exists.
class Application
{
public:
    Application();
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The one line to print when there is no display to open the window on; nothing when there is one (or a
    // Qt platform is chosen explicitly). Needs no QApplication.
    static std::optional<QString> displayProblem();
    // Until an Application is made, turns Qt's fatal "cannot open the display" (while the QApplication is
    // made) into displayLine() and exit code 1, instead of an abort with Qt's own wording.
    static void catchDisplayFailure();
    static QString displayLine();

    // Shows the window at once. Once the settings are read (on the file worker, whatever the disk does
    // meanwhile): the launch screen when an audio server answers, else the no-audio-server screen.
    void start();
    bool isComposed() const { return composed_; }
    // Runs once the app has composed (at start(), or when an audio server answers later).
    std::function<void()> composed = [] {};
    // Runs on the main thread when an audio server has answered the look for one, before the composition
    // asks it anything more (a test stops the server there).
    std::function<void()> serverAnswered = [] {};
    platform::ui::PhoneWindow& window() { return window_; }

private:
    // main thread: answered(the server that answers: JACK, else a pulse server, else none), on the main
    // thread once known.
    void findAudioServer(std::function<void(platform::audio::SystemServer server)> answered);
    // main thread, once the settings are read.
    void startComposing();
    // main thread: makes the session and the device for the server found; the rest follows once the session
    // has its first look at the route (on a thread of its own: a server that stalls holds no window).
    void compose(platform::audio::SystemServer server);
    void composeOnSession(std::shared_ptr<platform::audio::AudioDevice> device);
    void showNoAudioServer();
    void dropStartingScreen();

    platform::ui::PhoneWindow window_;
    QPointer<StartingScreen> starting_; // the window's root until the first real screen
    std::shared_ptr<platform::audio::PulseSession> session_;
    std::unique_ptr<SystemServices> services_;
    std::unique_ptr<AppDelegate> delegate_;
    bool composing_ = false; // the session takes its first look, or the app has composed
    bool composed_ = false;
    bool finding_ = false; // an audio server probe runs
};

} // namespace Aurivander
