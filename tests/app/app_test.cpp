// The composition root's parts: the launch steps, record permission from the audio session, the menu's
// configuration, and the program's own start without a display, on a stalled disk or without an audio server.
#include "app/app_delegate.h"
#include "app/app_storyboards.h"
#include "app/application.h"
#include "app/session_record_permission.h"
#include "menu/menu_configuration.h"
#include "platform/audio/fake_audio_session.h"
#include "platform/audio/offline_device.h"
#include "platform/core/app_paths.h"
#include "platform/core/info_list.h"
#include "platform/core/single_instance.h"
#include "platform/core/user_defaults.h"
#include "platform/services/fake_services.h"
#include "screens/no_audio_server_view_controller.h"
#include "screens/starting_screen.h"
#include "tests/support/build_paths.h"
#include "tests/support/console_capture.h"
#include "tests/support/disk_watch/held_disk_work.h"
#include "tests/support/temp_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <algorithm>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace Aurivander;

namespace {

// Runs two passes of the event loop, so work that a handler from the first pass posts (such as a
// queued answer) also runs before the test checks the result.
void drain()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// The program's environment with the display and audio variables taken out; extra ones added.
QProcessEnvironment programEnvironment(const QString& home, const QStringList& extra)
{
    // Starts from the test's own environment so search and library paths carry over. It then
    // strips every variable the child could use to find a display, a sound server or a runtime
    // folder, so each test adds back only what it names.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "PULSE_SERVER", "XDG_RUNTIME_DIR"})
        env.remove(QString::fromLatin1(name));
    // Points HOME and the XDG data, config and cache folders into the temporary home, so the
    // child's settings land there and not in the user's folders.
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    // Splits each extra entry at its first '=': "DISPLAY=:987" gives the name DISPLAY and the
    // value ":987". section(…, 1) keeps everything after the first '=', so a value that holds '='
    // stays whole, and insert replaces any earlier value of the same name.
    for (const QString& pair : extra)
        env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    return env;
}

} // namespace

TEST(AppDelegate, ConfiguresRegistersAndActivatesOnboardingWithoutStoppingTheLaunch)
{
    // Each case pairs a key in the environment with the error the onboarding service returns.
    // Without a key, activation fails and exactly that one line must be printed; with a key, it
    // succeeds and nothing is printed.
    const struct
    {
        const char* key; // in the environment; null: none
        std::optional<QString> error;
        const char* printed; // null: nothing
    } cases[] = {
        {nullptr, QStringLiteral("no key given"), "Error while activating onboarding: no key given"},
        {"onb-123", std::nullopt, nullptr},
    };
    // Gives each case a fresh home and console capture, so neither settings nor printed lines
    // carry over from one case to the next.
    for (const auto& c : cases) {
        testing_support::TempHome home;
        testing_support::ConsoleCapture console;
        if (c.key)
            qputenv("OVONBOARDING_KEY", c.key);
        // Rereads the info list after the variable is set, and again after it is unset at the end,
        // so what the delegate reads matches the environment at each point.
        platform::InfoList::reloadMain();
        platform::services::FakeAppServices services;
        services.onboarding.error = c.error;
        AppDelegate delegate(services.bundle());
        // Launching must report success even when activation fails: the error is printed and the
        // launch goes on.
        EXPECT_TRUE(delegate.didFinishLaunching());
        // Messaging is configured and then registered, in that order, once each.
        EXPECT_EQ(services.messaging.calls,
                  (QStringList{QStringLiteral("configure"), QStringLiteral("register")}));
        // Even without a key, activation is asked for exactly once, with an empty string.
        EXPECT_EQ(services.onboarding.keys, QStringList{QString::fromLatin1(c.key ? c.key : "")});
        EXPECT_EQ(console.printed(), c.printed ? QStringList{QString::fromLatin1(c.printed)} : QStringList{});
        // Scans every captured line, not only the printed ones, so the key appears on no stream at
        // all.
        for (const QString& line : console.all())
            EXPECT_FALSE(c.key && line.contains(QString::fromLatin1(c.key))) << "the key is never printed";
        qunsetenv("OVONBOARDING_KEY");
        platform::InfoList::reloadMain();
    }
}

TEST(AppDelegate, TheStandInOnboardingRefusesAnEmptyKeyWithoutShowingIt)
{
    platform::services::StandInOnboarding onboarding;
    // activate returns an optional error: an empty key yields one, a non-empty key yields none.
    ASSERT_TRUE(onboarding.activate(QString()).has_value());
    EXPECT_FALSE(onboarding.activate(QStringLiteral("secret-key")).has_value());
}

TEST(SessionRecordPermission, GrantedWhileTheSessionOffersACaptureSource)
{
    platform::audio::FakeAudioSession session;
    SessionRecordPermission permission(&session);
    std::vector<bool> answers;
    // The answer is asynchronous, so nothing arrives until the event loop runs. The fake session
    // starts with no inputs, so the first answer is false and the state reads Denied.
    permission.request([&](bool granted) { answers.push_back(granted); });
    EXPECT_TRUE(answers.empty()) << "the answer comes later";
    drain();
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_EQ(permission.state(), platform::services::RecordPermission::State::Denied);

    // A microphone turns up: asking again grants.
    session.setAvailableInputs({platform::audio::AudioPort{platform::audio::PortType::BuiltInMic,
                                                           QStringLiteral("Microphone"),
                                                           QStringLiteral("microphone"),
                                                           1,
                                                           {},
                                                           {}}});
    // With a built-in microphone now among the inputs, a second request answers true; answers
    // accumulate in the order they come.
    permission.request([&](bool granted) { answers.push_back(granted); });
    drain();
    EXPECT_EQ(answers, (std::vector<bool>{false, true}));

    // With no session at all, the state reads Denied without asking anything.
    SessionRecordPermission noSession(nullptr);
    EXPECT_EQ(noSession.state(), platform::services::RecordPermission::State::Denied);

    // Through JACK the device's capture ports decide, whatever libpulse offers.
    platform::audio::FakeAudioSession nothing;
    // When a device is passed, its input decides: a device with input grants even though this
    // session has no inputs.
    platform::audio::OfflineDevice withInput;
    EXPECT_EQ(SessionRecordPermission(&nothing, &withInput).state(),
              platform::services::RecordPermission::State::Granted);
    platform::audio::OfflineDevice withoutInput;
    // A device with no input denies even though this session now offers a microphone.
    withoutInput.setHasInput(false);
    EXPECT_EQ(SessionRecordPermission(&session, &withoutInput).state(),
              platform::services::RecordPermission::State::Denied);
}

TEST(AppMenu, TheAppTellsTheMenuItsNameLinksAndRecommendation)
{
    testing_support::TempHome home;
    // Reads the configuration inside a temporary home, so no stored user settings can alter it.
    const OVBasePackage::OVMenuConfiguration menu = appMenuConfiguration();
    EXPECT_FALSE(menu.isPro);
    EXPECT_EQ(menu.appName, QStringLiteral("Aurivander"));
    EXPECT_EQ(menu.appIdFree, QStringLiteral("1546893017"));
    EXPECT_EQ(menu.appIdPro, QStringLiteral("1546893017"));
    // Only the https scheme of each link is checked, not where it points.
    EXPECT_TRUE(menu.tutorialHandle.startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(menu.tipsAndTricksHandle.isEmpty());
    for (const QString& link : {menu.twitterHandle, menu.facebookHandle, menu.instagramHandle,
                                menu.tiktokHandle, menu.youtubeHandle})
        EXPECT_TRUE(link.startsWith(QStringLiteral("https://"))) << link.toStdString();
    EXPECT_TRUE(menu.customMenuItems.isEmpty());
    // Both tell-a-friend providers must be set; the ASSERT stops the test before an unset one
    // could be used.
    ASSERT_TRUE(menu.tellAFriendTextProvider && menu.tellAFriendImageProvider);
    EXPECT_TRUE(menu.additionalContactUsInfo.isEmpty());
}

// The start as the program makes it, while the disk of the app's folders stands still (the file worker waits
// inside its call) and the pulse server is stalled (its socket takes connections and never answers): the
// window is up, and answering from the event loop's first turn on; the main thread makes no file-system call
// into the app's folders (a call there is what would hang it on a frozen disk). Once the disk answers, the
// settings read then are the ones in use; the window keeps answering while the server is asked, and then says
// what is true: no audio server answers.
TEST(Program, AStartOnAStalledDiskAndServerShowsTheWindowAtOnce)
{
    // The runtime folder is owner-only, as a folder named by XDG_RUNTIME_DIR is expected to be.
    testing_support::TempHome home;
    const QString run = home.file(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(run));
    QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Writes a settings file with a gain of 4.5 before the start; the check after the disk is
    // released proves this file's value is the one in use.
    ASSERT_TRUE(QDir().mkpath(home.file(QStringLiteral("config/Aurivander"))));
    {
        QFile settings(home.file(QStringLiteral("config/Aurivander/UserDefaults.json")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(R"({"LastUsedLeftGain": 4.5})");
    }
    // Saved so the end of the test can restore the variable, or unset it if it was unset before.
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", run.toUtf8());
    const QString stalled = home.file(QStringLiteral("stalled-pulse"));
    // A Unix socket that listens but never accepts. Connections queue in its backlog of 8 and
    // succeed, but nothing ever answers, so a pulse client waits.
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketName = QFile::encodeName(stalled);
    // sun_path must also hold the terminating zero, hence the strict less-than; address is
    // zero-initialised, so the copy leaves that zero in place.
    ASSERT_LT(static_cast<std::size_t>(socketName.size()), sizeof(address.sun_path));
    std::copy(socketName.begin(), socketName.end(), address.sun_path);
    ASSERT_EQ(::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(server, 8), 0);
    // Closes the listening socket on every exit, including a failed ASSERT.
    const auto closeServer = qScopeGuard([server] { ::close(server); });
    // Pulse is pointed at the silent socket, and JACK at a server name with starting one turned
    // off, so neither finds a server that answers.
    qputenv("PULSE_SERVER", ("unix:" + stalled).toUtf8());
    qputenv("JACK_DEFAULT_SERVER", "aur-no-such-server");
    qputenv("JACK_NO_START_SERVER", "1");

    std::vector<std::string> calls;
    qint64 longestGapMs = 0;
    {
        std::unique_ptr<platform::SingleInstance> instance;
        std::unique_ptr<Application> app;
        // Holds the file worker inside its call until release(); the app and the instance are
        // reset while it is still alive.
        testing_support::HeldDiskWork disk;
        {
            // The watch records main-thread file-system calls only inside this block: the start
            // and the first 300 ms of the loop.
            const testing_support::MainThreadDiskWatch watch;
            // As the program's main() does it, from its first call on the app's folders.
            platform::AppPaths::makeFoldersInBackground();
            instance = std::make_unique<platform::SingleInstance>();
            // With no arguments and a fresh runtime folder, this start must be the primary
            // instance.
            ASSERT_EQ(instance->start({}), platform::SingleInstance::Role::Primary);
            app = std::make_unique<Application>();
            app->start();
            EXPECT_TRUE(app->window().isVisible());
            // The event loop starts: from here the window is drawn and answers.
            const testing_support::MainThreadProbe loop;
            testing_support::spin(300);
            longestGapMs = loop.longestGapMs();
            // Keeps only calls under the temporary home that reach the app's folders. Calls into
            // the runtime folder are excluded, since it is not among the app's folders.
            for (const std::string& call : watch.calls())
                if (call.find(home.path().toStdString()) != std::string::npos &&
                    call.find("/Aurivander") != std::string::npos &&
                    call.find(run.toStdString()) == std::string::npos)
                    calls.push_back(call);
        }
        // While the disk is held, the app has not composed and the starting screen is shown.
        EXPECT_FALSE(app->isComposed());
        // Nothing is shown that the settings may change.
        EXPECT_NE(qobject_cast<StartingScreen*>(app->window().rootScreen()), nullptr);

        // Created before the release so it covers the whole time the servers are asked.
        const testing_support::MainThreadProbe asking;
        // Once the disk answers, the app asks the silent pulse socket and the missing JACK server,
        // and must reach the no-server screen within 10 seconds.
        disk.release();
        EXPECT_TRUE(testing_support::waitUntil(
            [&] { return qobject_cast<NoAudioServerViewController*>(app->window().rootScreen()) != nullptr; },
            10000));
        EXPECT_LT(asking.longestGapMs(), testing_support::kAnsweringGapMs) << "while the server is asked";
        EXPECT_EQ(platform::UserDefaults::standard().doubleValue(QStringLiteral("LastUsedLeftGain")), 4.5);
        // Destroyed in reverse order of creation, before the held disk work goes out of scope.
        app.reset();
        instance.reset();
    }
    // Compared against an empty list, so a failure prints each offending call.
    EXPECT_EQ(calls, std::vector<std::string>{});
    EXPECT_LT(longestGapMs, testing_support::kAnsweringGapMs);

    // Restores the environment for the tests that follow.
    for (const char* name : {"PULSE_SERVER", "JACK_DEFAULT_SERVER", "JACK_NO_START_SERVER"})
        qunsetenv(name);
    if (savedRuntime.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
}

// With no display variables and no platform set, the child must exit with code 1 and print exactly
// this one line, since the whole trimmed stderr is compared.
TEST(Program, WithoutADisplayItSaysSoInOneLine)
{
    QTemporaryDir home;
    QProcess program;
    program.setProcessEnvironment(programEnvironment(home.path(), {}));
    program.start(testing_support::appProgram(), {});
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 1);
    const QString err = QString::fromUtf8(program.readAllStandardError()).trimmed();
    EXPECT_EQ(err,
              QStringLiteral("Aurivander: no display to open a window on. Start Aurivander from a desktop "
                             "session (DISPLAY or WAYLAND_DISPLAY must name a running display)."));
}

// Only containment is checked here, so other lines printed before the process gives up do not fail
// the test.
TEST(Program, ADisplayThatCannotBeOpenedGivesTheSameLine)
{
    QTemporaryDir home;
    QProcess program;
    program.setProcessEnvironment(programEnvironment(home.path(), {QStringLiteral("DISPLAY=:987")}));
    program.start(testing_support::appProgram(), {});
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 1);
    const QString err = QString::fromUtf8(program.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("Aurivander: no display to open a window on.")))
        << err.toStdString();
}

// Offscreen gives a window without a display. Pulse points at a socket that doesn't exist, and a
// client config of /dev/null means no config file names another server.
TEST(Program, WithoutAnAudioServerItSaysSoAndKeepsItsWindow)
{
    QTemporaryDir home;
    QProcess program;
    program.setProcessEnvironment(programEnvironment(
        home.path(),
        {QStringLiteral("QT_QPA_PLATFORM=offscreen"),
         QStringLiteral("PULSE_SERVER=unix:") + home.filePath(QStringLiteral("no-such-socket")),
         QStringLiteral("JACK_DEFAULT_SERVER=aur-no-such-server"), QStringLiteral("JACK_NO_START_SERVER=1"),
         QStringLiteral("PULSE_CLIENTCONFIG=/dev/null")}));
    QElapsedTimer elapsed;
    elapsed.start();
    program.start(testing_support::appProgram(), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    QString err;
    // Reads stderr in 200 ms steps until the line ending "try again." arrives, 20 seconds pass, or
    // the child exits.
    while (!err.contains(QStringLiteral("try again.\n")) && elapsed.elapsed() < 20000 &&
           program.state() == QProcess::Running) {
        program.waitForReadyRead(200);
        err += QString::fromUtf8(program.readAllStandardError());
    }
    // Of all the lines, only those containing "Aurivander:" are compared: there must be exactly
    // one, equal to consoleLine().
    EXPECT_EQ(err.trimmed().split(QLatin1Char('\n')).filter(QStringLiteral("Aurivander:")),
              QStringList{NoAudioServerViewController::consoleLine()});
    EXPECT_EQ(program.state(), QProcess::Running) << "the window stays with its Try Again";
    // Terminates, then kills if the child hasn't exited within 5 seconds, so no child outlives the
    // test.
    program.terminate();
    if (!program.waitForFinished(5000)) {
        program.kill();
        program.waitForFinished(5000);
    }
}

TEST(Program, StartedTwiceWithAUrlTheSecondStartHandsItOverAndExits)
{
    QTemporaryDir home;
    const QString run = home.filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(run));
    QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QProcessEnvironment env = programEnvironment(
        home.path(),
        {QStringLiteral("QT_QPA_PLATFORM=offscreen"), QStringLiteral("XDG_RUNTIME_DIR=") + run,
         QStringLiteral("PULSE_SERVER=unix:") + home.filePath(QStringLiteral("no-such-socket")),
         QStringLiteral("JACK_DEFAULT_SERVER=aur-no-such-server"), QStringLiteral("JACK_NO_START_SERVER=1"),
         QStringLiteral("PULSE_CLIENTCONFIG=/dev/null")});
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(testing_support::appProgram(), {});
    ASSERT_TRUE(first.waitForStarted(10000));
    const QDir sockets(run + QStringLiteral("/Aurivander"));
    QElapsedTimer elapsed;
    elapsed.start();
    // QDir::System is needed for the listing to include the socket; the loop waits until one named
    // instance-* appears, 20 seconds pass, or the first child exits.
    while (sockets.entryList({QStringLiteral("instance-*")}, QDir::System).isEmpty() &&
           elapsed.elapsed() < 20000 && first.state() == QProcess::Running)
        first.waitForReadyRead(50);
    ASSERT_FALSE(sockets.entryList({QStringLiteral("instance-*")}, QDir::System).isEmpty())
        << "the first start listens";

    const QString url = QStringLiteral("polivant://addFromPaste?Take1.m4a");
    QProcess second;
    second.setProcessEnvironment(env);
    // The second start gets the link as its only argument; it must exit normally with code 0 and
    // write nothing to stdout.
    second.start(testing_support::appProgram(), {url});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardOutput().isEmpty()) << "the second start composes nothing";

    // The first copy receives it (without an audio server it has not composed, so the link waits for one).
    QString out;
    elapsed.restart();
    // Collects the first child's stdout until the link appears in it, 20 seconds pass, or the
    // child exits.
    while (!out.contains(url) && elapsed.elapsed() < 20000 && first.state() == QProcess::Running) {
        first.waitForReadyRead(100);
        out += QString::fromUtf8(first.readAllStandardOutput());
    }
    // With no audio server the first copy has not composed, so it reports that the link is held
    // until one answers.
    EXPECT_TRUE(out.contains(QStringLiteral("Incoming URL waits until an audio server answers: ") + url))
        << out.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    if (!first.waitForFinished(5000)) {
        first.kill();
        first.waitForFinished(5000);
    }
}
