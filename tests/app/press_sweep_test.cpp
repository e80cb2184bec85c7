// Every press a person can make on every screen of the composed app, made while the app's disk stands still
// (its file worker held) and, for the main screen's presses that reach the engine, while its sound server
// does (the private PulseAudio stopped with SIGSTOP): the window keeps answering and the main thread makes no
// file-system call into the app's folders. The screens' controls are found the way a screen reader finds
// them, so a control added later is swept without a word here. One engine per process: a program of its own.
#include "app/application.h"
#include "engine/ov_audio_engine.h"
#include "platform/core/app_paths.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/screen.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/view.h"
#include "screens/bordered_views.h"
#include "screens/list_view_controller.h"
#include "screens/player_view_controller.h"
#include "screens/spy_view_controller.h"
#include "screens/storyboard_ids.h"
#include "tests/audio/server_test_support.h"
#include "tests/support/accessibility/accessibility_walk.h"
#include "tests/support/audio_files/audio_files.h"
#include "tests/support/disk_watch/held_disk_work.h"
#include "tests/support/event_wait/event_wait.h"
#include "tests/support/main_thread_probe.h"
#include "tests/support/temp_home.h"
#include "tests/support/window_click/window_click.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>

using namespace Aurivander;
using testing_support::spin;
using testing_support::waitUntil;

namespace {

// A screen (or a state of one) a person reaches from the main screen at rest: how to get there and what to
// sweep there.
struct ScreenCase
{
    const char* name;
    std::function<bool()> open;      // from the main screen at rest; true once it is up
    std::function<QWidget*()> shown; // the screen while it is up (its controls are swept), else null
};

// What one press did on the main thread.
struct PressOutcome
{
    QString screen;
    QString control;
    std::vector<std::string> calls;
    qint64 longestGapMs = 0;
};

platform::ui::Screen* topScreen(platform::ui::Screen* base)
{
    while (base && base->presentedScreen())
        base = base->presentedScreen();
    return base;
}

// The screen on top once it has come in whole, else null.
platform::ui::Screen* settledTop(platform::ui::Screen* base)
{
    platform::ui::Screen* top = topScreen(base);
    return top && !top->isAppearing() && !top->isClosing() && platform::ui::alpha(top) >= 1.0 ? top : nullptr;
}

// A press as a person makes it on an element of the accessibility tree: a list row is clicked where it is
// drawn, a slider or spin box moved to another value, anything else pressed (or toggled, or its menu shown)
// by its action. Text fields are typed into, not pressed: false for them.
bool press(QAccessibleInterface* element, QWidget& window)
{
    switch (element->role()) {
    case QAccessible::ListItem:
        testing_support::clickAt(window, window.mapFromGlobal(element->rect().center()));
        return true;
    case QAccessible::Slider:
    case QAccessible::SpinBox:
        if (QAccessibleValueInterface* value = element->valueInterface()) {
            const double low = value->minimumValue().toDouble();
            const double high = value->maximumValue().toDouble();
            const double there = low + 0.7 * (high - low);
            const bool alreadyThere =
                std::abs(value->currentValue().toDouble() - there) <= 1e-9 * (high - low);
            value->setCurrentValue(alreadyThere ? low + 0.3 * (high - low) : there);
            return true;
        }
        return false;
    case QAccessible::EditableText:
    case QAccessible::List:
        return false;
    default:
        break;
    }
    QAccessibleActionInterface* actions = element->actionInterface();
    if (!actions)
        return false;
    const QStringList names = actions->actionNames();
    for (const QString& action :
         {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::toggleAction(),
          QAccessibleActionInterface::showMenuAction()})
        if (names.contains(action)) {
            actions->doAction(action);
            return true;
        }
    return false;
}

// The name a sweep knows an element by: its accessible name, and which of that name on the screen it is.
QStringList elementNames(const QList<QAccessibleInterface*>& elements)
{
    QStringList names;
    std::map<QString, int> seen;
    for (QAccessibleInterface* element : elements) {
        const QString name = element->text(QAccessible::Name);
        const int nth = seen[name]++;
        names.append(nth == 0 ? name : name + QStringLiteral(" #") + QString::number(nth + 1));
    }
    return names;
}

class PressSweep : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!audio_test::installed("pulseaudio"))
            GTEST_SKIP() << "pulseaudio is not installed";
        // No application is registered for any link: a menu row's link is refused, never opened.
        ASSERT_TRUE(QDir().mkpath(home.file(QStringLiteral("no-applications"))));
        qputenv("XDG_DATA_DIRS", home.file(QStringLiteral("no-applications")).toUtf8());
        qputenv("JACK_DEFAULT_SERVER", "aur-no-such-server");
        qputenv("JACK_NO_START_SERVER", "1");
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(audio_test::pactl({QStringLiteral("set-default-sink"), QStringLiteral("headphones")}));
        // A recording for the list and the player.
        ASSERT_TRUE(testing_support::writeM4aTone(recording(), 48000, 440, 4.0));

        app = std::make_unique<Application>();
        app->start();
        // The media framework is not warmed as the program warms it at start: the promotion that STOP may
        // bring is then the framework's first use, made while the server is stopped.
        ASSERT_TRUE(waitUntil(
            [&] {
                spy = qobject_cast<SpyViewController*>(platform::ui::Storyboard::shared(
                    StoryboardIds::kMainStoryboard, StoryboardIds::kSpyScreen));
                return spy && spy->isVisible() && spy->permissionGranted() && spy->engine().isLoaded;
            },
            20000))
            << "the app composes on the server and its main screen comes";
    }

    void TearDown() override
    {
        if (spy)
            spy->engine().tearDown();
        for (const char* name : {"XDG_DATA_DIRS", "JACK_DEFAULT_SERVER", "JACK_NO_START_SERVER"})
            qunsetenv(name);
    }

    QWidget& window() { return app->window(); }
    static QString recording() { return platform::AppPaths::documents() + QStringLiteral("/2031-02-03.m4a"); }

    // Closes what a press left open over the main screen (alerts, sheets, dialogs, presented screens) and
    // waits until the main screen is on top and takes input.
    void backToMain()
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top != &window() && top->isVisible())
                top->close();
        // From the top down, as a person leaves screen after screen.
        for (int i = 0; i < 8 && spy->presentedScreen(); ++i) {
            platform::ui::Screen* top = topScreen(spy);
            top->dismiss(false);
            waitUntil([&] { return topScreen(spy) != top; }, 2000);
        }
        waitUntil(
            [&] { return platform::ui::AlertController::openAlerts().isEmpty() && !spy->presentedScreen(); },
            3000);
        // An open panel closes from its toggle, as a person closes it.
        for (auto [panel, toggle] : {std::pair{spy->eqView, spy->toggleEQButton},
                                     std::pair{spy->spacesView, spy->toggleSpacesButton}})
            if (panel->isVisible())
                testing_support::clickAt(window(), testing_support::windowCentre(*toggle));
        waitUntil([&] { return !spy->eqView->isVisible() && !spy->spacesView->isVisible(); }, 3000);
        spin(100);
    }

    // Opens the screen when it is not up (from the main screen at rest).
    bool reach(const ScreenCase& screen)
    {
        if (screen.shown())
            return true;
        backToMain();
        // A press may have deleted or renamed the recording the list and the player show.
        if (!QFile::exists(recording())) {
            EXPECT_TRUE(testing_support::writeM4aTone(recording(), 48000, 440, 4.0));
        }
        return screen.open() && waitUntil([&] { return screen.shown() != nullptr; }, 5000);
    }

    // The screens a person reaches, each with the controls it shows.
    std::vector<ScreenCase> screens()
    {
        const auto list = [this]() -> ListViewController* {
            auto* screen = qobject_cast<ListViewController*>(settledTop(spy));
            return screen && !screen->isListing() ? screen : nullptr;
        };
        const auto player = [this]() -> PlayerViewController* {
            return qobject_cast<PlayerViewController*>(settledTop(spy));
        };
        const auto clicked = [this](QWidget* widget) {
            testing_support::clickAt(window(), testing_support::windowCentre(*widget));
            return true;
        };
        const auto atRest = [this]() -> QWidget* {
            return topScreen(spy) == spy && !spy->eqView->isVisible() && !spy->spacesView->isVisible()
                       ? spy
                       : nullptr;
        };
        const auto openPlayer = [=, this] {
            if (!clicked(spy->listButton) ||
                !waitUntil([&] { return list() != nullptr && !list()->recordings.isEmpty(); }, 5000)) {
                ADD_FAILURE() << "the recordings list shows no recording";
                return false;
            }
            QListView* table = list()->table;
            const QModelIndex row = table->model()->index(0, 0);
            testing_support::clickAt(window(),
                                     table->viewport()->mapTo(&window(), table->visualRect(row).center()));
            return true;
        };
        const auto openFromPlayer = [=, this](const QString& control) {
            return [=, this] {
                if (!openPlayer() || !waitUntil([&] { return player() != nullptr; }, 5000))
                    return false;
                for (QAccessibleInterface* element : testing_support::interactiveElements(player()))
                    if (element->text(QAccessible::Name) == control)
                        return press(element, window());
                ADD_FAILURE() << "the player shows no " << control.toStdString();
                return false;
            };
        };
        // What the player opened: the screen it presented, else a window of its own over the app's.
        const auto fromPlayer = [this]() -> QWidget* {
            platform::ui::Screen* top = settledTop(spy);
            if (top && qobject_cast<PlayerViewController*>(top->presentingScreen()))
                return top;
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window != &this->window() && window->isVisible() && window->isActiveWindow())
                    return window;
            return nullptr;
        };
        return {
            {"main screen", [] { return true; }, atRest},
            {"equaliser", [=, this] { return clicked(spy->toggleEQButton); },
             [this]() -> QWidget* { return spy->eqView->isVisible() ? spy : nullptr; }},
            {"spaces", [=, this] { return clicked(spy->toggleSpacesButton); },
             [this]() -> QWidget* { return spy->spacesView->isVisible() ? spy : nullptr; }},
            {"side menu", [=, this] { return clicked(spy->menuButton); },
             [this]() -> QWidget* { return settledTop(spy) != spy ? settledTop(spy) : nullptr; }},
            {"recordings", [=, this] { return clicked(spy->listButton); }, list},
            {"player", openPlayer, player},
            // What the player opens: a screen of its own, a prompt, a question or a sheet. The question to
            // delete comes last: its Delete takes the recording the others need.
            {"transcription", openFromPlayer(QStringLiteral("Transcribe")), fromPlayer},
            {"export", openFromPlayer(QStringLiteral("Master")), fromPlayer},
            {"share sheet", openFromPlayer(QStringLiteral("Share")), fromPlayer},
            {"rename prompt", openFromPlayer(QStringLiteral("Rename")), fromPlayer},
            {"delete question", openFromPlayer(QStringLiteral("Delete")), fromPlayer},
        };
    }

    // Presses every control of every screen, each one as stall(press) makes it, and gives back what each did.
    std::vector<PressOutcome> sweep(const std::vector<ScreenCase>& cases,
                                    const std::function<PressOutcome(const std::function<void()>&)>& stalled)
    {
        std::vector<PressOutcome> outcomes;
        for (const ScreenCase& screen : cases) {
            if (!reach(screen)) {
                ADD_FAILURE() << screen.name << " could not be opened";
                continue;
            }
            const QStringList names = elementNames(testing_support::interactiveElements(screen.shown()));
            EXPECT_FALSE(names.isEmpty()) << screen.name;
            for (const QString& name : names) {
                if (!reach(screen)) {
                    ADD_FAILURE() << screen.name << " could not be opened again after "
                                  << (outcomes.empty() ? QString() : outcomes.back().control).toStdString()
                                  << " (on top: " << topScreen(spy)->metaObject()->className() << ")";
                    break;
                }
                const QList<QAccessibleInterface*> elements =
                    testing_support::interactiveElements(screen.shown());
                const qsizetype at = elementNames(elements).indexOf(name);
                if (at < 0)
                    continue; // shown only in a state an earlier press left (a row deleted, a panel closed)
                bool pressed = false;
                PressOutcome outcome = stalled([&] { pressed = press(elements[at], window()); });
                if (!pressed)
                    continue;
                outcome.screen = QString::fromLatin1(screen.name);
                outcome.control = name;
                outcomes.push_back(std::move(outcome));
            }
        }
        backToMain();
        return outcomes;
    }

    testing_support::TempHome home;
    audio_test::PrivateServer server{audio_test::PrivateServer::Kind::Pulse};
    std::unique_ptr<Application> app;
    SpyViewController* spy = nullptr;
};

QString describe(const std::vector<PressOutcome>& outcomes,
                 const std::function<bool(const PressOutcome&)>& bad)
{
    QStringList lines;
    for (const PressOutcome& outcome : outcomes)
        if (bad(outcome)) {
            QString line = outcome.screen + QStringLiteral(" / ") + outcome.control + QStringLiteral(": ") +
                           QString::number(outcome.longestGapMs) + QStringLiteral(" ms");
            for (const std::string& call : outcome.calls)
                line += QStringLiteral("\n      ") + QString::fromStdString(call);
            lines.append(line);
        }
    return lines.join(QStringLiteral("\n  "));
}

// How many presses were made and the longest gap one of them left, for the run's log.
void report(const std::vector<PressOutcome>& outcomes)
{
    qint64 longest = 0;
    for (const PressOutcome& outcome : outcomes)
        longest = std::max(longest, outcome.longestGapMs);
    std::cout << "swept " << outcomes.size() << " presses; longest gap " << longest << " ms\n";
}

} // namespace

// Each press on a frozen disk: the press does what it can at once and leaves the disk's part to the file
// worker, the window keeps answering, and the main thread never calls into the app's folders. Then each press
// of the main screen and its panels while the sound server is stopped (SIGSTOP): the window keeps answering,
// START says at once that it is starting, and once the server goes on the button tells the truth about
// listening. (One test: the app composes once per process.)
TEST_F(PressSweep, EveryPressOfEveryScreenOnAStalledDiskAndServerHoldsNoWindow)
{
    const QString folders = home.path();
    const auto onDisk = sweep(screens(), [&](const std::function<void()>& click) {
        testing_support::HeldDiskClick held(click, folders);
        PressOutcome outcome{{}, {}, held.calls, held.longestGapMs};
        held.release();
        return outcome;
    });
    EXPECT_GT(onDisk.size(), 20u) << "the sweep pressed too little to mean anything";
    const QString waited = describe(onDisk, [](const PressOutcome& outcome) {
        return !outcome.calls.empty() || outcome.longestGapMs >= testing_support::kLoadedAnsweringGapMs;
    });
    EXPECT_TRUE(waited.isEmpty()) << "presses that waited on the disk:\n  " << waited.toStdString();
    report(onDisk);

    std::vector<ScreenCase> cases = screens();
    cases.resize(3); // the main screen, its equaliser and its spaces: the presses that reach the engine
    ASSERT_TRUE(server.freeze(true));
    const auto thaw = qScopeGuard([&] { server.freeze(false); }); // a failed check leaves no server stopped
    const auto onServer = sweep(cases, [](const std::function<void()>& click) {
        testing_support::MainThreadProbe probe;
        click();
        spin(300);
        return PressOutcome{{}, {}, {}, probe.longestGapMs()};
    });
    EXPECT_GT(onServer.size(), 15u) << "the sweep pressed too little to mean anything";
    const QString failed = describe(onServer, [](const PressOutcome& outcome) {
        return outcome.longestGapMs >= testing_support::kLoadedAnsweringGapMs;
    });
    EXPECT_TRUE(failed.isEmpty()) << "presses that waited on the server:\n  " << failed.toStdString();
    report(onServer);

    // START on the stopped server: shown at once, whatever the device answers later.
    OVAudioEngine& engine = spy->engine();
    testing_support::MainThreadProbe probe;
    const auto pressStart = [&] {
        testing_support::clickAt(window(), testing_support::windowCentre(*spy->spyButton));
    };
    // STOP (or stop starting) first; an alert that says what the stopped server did is answered first.
    for (int i = 0; i < 3 && spy->spyButton->accessibleName() != QStringLiteral("START LISTENING"); ++i) {
        backToMain();
        pressStart();
        spin(100);
    }
    ASSERT_EQ(spy->spyButton->accessibleName(), QStringLiteral("START LISTENING"));
    backToMain();
    pressStart();
    EXPECT_EQ(spy->spyButton->accessibleName(), QStringLiteral("STARTING LISTENING"));
    spin(500);
    EXPECT_LT(probe.longestGapMs(), testing_support::kLoadedAnsweringGapMs);

    // The server goes on: the button says what the engine does.
    ASSERT_TRUE(server.freeze(false));
    ASSERT_TRUE(waitUntil([&] { return !engine.deviceBusy(); }, 30000));
    spin(300);
    EXPECT_EQ(spy->spyButton->accessibleName(),
              engine.isListening() ? QStringLiteral("STOP LISTENING") : QStringLiteral("START LISTENING"));
    EXPECT_LT(probe.longestGapMs(), testing_support::kLoadedAnsweringGapMs);
}
