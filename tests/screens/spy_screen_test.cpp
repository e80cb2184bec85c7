// The main listening screen over the whole engine: the offline device, the scripted session and fake
// services.
#include "tests/engine/engine_rig.h"

#include "controls/ov_custom_effect_view.h"
#include "controls/ov_scroll_view_slider.h"
#include "controls/ov_slider_view.h"
#include "controls/ov_vertical_slider.h"
#include "controls/sliders.h"
#include "platform/audio/codec_file_factory.h"
#include "platform/core/app_paths.h"
#include "platform/core/user_defaults.h"
#include "platform/services/fake_services.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/phone_window.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/ui_clock.h"
#include "screens/bordered_views.h"
#include "screens/gain_model.h"
#include "screens/main_screen_panels.h"
#include "screens/monitor_view.h"
#include "screens/no_headphones_view_controller.h"
#include "screens/no_mic_view_controller.h"
#include "screens/spy_view_controller.h"
#include "screens/storyboard_ids.h"
#include "tests/support/accessibility/accessibility_walk.h"
#include "tests/support/audio_files/stalling_files.h"
#include "tests/support/disk_watch/main_thread_disk_watch.h"
#include "tests/support/focus_sweep/focus_sweep.h"
#include "tests/support/main_thread_probe.h"
#include "tests/support/planted_files.h"
#include "tests/support/screenshot/clipped_text.h"
#include "tests/support/screenshot/screenshot.h"
#include "tests/support/window_click/window_click.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <limits>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>

using namespace engine_test;
using namespace Aurivander;
using platform::audio::PortType;
using platform::ui::AlertController;
using testing_support::clickAt;
using testing_support::widgetAtWindowPoint;
using testing_support::windowCentre;

namespace {

// Where widget stands in its window.
QRect windowRect(const QWidget& widget)
{
    return QRect(widget.mapTo(widget.window(), QPoint(0, 0)), widget.size());
}

// Whether the widget at the point is widget itself or lies inside it.
bool pointIsOn(QWidget& window, QPoint point, const QWidget* widget)
{
    QWidget* hit = widgetAtWindowPoint(window, point);
    return hit && (hit == widget || widget->isAncestorOf(hit));
}

// The lines of `lines` that start with one of `prefixes`, in order.
QStringList linesStartingWith(const QStringList& lines, const QStringList& prefixes)
{
    QStringList out;
    for (const QString& line : lines)
        for (const QString& prefix : prefixes)
            if (line.startsWith(prefix)) {
                out.append(line);
                break;
            }
    return out;
}

// The one alert open now; null, and a failure, when there is none or more than one.
AlertController* theOpenAlert()
{
    const QList<AlertController*> alerts = AlertController::openAlerts();
    EXPECT_EQ(alerts.size(), 1);
    return alerts.size() == 1 ? alerts.front() : nullptr;
}

// The offline device behind a gate, as a sound server that was stopped: while held, every call that would
// reach a server (listing, open, start, stop, close) waits until it is let go. It says it may wait, so the
// engine makes its calls on its control thread.
class StalledDevice final : public platform::audio::AudioDevice
{
public:
    explicit StalledDevice(std::shared_ptr<platform::audio::AudioDevice> inner) : inner_(std::move(inner)) {}

    void hold(bool held)
    {
        std::lock_guard lock(mutex_);
        held_ = held;
        changed_.notify_all();
    }

    std::string backendName() const override { return inner_->backendName(); }
    std::vector<platform::audio::DeviceInfo> inputDevices() override { return pass(), inner_->inputDevices(); }
    std::vector<platform::audio::DeviceInfo> outputDevices() override { return pass(), inner_->outputDevices(); }
    bool open(const platform::audio::OpenRequest& request, platform::audio::AudioCallback* callback,
              std::string& error) override
    {
        return pass(), inner_->open(request, callback, error);
    }
    bool start(std::string& error) override { return pass(), inner_->start(error); }
    void stop() override { pass(), inner_->stop(); }
    void close() override { pass(), inner_->close(); }
    bool isOpen() const override { return inner_->isOpen(); }
    bool isRunning() const override { return inner_->isRunning(); }
    platform::audio::GrantedFormat granted() const override { return inner_->granted(); }
    std::uint64_t xrunCount() const override { return inner_->xrunCount(); }
    bool deviceLost() const override { return inner_->deviceLost(); }
    platform::audio::DeviceNotice takeNotice() override { return inner_->takeNotice(); }
    bool mayWait() const override { return true; }

private:
    void pass()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !held_; });
    }

    std::shared_ptr<platform::audio::AudioDevice> inner_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
};

class SpyScreenTest : public ::testing::Test
{
protected:
    SpyScreenTest()
    {
        window.resize(390, 844);
        services.recordPermission.answer = true;
    }
    ~SpyScreenTest() override
    {
        for (AlertController* alert : AlertController::openAlerts())
            alert->answer(alert->actionTitles().value(0));
        window.setRootScreen(nullptr);
        delete screen.data();
        platform::ui::Storyboard::reset();
    }

    // Makes the screen and shows it in the window: it loads, appears and asks for permission.
    void open()
    {
        screen = new SpyViewController(*rig.engine, services.bundle());
        window.show();
        window.setRootScreen(screen);
        // The screen is "spy"; the test listens under an id of its own.
        for (auto event : {AudioEngineEvent::startRecording, AudioEngineEvent::stopRecording,
                           AudioEngineEvent::startEngine, AudioEngineEvent::stopEngine,
                           AudioEngineEvent::conversionCompleted})
            rig.engine->subscribe(event, QStringLiteral("test"),
                                  [this, event] { rig.events.push_back(event); });
    }
    // Lets the queued answers and events arrive.
    static void drain() { testing_support::drainEvents(); }
    // Moves the UI clock past a presentation or dismissal.
    void fade() { clock.advance(0.35); }

    // Starts the offline frames at ten times real time from a sine.
    void flow()
    {
        platform::audio::OfflineDevice::Source source;
        source.signal = platform::audio::OfflineDevice::Signal::Sine;
        source.frequencyHz = 1000.0;
        rig.offline->setSource(source);
        rig.offline->setSpeed(10.0);
        std::string error;
        ASSERT_TRUE(rig.device->release(error)) << error;
    }
    void moveLeftSlider(double position) { screen->leftGainSlider->setValueFromAccessibility(position); }
    bool listening() const { return rig.engine->isListening(); }

    platform::ui::ManualUiClock clock;
    platform::ui::ScopedUiClock clockScope{clock};
    Rig rig;
    platform::services::FakeAppServices services;
    platform::ui::PhoneWindow window;
    QPointer<SpyViewController> screen;
};

} // namespace

TEST_F(SpyScreenTest, LoadingRestoresTheGainsAndStartsTheEngineSilencedBeforeAskingForPermission)
{
    screen = new SpyViewController(*rig.engine, services.bundle());
    screen->loadViewIfNeeded();
    const QStringList steps = linesStartingWith(
        rig.console.printed(),
        {QStringLiteral("Last used gains"), QStringLiteral("Starting"), QStringLiteral("Setup session"),
         QStringLiteral("Setting up"), QStringLiteral("Engine started")});
    EXPECT_EQ(steps,
              (QStringList{QStringLiteral("Last used gains:  2.0 2.0"),
                           QStringLiteral("Last used gains:  20.402010050251256 20.402010050251256"),
                           QStringLiteral("Starting engine"), QStringLiteral("Setup session"),
                           QStringLiteral("Setting up audio graph"), QStringLiteral("Engine started")}));
    EXPECT_TRUE(rig.engine->isLoaded);
    EXPECT_FALSE(listening()) << "the graph starts with the silencer closed";
    EXPECT_TRUE(screen->lockGain);
    EXPECT_DOUBLE_EQ(screen->lockGainOffset, 0.0);
    EXPECT_EQ(screen->spyButton->text(), QStringLiteral("START\nLISTENING"));
    EXPECT_EQ(screen->spyButton->accessibleName(), QStringLiteral("START LISTENING"));
    EXPECT_EQ(screen->recordButton->accessibleName(), QStringLiteral("REC"));
    EXPECT_TRUE(screen->recordView->isHidden());
    EXPECT_TRUE(screen->recordLabel->isHidden());
    EXPECT_DOUBLE_EQ(platform::ui::alpha(screen->monitorView), 0.5);
    EXPECT_EQ(screen->leftGainSlider->thumbTextLabel()->text(), QStringLiteral("Left: 2x"));
    EXPECT_EQ(screen->rightGainSlider->thumbTextLabel()->text(), QStringLiteral("Right: 2x"));
    EXPECT_EQ(services.recordPermission.requests, 0) << "permission is asked when the screen first appears";
    EXPECT_FALSE(screen->timer()->isActive());
    EXPECT_TRUE(testing_support::isAccessible(screen));
    delete screen.data();
}

TEST_F(SpyScreenTest, PermissionGrantedStartsTheDisplayOnceAndFollowsTheEngine)
{
    open();
    drain();
    EXPECT_EQ(services.recordPermission.requests, 1);
    EXPECT_EQ(services.notifications.authorizationRequests, 1);
    EXPECT_TRUE(screen->permissionGranted());
    EXPECT_FALSE(screen->timer()->isActive()) << "at rest nothing on the display moves";

    // A second appearance neither asks again nor starts a second display.
    screen->viewDidAppear(false);
    drain();
    EXPECT_EQ(services.recordPermission.requests, 1);

    // The engine starting and stopping by itself flips the button.
    rig.engine->startListening(true);
    drain();
    EXPECT_TRUE(screen->isSpyModeActive());
    EXPECT_EQ(screen->spyButton->accessibleName(), QStringLiteral("STOP LISTENING"));
    EXPECT_FALSE(screen->recordView->isHidden());
    EXPECT_TRUE(screen->timer()->isActive()) << "the level ring follows the microphone";
    EXPECT_EQ(screen->timer()->interval(), 50);
    rig.engine->stopListening(true);
    drain();
    EXPECT_FALSE(screen->isSpyModeActive());
    EXPECT_EQ(screen->spyButton->accessibleName(), QStringLiteral("START LISTENING"));
    EXPECT_TRUE(screen->recordView->isHidden());
    EXPECT_FALSE(screen->timer()->isActive()) << "the display rests again";
}

// A start while the recordings disk stalls: making the engine and showing the main screen make no
// file-system call on that disk from the main thread, and the window keeps answering meanwhile.
TEST_F(SpyScreenTest, AStartOnAStalledRecordingsDiskShowsTheScreenAtOnce)
{
    HeldRecovery held;
    testing_support::MainThreadProbe probe;
    std::vector<std::string> calls;
    {
        testing_support::MainThreadDiskWatch watch;
        rig.restart(false);
        open();
        drain();
        // Making the engine and the screen is the main thread's own work (slow in the instrumented builds); from
        // here on nothing of it may wait on the held disk.
        probe.reset();
        ASSERT_TRUE(waitUntil([&] { return held.reached(); }, 20000));
        calls = watch.calls();
    }
    EXPECT_TRUE(screen->isVisible());
    EXPECT_EQ(screen->spyButton->accessibleName(), QStringLiteral("START LISTENING"));
    EXPECT_TRUE(rig.engine->isRecovering()) << "the disk has not answered yet";
    const std::string documents = platform::AppPaths::documentsPath().toStdString();
    for (const std::string& call : calls)
        EXPECT_EQ(call.find(documents), std::string::npos) << call;
    EXPECT_LT(probe.longestGapMs(), testing_support::kAnsweringGapMs);
    held.release();
    EXPECT_TRUE(waitUntil([&] { return !rig.engine->isRecovering(); }, 20000));
}

TEST_F(SpyScreenTest, PermissionDeniedShowsTheNoMicrophoneScreenWhichCanTryAgain)
{
    services.recordPermission.answer = false;
    open();
    drain();
    fade();
    auto* notice = qobject_cast<NoMicViewController*>(screen->presentedScreen());
    ASSERT_TRUE(notice);
    EXPECT_FALSE(screen->timer()->isActive());
    rig.engine->startListening(true);
    drain();
    EXPECT_FALSE(screen->isSpyModeActive()) << "only routingChanged is subscribed without permission";
    rig.engine->stopListening(false);

    // A microphone turns up: trying again grants and sets the display up.
    services.recordPermission.current = platform::services::RecordPermission::State::Granted;
    QTest::mouseClick(notice->findChildren<platform::ui::Button*>().value(0), Qt::LeftButton);
    fade();
    drain();
    EXPECT_EQ(screen->presentedScreen(), nullptr);
    EXPECT_EQ(services.recordPermission.requests, 2);
    EXPECT_TRUE(screen->permissionGranted());
}

// A sound server with no microphone but the monitors of its outputs (the device lists none, the session
// offers no input): the notice says so; closed with Escape, START still does not listen (nothing would be
// captured but what the app itself plays) and the notice says why again.
TEST_F(SpyScreenTest, WithoutAMicrophoneStartDoesNotListenAndTheNoticeSaysWhy)
{
    rig.offline->setHasInput(false);
    services.recordPermission.answer = false;
    open();
    drain();
    fade();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_FALSE(rig.engine->isLoaded);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "the notice at the start" : "the notice after START");
        QPointer<NoMicViewController> notice = qobject_cast<NoMicViewController*>(screen->presentedScreen());
        ASSERT_TRUE(notice);
        const QList<QLabel*> labels = notice->findChildren<QLabel*>();
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const QLabel* label) {
            return label->isVisible() && label->text().contains(QStringLiteral("offers none"));
        }));
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : notice.data(), Qt::Key_Escape);
        fade();
        ASSERT_EQ(screen->presentedScreen(), nullptr);
        clickAt(window, windowCentre(*screen->spyButton));
        fade();
        EXPECT_FALSE(listening());
        EXPECT_FALSE(rig.engine->isLoaded);
        EXPECT_FALSE(screen->isSpyModeActive());
        EXPECT_EQ(screen->spyButton->accessibleName(), QStringLiteral("START LISTENING"));
        EXPECT_TRUE(AlertController::openAlerts().isEmpty()) << "the notice says why, not a second alert";
    }
    ASSERT_TRUE(qobject_cast<NoMicViewController*>(screen->presentedScreen()));
}

// A new microphone rate ends listening and the recording (the graph is set up anew for it): the screen says
// so, and shows what is so.
TEST_F(SpyScreenTest, ARateChangeThatEndsListeningAndTheRecordingSaysSo)
{
    open();
    drain();
    screen->spyButtonTapped();
    flow();
    screen->recordButtonTapped();
    ASSERT_TRUE(waitUntil([&] { return rig.engine->recorder->recordedDuration() >= 0.5; }));
    rig.session->setInputSampleRate(44100.0);
    rig.session->postRouteChange(platform::audio::RouteChangeReason::NewDeviceAvailable);
    ASSERT_TRUE(
        waitUntil([&] { return !screen->isSpyModeActive() && !rig.engine->conversionsRunning(); }, 10000));
    screen->tick();
    const AlertController* alert = theOpenAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), QStringLiteral("Sample Rate Changed"));
    EXPECT_TRUE(alert->message().contains(QStringLiteral("listening and the recording stopped")))
        << alert->message().toStdString();
    EXPECT_EQ(screen->spyButton->accessibleName(), QStringLiteral("START LISTENING"));
    EXPECT_EQ(screen->recordButton->accessibleName(), QStringLiteral("REC"));
    EXPECT_FALSE(listening());
    screen->tick();
    EXPECT_EQ(AlertController::openAlerts().size(), 1) << "said once";
}

TEST(GainModel, MapsPositionsToGainsAndBack)
{
    const struct
    {
        double position;
        double gain;
    } cases[] = {{0.0, 0.0}, {10.0, 0.5}, {20.0, 1.0}, {60.0, 100.5}, {100.0, 200.0}, {21.0, 3.4875}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(GainModel::gain(c.position, 100.0), c.gain) << c.position;
        EXPECT_NEAR(GainModel::position(c.gain, 100.0), c.position, 1e-12) << c.gain;
    }
    EXPECT_LT(GainModel::gain(19.999, 100.0), 1.0);
    EXPECT_NEAR(GainModel::position(2.0, 100.0), 20.0 + 80.0 / 199.0, 1e-12);
}

TEST(GainModel, CaptionsAndStoredGains)
{
    const struct
    {
        double gain;
        const char* caption;
    } captions[] = {{0.5, "Left: 0.5x"},
                    {0.96, "Left: 1.0x"},
                    {1.0, "Left: 1x"},
                    {12.6, "Left: 13x"},
                    {200.0, "Left: 200x"}};
    for (const auto& c : captions)
        EXPECT_EQ(GainModel::caption(QStringLiteral("Left"), c.gain), QString::fromLatin1(c.caption));

    // Outside 0..200 or not a number: refused (the default); between two shown numbers: the nearer.
    const struct
    {
        double stored;
        double used;
    } stored[] = {{std::nan(""), 2.0}, {INFINITY, 2.0}, {-INFINITY, 2.0}, {-3.0, 2.0}, {1e9, 2.0},
                  {7.5, 8.0},          {7.4, 7.0},      {0.96, 1.0},      {0.44, 0.4}, {1.448, 1.0},
                  {200.0, 200.0},      {0.0, 0.0},      {200.01, 2.0},    {-1e-9, 2.0}};
    for (const auto& c : stored)
        EXPECT_DOUBLE_EQ(GainModel::sanitizedGain(c.stored), c.used) << c.stored;
}

TEST(GainModel, KeyStepsMoveTheShownNumberByOneStep)
{
    // From a gain a drag left between two shown numbers, a step starts from the number shown.
    const struct
    {
        double gain;
        int steps;
        double stepped;
    } cases[] = {{2.4, 1, 3.0},     {2.4, -1, 1.0},    {2.6, -1, 2.0},        {0.96, 1, 2.0}, {1.0, -1, 0.9},
                 {0.04, -1, 0.0},   {0.0, -5, 0.0},    {0.3, 5, 0.8},         {0.8, 5, 4.0},  {4.0, -5, 0.8},
                 {197.0, 5, 200.0}, {200.0, 1, 200.0}, {std::nan(""), 1, 3.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(GainModel::steppedGain(c.gain, c.steps), c.stepped) << c.gain << " " << c.steps;
}

TEST_F(SpyScreenTest, StoredGainsOutOfRangeAreRefusedAndBetweenStepsSnappedBeforeTheSliders)
{
    auto& defaults = platform::UserDefaults::standard();
    defaults.setDouble(QStringLiteral("LastUsedLeftGain"), 1e9);
    defaults.setDouble(QStringLiteral("LastUsedRightGain"), 7.4);
    open();
    drain();
    EXPECT_DOUBLE_EQ(screen->leftGainSlider->value(), GainModel::position(2.0, 100.0));
    EXPECT_DOUBLE_EQ(screen->rightGainSlider->value(), GainModel::position(7.0, 100.0));
    EXPECT_DOUBLE_EQ(rig.engine->leftVolumeGain, 2.0);
    EXPECT_DOUBLE_EQ(rig.engine->rightVolumeGain, 7.0);
    EXPECT_FALSE(screen->lockGain) << "unequal sliders start unlocked";
    EXPECT_EQ(screen->leftGainSlider->accessibleName(), QStringLiteral("Left gain"));
    EXPECT_EQ(screen->leftGainSlider->accessibleValueText(), QStringLiteral("2x"));
    EXPECT_EQ(screen->rightGainSlider->accessibleValueText(), QStringLiteral("7x"));
}

TEST_F(SpyScreenTest, TheLockKeepsTheSlidersApartAndTheMovesAreStored)
{
    open();
    drain();
    ASSERT_TRUE(screen->lockGain);
    screen->lockGainTapped(); // unlock, put the right ear 10 positions higher, lock again
    screen->rightGainSlider->setValue(30.0);
    screen->leftGainSlider->setValue(20.0);
    screen->lockGainTapped();
    ASSERT_DOUBLE_EQ(screen->lockGainOffset, 10.0);

    // The right thumb stops at the top; the left keeps the distance, on the shown gain nearest to it
    // (position 90 is 175.125x, shown and heard as 175x).
    moveLeftSlider(95.0);
    const double left = GainModel::position(175.0, 100.0);
    EXPECT_DOUBLE_EQ(screen->rightGainSlider->value(), 100.0);
    EXPECT_DOUBLE_EQ(screen->leftGainSlider->value(), left);
    EXPECT_DOUBLE_EQ(rig.engine->rightVolumeGain, 200.0);
    EXPECT_DOUBLE_EQ(rig.engine->leftVolumeGain, 175.0);
    auto& defaults = platform::UserDefaults::standard();
    EXPECT_DOUBLE_EQ(defaults.doubleValue(QStringLiteral("LastUsedLeftGain")).value_or(-1.0), 175.0);
    EXPECT_DOUBLE_EQ(defaults.doubleValue(QStringLiteral("LastUsedRightGain")).value_or(-1.0), 200.0);

    // Reset levels the ears but stores nothing until the next move.
    screen->resetGainTapped();
    EXPECT_DOUBLE_EQ(screen->rightGainSlider->value(), left);
    EXPECT_DOUBLE_EQ(rig.engine->rightVolumeGain, 175.0);
    EXPECT_DOUBLE_EQ(defaults.doubleValue(QStringLiteral("LastUsedRightGain")).value_or(-1.0), 200.0);
}

TEST_F(SpyScreenTest, GainKeysStepThroughTheShownGainsAndNoKeyJumpsToTheTop)
{
    open();
    drain();
    ASSERT_TRUE(screen->lockGain);
    ASSERT_EQ(screen->leftGainSlider->thumbTextLabel()->text(), QStringLiteral("Left: 2x"));
    // Each key from where the one before left the linked ears: what both thumbs then show, and the gain the
    // booster then gets (the shown number exactly).
    const struct
    {
        Qt::Key key;
        const char* shown;
        double gain;
    } presses[] = {
        {Qt::Key_Right, "3x", 3.0},    {Qt::Key_Up, "4x", 4.0},         {Qt::Key_End, "4x", 4.0},
        {Qt::Key_PageUp, "9x", 9.0},   {Qt::Key_End, "9x", 9.0},        {Qt::Key_Down, "8x", 8.0},
        {Qt::Key_PageDown, "3x", 3.0}, {Qt::Key_PageDown, "0.7x", 0.7}, {Qt::Key_Left, "0.6x", 0.6},
        {Qt::Key_PageUp, "2x", 2.0},   {Qt::Key_Home, "0.0x", 0.0},     {Qt::Key_End, "0.0x", 0.0}};
    for (const auto& p : presses) {
        QTest::keyClick(screen->leftGainSlider, p.key);
        QCoreApplication::processEvents();
        const QString shown = QString::fromLatin1(p.shown);
        EXPECT_EQ(screen->leftGainSlider->thumbTextLabel()->text(), QStringLiteral("Left: ") + shown)
            << p.key;
        EXPECT_EQ(screen->rightGainSlider->thumbTextLabel()->text(), QStringLiteral("Right: ") + shown)
            << p.key;
        // A reader hears the shown gain, as its text and as its number.
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(screen->leftGainSlider);
        EXPECT_EQ(read->text(QAccessible::Value), shown) << p.key;
        EXPECT_NEAR(read->valueInterface()->currentValue().toDouble(), p.gain, 1e-9) << p.key;
        EXPECT_NEAR(rig.engine->leftVolumeGain, p.gain, 1e-9) << p.key;
        EXPECT_NEAR(rig.engine->rightVolumeGain, p.gain, 1e-9) << p.key;
    }

    // From just below the top, End stays and an arrow takes the last step.
    moveLeftSlider(GainModel::position(199.0, 100.0));
    QTest::keyClick(screen->rightGainSlider, Qt::Key_End);
    EXPECT_NEAR(rig.engine->rightVolumeGain, 199.0, 1e-9);
    QTest::keyClick(screen->rightGainSlider, Qt::Key_PageUp);
    EXPECT_NEAR(rig.engine->rightVolumeGain, 200.0, 1e-9);
    EXPECT_NEAR(rig.engine->leftVolumeGain, 200.0, 1e-9);
}

TEST_F(SpyScreenTest, EveryGainInputGivesTheBoosterTheShownNumberOrIsRefused)
{
    open();
    drain();
    ASSERT_TRUE(screen->lockGain);
    auto* slider = screen->leftGainSlider;
    QAccessibleValueInterface* value = QAccessible::queryAccessibleInterface(slider)->valueInterface();
    ASSERT_TRUE(value);
    auto& defaults = platform::UserDefaults::standard();
    const auto stored = [&] {
        return defaults.doubleValue(QStringLiteral("LastUsedLeftGain")).value_or(-1.0);
    };
    const auto turnWheel = [&](int eighths) {
        const QPointF at = slider->rect().center();
        QWheelEvent event(at, slider->mapToGlobal(at), QPoint(), QPoint(0, eighths), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(slider, &event);
    };
    const auto dragTo = [&](double fraction) {
        const QPoint thumb = slider->currentThumbRect().center().toPoint();
        const double usable = slider->width() - platform::ui::Slider::kThumbSize;
        QTest::mousePress(slider, Qt::LeftButton, {}, thumb);
        QTest::mouseMove(
            slider,
            QPoint(static_cast<int>(platform::ui::Slider::kThumbSize / 2 + usable * fraction), thumb.y()));
        QTest::mouseRelease(slider, Qt::LeftButton, {}, slider->currentThumbRect().center().toPoint());
    };
    enum class Path { byReader, byWheel, byDrag, byKey };
    // What the booster then gets, shown and stored; refused: nothing changes. A drag lands where the pointer
    // lets go: the booster gets the number its thumb shows there.
    constexpr double kRefused = -1.0, kShown = -2.0;
    const struct
    {
        Path path;
        double from;  // the gain both ears have before
        double input; // the number a reader sets, wheel eighths of a degree, a drag's fraction, key steps
        double heard;
    } cases[] = {
        {Path::byReader, 2.0, 3.0, 3.0},
        {Path::byReader, 2.0, 4.6, 5.0}, // between steps: the nearer
        {Path::byReader, 2.0, 0.44, 0.4},
        {Path::byReader, 2.0, 2.2, 3.0},   // a small increment is one step, not none
        {Path::byReader, 2.0, 200.0, 7.0}, // raised by at most five steps a call
        {Path::byReader, 0.5, 150.0, 1.0},
        {Path::byReader, 150.0, 0.0, 0.0},     // lowered at once, as Home does
        {Path::byReader, 197.0, 200.0, 200.0}, // the top is in range
        {Path::byReader, 2.0, std::nan(""), kRefused},
        {Path::byReader, 2.0, INFINITY, kRefused},
        {Path::byReader, 2.0, -INFINITY, kRefused},
        {Path::byReader, 2.0, -1.0, kRefused},
        {Path::byReader, 2.0, 1e9, kRefused},
        {Path::byReader, 2.0, 200.5, kRefused},
        {Path::byWheel, 1.0, 6 * 120, 7.0}, // six notches, six steps
        {Path::byWheel, 2.0, -3 * 120, 0.8},
        {Path::byWheel, 2.0, 60, kRefused}, // half a notch moves nothing yet
        {Path::byWheel, 200.0, 120, kRefused},
        {Path::byDrag, 2.0, 0.137, kShown},
        {Path::byDrag, 2.0, 0.31, kShown},
        {Path::byDrag, 2.0, 0.07, kShown},
        {Path::byKey, 2.0, 1, 3.0},
        {Path::byKey, 0.9, 1, 1.0},
    };
    for (const auto& c : cases) {
        moveLeftSlider(GainModel::position(c.from, 100.0));
        ASSERT_DOUBLE_EQ(rig.engine->leftVolumeGain, c.from);
        const double storedBefore = stored();
        switch (c.path) {
        case Path::byReader:
            value->setCurrentValue(c.input);
            break;
        case Path::byWheel:
            turnWheel(static_cast<int>(c.input));
            break;
        case Path::byDrag:
            dragTo(c.input);
            break;
        case Path::byKey:
            QTest::keyClick(slider, c.input > 0 ? Qt::Key_Right : Qt::Key_Left);
            break;
        }
        QCoreApplication::processEvents();
        const double booster = static_cast<double>(rig.engine->booster->leftGain());
        const bool refused = c.heard < 0.0 && c.heard > kShown; // kRefused
        const double heard = c.heard < 0.0 ? (refused ? c.from : GainModel::snappedGain(booster)) : c.heard;
        const QString label = QStringLiteral("Left: ") + GainModel::gainText(heard);
        const auto where = testing::Message()
                           << static_cast<int>(c.path) << " from " << c.from << " input " << c.input;
        EXPECT_DOUBLE_EQ(rig.engine->leftVolumeGain, heard) << where;
        EXPECT_FLOAT_EQ(rig.engine->booster->leftGain(), static_cast<float>(heard)) << where;
        EXPECT_FLOAT_EQ(rig.engine->booster->rightGain(), static_cast<float>(heard)) << where << " (linked)";
        EXPECT_EQ(slider->thumbTextLabel()->text(), label) << where;
        EXPECT_NEAR(value->currentValue().toDouble(), heard, 1e-9) << where;
        if (c.heard < kRefused) {
            EXPECT_GT(std::abs(heard - c.from), 0.05) << where << ": the drag moved the gain";
        }
        if (refused) {
            EXPECT_DOUBLE_EQ(stored(), storedBefore) << where << ": nothing stored";
        } else {
            EXPECT_DOUBLE_EQ(stored(), heard) << where;
        }
    }
}

TEST_F(SpyScreenTest, WithoutHeadphonesTheNoticeCancelsOrListensAnyway)
{
    rig.session->setRoute(routeWith(PortType::BuiltInSpeaker, QStringLiteral("Speaker")));
    open();
    drain();

    screen->spyButtonTapped();
    fade();
    auto* notice = qobject_cast<NoHeadphonesViewController*>(screen->presentedScreen());
    ASSERT_TRUE(notice);
    EXPECT_FALSE(listening());
    QTest::mouseClick(notice, Qt::LeftButton, {}, QPoint(5, 5)); // beside the card: cancel
    EXPECT_TRUE(linesStartingWith(rig.console.printed(), {QStringLiteral("Canceled spying")}).isEmpty())
        << "the block runs after the dismissal";
    fade();
    EXPECT_EQ(linesStartingWith(rig.console.printed(), {QStringLiteral("Canceled spying on")}).size(), 1);
    EXPECT_FALSE(listening());
    EXPECT_EQ(screen->presentedScreen(), nullptr);

    screen->spyButtonTapped();
    fade();
    ASSERT_EQ(screen->presentedScreen(), notice) << "the same notice comes back";
    notice->ignoreTaped();
    fade();
    EXPECT_TRUE(listening());
    EXPECT_TRUE(rig.engine->listenWithoutHeadphones);
    EXPECT_EQ(screen->spyButton->text(), QStringLiteral("STOP\nLISTENING"));

    // A user who chose the speaker is not stopped by a route change.
    rig.session->changeRoute(routeWith(PortType::BuiltInSpeaker, QStringLiteral("Other Speaker")),
                             platform::audio::RouteChangeReason::NewDeviceAvailable);
    drain();
    EXPECT_TRUE(listening());
    EXPECT_TRUE(screen->isSpyModeActive());
}

TEST_F(SpyScreenTest, LosingTheHeadphonesInUseStopsListeningAndFlipsTheButton)
{
    open();
    drain();
    screen->spyButtonTapped();
    EXPECT_TRUE(listening());
    EXPECT_FALSE(rig.engine->listenWithoutHeadphones);
    rig.session->changeRoute(routeWith(PortType::BuiltInSpeaker, QStringLiteral("Speaker")),
                             platform::audio::RouteChangeReason::OldDeviceUnavailable);
    ASSERT_TRUE(waitUntil([&] { return !screen->isSpyModeActive(); }));
    EXPECT_FALSE(listening());
    EXPECT_EQ(screen->spyButton->accessibleName(), QStringLiteral("START LISTENING"));
}

// Headphones taken away after the user stopped listening: nothing starts or stops, nothing is said, and the
// next start finds them gone.
TEST_F(SpyScreenTest, HeadphonesTakenAwayWhileNotListeningChangeNothingUntilTheNextStart)
{
    open();
    rig.engine->subscribe(AudioEngineEvent::routingChanged, QStringLiteral("test"),
                          [this] { rig.events.push_back(AudioEngineEvent::routingChanged); });
    ASSERT_TRUE(waitUntil([&] { return screen->permissionGranted(); })) << "permission granted";
    screen->spyButtonTapped();
    ASSERT_TRUE(listening());
    ASSERT_TRUE(waitUntil([&] { return rig.events == std::vector{AudioEngineEvent::startEngine}; }));
    screen->spyButtonTapped();
    ASSERT_FALSE(listening());
    ASSERT_TRUE(waitUntil([&] { return rig.events.size() == 2; }));
    rig.events.clear();

    rig.session->changeRoute(routeWith(PortType::BuiltInSpeaker, QStringLiteral("Speaker")),
                             platform::audio::RouteChangeReason::OldDeviceUnavailable);
    ASSERT_TRUE(waitUntil(
        [&] { return !rig.events.empty() && rig.events.back() == AudioEngineEvent::routingChanged; }));
    screen->tick();
    fade();
    EXPECT_EQ(rig.events, std::vector<AudioEngineEvent>{AudioEngineEvent::routingChanged});
    EXPECT_FALSE(listening());
    EXPECT_FALSE(screen->isSpyModeActive());
    EXPECT_EQ(screen->spyButton->accessibleName(), QStringLiteral("START LISTENING"));
    EXPECT_EQ(screen->presentedScreen(), nullptr);
    EXPECT_TRUE(AlertController::openAlerts().empty());

    screen->spyButtonTapped();
    fade();
    EXPECT_TRUE(qobject_cast<NoHeadphonesViewController*>(screen->presentedScreen()));
    EXPECT_FALSE(listening());
}

// Taps faster than the engine's events arrive: the last tap wins and the screen settles, in both directions.
TEST_F(SpyScreenTest, QuickTapsEndInTheStateOfTheLastTap)
{
    open();
    ASSERT_TRUE(waitUntil([&] { return screen->permissionGranted(); })) << "permission granted";
    const struct
    {
        int taps;
        bool listeningAfter;
    } cases[] = {{2, false}, {3, true}, {4, false}};
    for (const auto& c : cases) {
        ASSERT_FALSE(listening());
        rig.events.clear();
        for (int tap = 0; tap < c.taps; ++tap)
            screen->spyButtonTapped();
        // Every tap publishes one event; once they are all in, nothing more comes.
        ASSERT_TRUE(waitUntil([&] { return rig.events.size() >= static_cast<std::size_t>(c.taps); }))
            << c.taps << " taps";
        testing_support::drainEvents();
        EXPECT_EQ(rig.events.size(), static_cast<std::size_t>(c.taps)) << c.taps << " taps";
        EXPECT_EQ(listening(), c.listeningAfter) << c.taps << " taps";
        EXPECT_EQ(screen->isSpyModeActive(), c.listeningAfter) << c.taps << " taps";
        if (listening()) {
            screen->spyButtonTapped();
            ASSERT_TRUE(waitUntil([&] { return rig.events.size() == static_cast<std::size_t>(c.taps) + 1; }));
        }
    }
    // Listening stopped by something else is still followed.
    screen->spyButtonTapped();
    ASSERT_TRUE(
        waitUntil([&] { return !rig.events.empty() && rig.events.back() == AudioEngineEvent::startEngine; }));
    rig.engine->stopListening(true);
    ASSERT_TRUE(waitUntil([&] { return !screen->isSpyModeActive(); }));
    EXPECT_EQ(screen->spyButton->accessibleName(), QStringLiteral("START LISTENING"));
}

// A sound server that stops answering holds no press of the listening button: the button says STARTING at
// once, a second press stops the start and a third asks again (one set-up answers both starts; listening
// starts once), STOP is shown at once too, and a call the server leaves unanswered is said until it answers.
TEST_F(SpyScreenTest, AStalledSoundServerHoldsNoPressAndTheButtonSaysWhereItIs)
{
    platform::audio::OfflineDevice::Source source;
    source.signal = platform::audio::OfflineDevice::Signal::Sine;
    rig.offline->setSource(source);
    rig.offline->setSpeed(1.0);
    auto stalled = std::make_shared<StalledDevice>(rig.offline);
    rig.engine = std::make_unique<OVAudioEngine>(
        OVAudioEngine::Parts{stalled, rig.session, rig.files, rig.converter, {}, recordingTime});
    stalled->hold(true);
    open();
    ASSERT_TRUE(waitUntil([&] { return screen->permissionGranted(); })) << "permission granted";
    testing_support::MainThreadProbe probe;
    const struct
    {
        const char* shown;
    } presses[] = {{"STARTING LISTENING"}, {"START LISTENING"}, {"STARTING LISTENING"}};
    for (const auto& press : presses) {
        screen->spyButtonTapped();
        EXPECT_EQ(screen->spyButton->accessibleName(), QLatin1String(press.shown));
        EXPECT_FALSE(listening());
    }
    testing_support::spin(300);
    EXPECT_LT(probe.longestGapMs(), testing_support::kAnsweringGapMs);
    ASSERT_TRUE(testing_support::saveScreenshot(window, QStringLiteral("main_screen_starting.png")));
    rig.events.clear();
    stalled->hold(false);
    ASSERT_TRUE(waitUntil([&] { return listening(); }, 10000));
    drain();
    EXPECT_EQ(std::count(rig.events.begin(), rig.events.end(), AudioEngineEvent::startEngine), 1);
    EXPECT_EQ(screen->spyButton->accessibleName(), QStringLiteral("STOP LISTENING"));

    // STOP while the server stalls: stopped at once, and the call it leaves waiting is said.
    stalled->hold(true);
    probe.reset();
    screen->spyButtonTapped();
    EXPECT_FALSE(listening());
    EXPECT_EQ(screen->spyButton->accessibleName(), QStringLiteral("START LISTENING"));
    const auto said = [] {
        const auto alerts = AlertController::openAlerts();
        return std::any_of(alerts.begin(), alerts.end(), [](const AlertController* alert) {
            return alert->message().contains(QStringLiteral("does not answer"));
        });
    };
    ASSERT_TRUE(waitUntil(said, 15000)) << "the unanswered server is not said";
    EXPECT_LT(probe.longestGapMs(), testing_support::kAnsweringGapMs);
    stalled->hold(false);
    EXPECT_TRUE(waitUntil([&] { return !said(); }, 5000)) << "the notice stays after the server answered";
    EXPECT_FALSE(listening());
}

TEST_F(SpyScreenTest, ALostSoundSystemStopsListeningSaysWhyAndListeningCanStartAgain)
{
    open();
    drain();
    screen->spyButtonTapped();
    ASSERT_TRUE(listening());
    rig.offline->postNotice(platform::audio::DeviceNotice::Lost);
    ASSERT_TRUE(waitUntil([&] { return !screen->isSpyModeActive(); }, 5000));
    EXPECT_FALSE(listening());
    EXPECT_FALSE(rig.engine->isLoaded);
    ASSERT_TRUE(waitUntil([&] { return AlertController::openAlerts().size() == 1; }, 5000));
    EXPECT_EQ(AlertController::openAlerts().front()->title(), QStringLiteral("Sound Problem"));
    AlertController::openAlerts().front()->answer(QStringLiteral("Close"));

    // Once sound is back, the listening button builds the graph again.
    screen->spyButtonTapped();
    EXPECT_TRUE(rig.engine->isLoaded);
    EXPECT_TRUE(listening());
    EXPECT_TRUE(rig.engine->deviceProblem().isEmpty());
}

// Sound missing while listening is said in one alert at a time, which goes by itself once sound flows again.
TEST_F(SpyScreenTest, MissingSoundIsSaidInOneAlertThatGoesWhenSoundFlowsAgain)
{
    using platform::audio::DeviceNotice;
    open();
    drain();
    // The engine's poll and the screen's tick, as their timers run them, with the flow clock moved on.
    const auto pass = [&](double seconds) {
        for (double gone = 0.0; gone < seconds; gone += 0.1) {
            rig.flowSeconds += 0.1;
            rig.engine->pollDevice();
            screen->tick();
        }
    };
    const auto soundProblems = [] {
        int n = 0;
        for (AlertController* alert : AlertController::openAlerts())
            n += alert->title() == QStringLiteral("Sound Problem") ? 1 : 0;
        return n;
    };
    // Five idle minutes with no frames flowing: nothing to hear, nothing said.
    rig.offline->postNotice(DeviceNotice::Stalled);
    pass(300.0);
    EXPECT_EQ(soundProblems(), 0);
    rig.offline->postNotice(DeviceNotice::Flowing);
    pass(0.1);

    clickAt(window, windowCentre(*screen->spyButton));
    ASSERT_TRUE(listening());
    // Ten clicks on "Device mic" while listening: each new stream's first request comes late.
    for (int tick = 0; tick < 10; ++tick) {
        const bool before = rig.engine->enableDeviceMic();
        clickAt(window, windowCentre(*screen->recModeSwitch));
        ASSERT_NE(rig.engine->enableDeviceMic(), before) << "tick " << tick;
        rig.offline->postNotice(DeviceNotice::Stalled);
        pass(2.0);
        EXPECT_EQ(soundProblems(), 0) << "tick " << tick;
        rig.offline->postNotice(DeviceNotice::Flowing);
        pass(1.0);
    }
    ASSERT_TRUE(listening());
    for (int round = 0; round < 2; ++round) {
        rig.offline->postNotice(DeviceNotice::Stalled);
        pass(10.0);
        EXPECT_EQ(soundProblems(), 1) << "round " << round;
        EXPECT_EQ(AlertController::openAlerts().size(), 1) << "round " << round;
        rig.offline->postNotice(DeviceNotice::Flowing);
        pass(0.1);
        EXPECT_EQ(soundProblems(), 0) << "round " << round;
    }
    // While the alert is up, a click on STOP's place reaches nothing below; Escape closes the alert, and the
    // same problem is not said again.
    rig.offline->postNotice(DeviceNotice::Stalled);
    pass(10.0);
    ASSERT_EQ(soundProblems(), 1);
    clickAt(window, windowCentre(*screen->spyButton));
    EXPECT_TRUE(listening());
    AlertController* alert = AlertController::openAlerts().front();
    ASSERT_TRUE(QTest::qWaitForWindowActive(alert));
    fade(); // keys count once the alert has come in
    QTest::keyClick(alert->focusWidget() ? alert->focusWidget() : alert, Qt::Key_Escape);
    EXPECT_EQ(soundProblems(), 0);
    pass(5.0);
    EXPECT_EQ(soundProblems(), 0);
    rig.offline->postNotice(DeviceNotice::Flowing);
    pass(0.1);
    // Sound gone again right after it came back: still one alert, never two stacked.
    rig.offline->postNotice(DeviceNotice::Stalled);
    pass(10.0);
    rig.offline->postNotice(DeviceNotice::Flowing);
    rig.engine->pollDevice();
    rig.offline->postNotice(DeviceNotice::Stalled);
    pass(10.0);
    EXPECT_EQ(soundProblems(), 1);
}

// The Sound Problem names the device that stopped: with only the microphone suspended it speaks of the
// microphone, never of the output.
TEST_F(SpyScreenTest, TheSoundProblemNamesTheDeviceThatStopped)
{
    using platform::audio::DeviceNotice;
    using platform::audio::DeviceSide;
    open();
    drain();
    screen->spyButtonTapped();
    ASSERT_TRUE(listening());
    rig.offline->setSuspended(DeviceSide::Input, true);
    rig.offline->postNotice(DeviceNotice::Stalled);
    for (double gone = 0.0; gone < OVAudioEngine::kSilenceToldSeconds + 1.0; gone += 0.1) {
        rig.flowSeconds += 0.1;
        rig.engine->pollDevice();
        screen->tick();
    }
    const AlertController* alert = theOpenAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), QStringLiteral("Sound Problem"));
    EXPECT_TRUE(alert->message().contains(QStringLiteral("microphone"))) << alert->message().toStdString();
    EXPECT_FALSE(alert->message().contains(QStringLiteral("output"))) << alert->message().toStdString();
}

TEST_F(SpyScreenTest, RecordAndStopMakeTheDatedM4a)
{
    open();
    drain();
    screen->recordButtonTapped();
    EXPECT_FALSE(rig.engine->recorder->isRecording()) << "recording needs listening mode";

    screen->spyButtonTapped();
    flow();
    screen->recordButtonTapped();
    ASSERT_TRUE(waitUntil([&] { return screen->recordButton->accessibleName() == QLatin1String("STOP"); }));
    EXPECT_FALSE(screen->recordLabel->isHidden());
    ASSERT_TRUE(waitUntil([&] { return rig.engine->recorder->recordedDuration() >= 1.0; }));
    screen->tick();
    EXPECT_EQ(screen->recordLabel->text(), QStringLiteral("00:01"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(screen->recordLabel)->text(QAccessible::Name),
              QStringLiteral("00:01"))
        << "a reader hears the time";
    EXPECT_GT(platform::ui::alpha(screen->monitorView), 0.05) << "the ring follows the level";

    const QString name = QStringLiteral("2031-02-03.m4a");
    screen->recordButtonTapped();
    ASSERT_TRUE(waitUntil([&] { return screen->recordButton->accessibleName() == QLatin1String("REC"); }));
    EXPECT_TRUE(screen->recordLabel->isHidden());
    // The completion event is published after the bookkeeping empties: wait for what subscribers see.
    ASSERT_TRUE(waitUntil(
        [&] { return !rig.events.empty() && rig.events.back() == AudioEngineEvent::conversionCompleted; },
        20000));
    EXPECT_TRUE(rig.engine->conversionFiles().isEmpty());
    const QString path = platform::AppPaths::documents() + QLatin1Char('/') + name;
    EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    EXPECT_TRUE(listening()) << "stopping the recording keeps listening";
    const auto order = std::vector<AudioEngineEvent>(rig.events.begin(), rig.events.end());
    EXPECT_EQ(order, (std::vector<AudioEngineEvent>{
                         AudioEngineEvent::startEngine, AudioEngineEvent::startRecording,
                         AudioEngineEvent::stopRecording, AudioEngineEvent::conversionCompleted}));
}

TEST_F(SpyScreenTest, ARecorderThatCannotStartPublishesNothingAndSaysSo)
{
    open();
    drain();
    screen->spyButtonTapped();
    drain();
    // The recorder cannot open a file where its folder was: even root cannot write into a plain file.
    const QString folder = platform::AppPaths::documents() + QStringLiteral("/recordings");
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    rig.events.clear();

    screen->recordButtonTapped();
    // The recorder's writer finds out, off the main thread, and the answer comes within moments.
    ASSERT_TRUE(waitUntil([&] { return AlertController::openAlerts().size() == 1; }));
    drain();
    EXPECT_TRUE(rig.events.empty());
    EXPECT_EQ(screen->recordButton->accessibleName(), QStringLiteral("REC"));
    EXPECT_FALSE(rig.engine->recorder->isRecording());
    AlertController* alert = AlertController::openAlerts().front();
    EXPECT_EQ(alert->title(), QStringLiteral("Recording Failed"));
    EXPECT_TRUE(alert->message().contains(folder)) << "names the folder: " << alert->message().toStdString();

    // The folder can be made again (the disk is back): the next REC looks again and records.
    alert->withdraw();
    ASSERT_TRUE(QFile::remove(folder));
    screen->recordButtonTapped();
    ASSERT_TRUE(waitUntil([&] { return screen->recordButton->accessibleName() == QLatin1String("STOP"); }));
    EXPECT_TRUE(rig.engine->recorder->isRecording());
    screen->recordButtonTapped();
    ASSERT_TRUE(waitUntil([&] { return rig.engine->conversionFiles().isEmpty(); }, 20000));
}

// The disk fills while recording: the screen stops the recording on its next tick and says why, once, with
// what to do; what was recorded is converted (the small M4A still fits).
TEST_F(SpyScreenTest, ADiskThatFillsStopsTheRecordingAndSaysNotEnoughSpace)
{
    open();
    drain();
    screen->spyButtonTapped();
    flow();
    double seconds = 0.0;
    {
        testing_support::FileSizeLimit full(static_cast<qint64>(kRate * 2 * 4 * 0.4)); // about 0.4 s raw
        screen->recordButtonTapped();
        ASSERT_TRUE(waitUntil([&] { return !rig.engine->recorder->lastError().empty(); }, 20000));
        seconds = rig.engine->recorder->recordedDuration();
        screen->tick();
        EXPECT_FALSE(rig.engine->recorder->isRecording());
    }
    ASSERT_TRUE(waitUntil([&] { return screen->recordButton->accessibleName() == QLatin1String("REC"); }));
    ASSERT_EQ(AlertController::openAlerts().size(), 1);
    AlertController* alert = AlertController::openAlerts().front();
    EXPECT_EQ(alert->title(), QStringLiteral("Not Enough Space"));
    EXPECT_TRUE(alert->message().contains(QStringLiteral("Free some space")))
        << alert->message().toStdString();
    fade();
    EXPECT_TRUE(testing_support::saveScreenshot(*alert, QStringLiteral("main_screen_not_enough_space.png")));
    ASSERT_TRUE(waitUntil([&] { return rig.engine->conversionFiles().isEmpty(); }, 20000));
    screen->tick();
    EXPECT_EQ(AlertController::openAlerts().size(), 1) << "said once";
    EXPECT_TRUE(listening()) << "listening goes on";
    std::string error;
    EXPECT_GE(platform::audio::probeDurationSeconds(
                  (platform::AppPaths::documents() + QStringLiteral("/2031-02-03.m4a")).toStdString(), error)
                  .value_or(-1.0),
              seconds - 0.002);
}

// The recordings disk takes nothing for longer than the memory holds: the screen ends the recording on its
// next tick (the disk still held: nothing waits for it) and says so, once; what the memory held is kept.
TEST_F(SpyScreenTest, ADiskThatTakesNothingPastTheMemoryStopsTheRecordingAndSaysSo)
{
    auto stall = std::make_shared<testing_support::StallingFiles>();
    rig.files = stall;
    rig.restart();
    open();
    drain();
    screen->spyButtonTapped();
    ASSERT_TRUE(rig.engine->recorder);
    stall->hold();
    screen->recordButtonTapped();
    drain();
    const auto capacity = static_cast<std::int64_t>(rig.engine->recorder->memorySeconds() * kRate);
    platform::audio::OfflineDevice::Source source;
    source.signal = platform::audio::OfflineDevice::Signal::Sine;
    source.frequencyHz = 1000.0;
    rig.offline->setSource(source);
    rig.offline->setSpeed(0.0);
    rig.offline->setLength(capacity + static_cast<std::int64_t>(kRate));
    std::string error;
    ASSERT_TRUE(rig.device->release(error)) << error;
    ASSERT_TRUE(rig.offline->waitUntilDone(600.0));
    const double recorded = rig.engine->recorder->recordedDuration();

    screen->tick();
    drain();
    EXPECT_GT(stall->blocked(), 0) << "the disk is still held";
    EXPECT_FALSE(rig.engine->recorder->isRecording());
    EXPECT_EQ(screen->recordButton->accessibleName(), QStringLiteral("REC"));
    ASSERT_EQ(AlertController::openAlerts().size(), 1);
    AlertController* alert = AlertController::openAlerts().front();
    EXPECT_EQ(alert->title(), QStringLiteral("Recording Stopped"));
    EXPECT_TRUE(alert->message().contains(QStringLiteral("stopped taking audio")) &&
                alert->message().contains(QStringLiteral("seconds were not recorded")))
        << alert->message().toStdString();
    fade();
    EXPECT_TRUE(testing_support::saveScreenshot(*alert, QStringLiteral("main_screen_disk_too_slow.png")));
    screen->tick();
    EXPECT_EQ(AlertController::openAlerts().size(), 1) << "said once";

    stall->release();
    ASSERT_TRUE(waitUntil([&] { return rig.engine->conversionFiles().isEmpty(); }, 300000));
    EXPECT_TRUE(listening()) << "listening goes on";
    EXPECT_NEAR(
        platform::audio::probeDurationSeconds(
            (platform::AppPaths::documents() + QStringLiteral("/2031-02-03.m4a")).toStdString(), error)
            .value_or(-1.0),
        recorded, 0.05);
}

// A double-click on REC before any audio reached the recorder: REC then STOP, and nothing is kept.
TEST_F(SpyScreenTest, ADoubleClickOnRecKeepsNoEmptyRecording)
{
    open();
    drain();
    screen->spyButtonTapped(); // the device held: no frame flows
    ASSERT_TRUE(pointIsOn(window, windowCentre(*screen->recordButton), screen->recordButton));
    testing_support::doubleClickAt(window, windowCentre(*screen->recordButton));
    drain();
    EXPECT_EQ(rig.events,
              (std::vector<AudioEngineEvent>{AudioEngineEvent::startEngine, AudioEngineEvent::startRecording,
                                             AudioEngineEvent::stopRecording}));
    EXPECT_EQ(screen->recordButton->accessibleName(), QStringLiteral("REC"));
    EXPECT_FALSE(rig.engine->recorder->isRecording());
    EXPECT_TRUE(rig.engine->conversionFiles().isEmpty());
    ASSERT_TRUE(rig.engine->recorder->waitUntilIdle(20000));
    EXPECT_TRUE(rawFiles().isEmpty());
    EXPECT_TRUE(QDir(platform::AppPaths::documents()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(AlertController::openAlerts().empty());
}

TEST_F(SpyScreenTest, MainScreenScreenshots)
{
    open();
    drain();
    ASSERT_TRUE(testing_support::saveScreenshot(window, QStringLiteral("main_screen.png")));
    screen->spyButtonTapped();
    ASSERT_TRUE(testing_support::saveScreenshot(window, QStringLiteral("main_screen_listening.png")));
    flow();
    screen->recordButtonTapped();
    ASSERT_TRUE(waitUntil([&] { return rig.engine->recorder->recordedDuration() >= 1.0; }));
    screen->tick();
    ASSERT_TRUE(testing_support::saveScreenshot(window, QStringLiteral("main_screen_recording.png")));
    screen->recordButtonTapped();
    ASSERT_TRUE(waitUntil([&] { return rig.engine->conversionFiles().isEmpty(); }, 20000));
}

TEST_F(SpyScreenTest, ThePanelsOpenFromTheirTogglesAndStartingToListenAppliesTheStoredBands)
{
    // A band edited in an earlier run: listening starts with it on the node.
    platform::UserDefaults::standard().setDouble(QStringLiteral("customEqPeaking2_gain"), 6.0);
    open();
    drain();
    ASSERT_EQ(screen->eqFilterSet().size(), 6u);
    EXPECT_EQ(screen->eqFilterSet()[2].gain, 6.0);
    EXPECT_TRUE(screen->eqView->isHidden());
    EXPECT_TRUE(screen->spacesView->isHidden());
    EXPECT_TRUE(screen->closeBackground->isHidden());
    EXPECT_TRUE(screen->inputButton->isHidden());
    EXPECT_EQ(screen->toggleEQButton->text(), QStringLiteral("Show Equalizer"));
    screen->spyButtonTapped();
    ASSERT_TRUE(listening());
    EXPECT_NEAR(rig.engine->eqPeakingFilter2->gain(), std::pow(10.0, 6.0 / 20.0), 1e-5);

    QTest::mouseClick(screen->toggleEQButton, Qt::LeftButton);
    EXPECT_FALSE(screen->eqView->isHidden());
    EXPECT_FALSE(screen->closeBackground->isHidden());
    EXPECT_EQ(screen->customEQView->allSliders[2]->gainLevelLabel->text(), QStringLiteral("6.0"));
    ASSERT_TRUE(testing_support::saveScreenshot(window, QStringLiteral("main_screen_equaliser.png")));
    // A reader hears each band as a slider with the dB its label shows, and the band's Q and frequency.
    EXPECT_TRUE(testing_support::isAccessible(screen));
    QAccessibleInterface* band =
        QAccessible::queryAccessibleInterface(screen->customEQView->allSliders[2]->slider);
    EXPECT_EQ(band->role(), QAccessible::Slider);
    EXPECT_EQ(band->text(QAccessible::Value), QStringLiteral("6.0"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(screen->customEQView->allSliders[2]->qLabel)
                  ->text(QAccessible::Name),
              QStringLiteral("Q=0.8"));
    QTest::mouseClick(screen->toggleSpacesButton, Qt::LeftButton); // the equaliser closes first
    EXPECT_TRUE(screen->eqView->isHidden());
    EXPECT_FALSE(screen->spacesView->isHidden());
    clock.advance(1.0);
    EXPECT_TRUE(screen->spacesNotActiveView->isVisible()); // first page, spaces off
    ASSERT_TRUE(testing_support::saveScreenshot(window, QStringLiteral("main_screen_spaces.png")));

    // The voice switch drives the engine's voice filter.
    QTest::mouseClick(screen->voiceSwitch, Qt::LeftButton);
    EXPECT_TRUE(rig.engine->enableVoiceFilter());
    // A click on the backdrop closes the panel.
    QTest::mouseClick(screen->closeBackground, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(screen->spacesView->isHidden());
    EXPECT_TRUE(screen->closeBackground->isHidden());
}

// Over the no-headphones notice the main screen takes nothing: no Tab stop, no key, no click at its
// controls' places; Escape cancels the notice as its Cancel button does.
TEST_F(SpyScreenTest, TheNoHeadphonesNoticeKeepsInputFromTheMainScreen)
{
    rig.session->setRoute(routeWith(PortType::BuiltInSpeaker, QStringLiteral("Speaker")));
    open();
    drain();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const auto focus = [] { return QApplication::focusWidget(); };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "keys" : "a click at the switches' place");
        clickAt(window, windowCentre(*screen->spyButton));
        fade();
        QPointer<NoHeadphonesViewController> notice =
            qobject_cast<NoHeadphonesViewController*>(screen->presentedScreen());
        ASSERT_TRUE(notice);
        ASSERT_NE(focus(), nullptr);
        EXPECT_TRUE(notice->isAncestorOf(focus())) << "a click opened it: it has the keyboard";
        if (round == 0) {
            for (int tab = 0; tab < 8; ++tab) {
                QTest::keyClick(focus(), Qt::Key_Tab);
                EXPECT_TRUE(notice->isAncestorOf(focus())) << focus()->accessibleName().toStdString();
            }
            // Keys at controls of the main screen, as if the focus had stayed there.
            QTest::keyClick(screen->toggleSpacesButton, Qt::Key_Space);
            QTest::keyClick(screen->toggleEQButton, Qt::Key_Return);
            QTest::keyClick(screen->voiceSwitch, Qt::Key_Space);
            QTest::keyClick(focus(), Qt::Key_Escape);
        } else {
            clickAt(window, windowCentre(*screen->voiceSwitch));    // beside the card: cancel
            clickAt(window, windowCentre(*screen->toggleEQButton)); // the notice fades out: nothing
        }
        EXPECT_FALSE(screen->panels()->isSpacesVisible());
        EXPECT_FALSE(screen->panels()->isEQVisible());
        EXPECT_FALSE(rig.engine->enableVoiceFilter());
        fade();
        EXPECT_EQ(screen->presentedScreen(), nullptr);
        EXPECT_FALSE(listening());
        EXPECT_EQ(linesStartingWith(rig.console.printed(), {QStringLiteral("Canceled spying on")}).size(),
                  static_cast<qsizetype>(round + 1));
    }
}

// A sheet and the panels opened with the mouse close with Escape, and the keyboard goes back to the button
// that opened them.
TEST_F(SpyScreenTest, EscapeClosesWhatAClickOpened)
{
    platform::ui::Storyboard::registerScreen(StoryboardIds::kMainStoryboard, StoryboardIds::kListScreen,
                                             [] { return new platform::ui::Screen; });
    open();
    drain();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const auto escape = [] {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, Qt::Key_Escape);
    };
    clickAt(window, windowCentre(*screen->listButton));
    fade();
    ASSERT_NE(screen->presentedScreen(), nullptr);
    escape();
    fade();
    EXPECT_EQ(screen->presentedScreen(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), screen->listButton);

    const struct
    {
        QWidget* toggle;
        std::function<bool()> shown;
    } panels[] = {
        {screen->toggleEQButton, [this] { return screen->panels()->isEQVisible(); }},
        {screen->toggleSpacesButton, [this] { return screen->panels()->isSpacesVisible(); }},
    };
    for (const auto& p : panels) {
        SCOPED_TRACE(p.toggle->accessibleName().toStdString());
        clickAt(window, windowCentre(*p.toggle));
        ASSERT_TRUE(p.shown());
        escape();
        EXPECT_FALSE(p.shown());
        EXPECT_EQ(QApplication::focusWidget(), p.toggle);
    }
}

TEST_F(SpyScreenTest, TheListAndMenuButtonsOpenTheirScreensByName)
{
    int listsMade = 0;
    platform::ui::Storyboard::registerScreen(StoryboardIds::kMainStoryboard, StoryboardIds::kListScreen,
                                             [&listsMade] {
                                                 ++listsMade;
                                                 return new platform::ui::Screen;
                                             });
    platform::ui::Screen* menu = nullptr;
    platform::ui::Storyboard::registerScreen(StoryboardIds::kMenuStoryboard, StoryboardIds::kMenuScreen,
                                             [&menu] { return menu = new platform::ui::Screen; });
    open();
    drain();
    for (int time = 0; time < 2; ++time) {
        QTest::mouseClick(screen->listButton, Qt::LeftButton);
        fade();
        ASSERT_NE(screen->presentedScreen(), nullptr);
        screen->presentedScreen()->dismiss(false);
    }
    EXPECT_EQ(listsMade, 1) << "one list for the life of the app";
    QTest::mouseClick(screen->menuButton, Qt::LeftButton);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(screen->presentedScreen(), menu);
    EXPECT_EQ(screen->menuButton->accessibleName(), QStringLiteral("Menu"));
    EXPECT_EQ(screen->listButton->accessibleName(), QStringLiteral("Recordings"));
}

// The main road clicked as a person does, at points of the window: whatever covers a point takes the click.
TEST_F(SpyScreenTest, RecordThenTheSamePointAgainStopsTheRecording)
{
    open();
    drain();
    ASSERT_TRUE(pointIsOn(window, windowCentre(*screen->spyButton), screen->spyButton));
    clickAt(window, windowCentre(*screen->spyButton));
    ASSERT_TRUE(listening());
    flow();
    const QRect recordAt = windowRect(*screen->recordButton);
    const QPoint rec = windowCentre(*screen->recordButton);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(pointIsOn(window, rec, screen->recordButton)) << round;
        clickAt(window, rec);
        ASSERT_TRUE(waitUntil([&] {
            return screen->recordButton->accessibleName() == QLatin1String("STOP");
        })) << round;
        ASSERT_TRUE(rig.engine->recorder->isRecording()) << round;
        EXPECT_FALSE(screen->recordLabel->isHidden());
        screen->tick();
        EXPECT_EQ(windowRect(*screen->recordButton), recordAt) << "the time appearing moved REC";
        EXPECT_FALSE(windowRect(*screen->recordLabel).intersects(recordAt));

        // The second click at the very same point stops it.
        EXPECT_TRUE(pointIsOn(window, rec, screen->recordButton)) << round;
        clickAt(window, rec);
        ASSERT_TRUE(waitUntil([&] { return screen->recordButton->accessibleName() == QLatin1String("REC"); }))
            << round;
        EXPECT_FALSE(rig.engine->recorder->isRecording()) << round;
        EXPECT_EQ(windowRect(*screen->recordButton), recordAt);
        ASSERT_TRUE(waitUntil([&] { return rig.engine->conversionFiles().isEmpty(); }, 20000));
    }
    EXPECT_TRUE(listening()) << "stopping the recording keeps listening";
}

TEST_F(SpyScreenTest, WithEitherPanelOpenOneClickOnTheOtherToggleSwitchesPanels)
{
    open();
    drain();
    const QRect eqToggle = windowRect(*screen->toggleEQButton);
    const QRect spacesToggle = windowRect(*screen->toggleSpacesButton);
    const QPoint eqPoint = eqToggle.center();
    const QPoint spacesPoint = spacesToggle.center();

    clickAt(window, eqPoint);
    ASSERT_TRUE(screen->panels()->isEQVisible());
    for (QWidget* control :
         {static_cast<QWidget*>(screen->toggleEQButton), static_cast<QWidget*>(screen->toggleSpacesButton),
          static_cast<QWidget*>(screen->voiceSwitch), static_cast<QWidget*>(screen->recModeSwitch),
          static_cast<QWidget*>(screen->spacesActivationSwitch)}) {
        EXPECT_FALSE(windowRect(*screen->eqView).intersects(windowRect(*control)))
            << control->accessibleName().toStdString();
        EXPECT_TRUE(pointIsOn(window, windowCentre(*control), control))
            << control->accessibleName().toStdString();
    }
    EXPECT_EQ(screen->toggleEQButton->text(), QStringLiteral("Hide Equalizer"));
    EXPECT_EQ(windowRect(*screen->toggleEQButton), eqToggle) << "a new title moves no toggle";

    // Equaliser open: one click on the spaces toggle opens the spaces.
    clickAt(window, spacesPoint);
    EXPECT_FALSE(screen->panels()->isEQVisible());
    ASSERT_TRUE(screen->panels()->isSpacesVisible());
    EXPECT_EQ(screen->toggleSpacesButton->text(), QStringLiteral("Hide Spaces"));
    EXPECT_EQ(windowRect(*screen->toggleSpacesButton), spacesToggle);
    EXPECT_FALSE(windowRect(*screen->spacesView).intersects(windowRect(*screen->spacesActivationSwitch)));
    // The hint is read beside the switch it speaks of, and that switch answers the click.
    clock.advance(1.0);
    EXPECT_TRUE(screen->spacesNotActiveView->isVisible());
    ASSERT_TRUE(
        pointIsOn(window, windowCentre(*screen->spacesActivationSwitch), screen->spacesActivationSwitch));
    clickAt(window, windowCentre(*screen->spacesActivationSwitch));
    EXPECT_TRUE(screen->spacesActivationSwitch->isChecked());
    clock.advance(1.0);
    EXPECT_FALSE(screen->spacesNotActiveView->isVisible()) << "spaces on: the hint fades";
    EXPECT_TRUE(screen->panels()->isSpacesVisible()) << "the switch left the panel open";

    // Spaces open: one click on the equaliser toggle opens the equaliser.
    clickAt(window, eqPoint);
    EXPECT_FALSE(screen->panels()->isSpacesVisible());
    EXPECT_TRUE(screen->panels()->isEQVisible());
    // Its own toggle closes it again, and so does the backdrop (over the gains, which it keeps from the
    // click).
    clickAt(window, eqPoint);
    EXPECT_FALSE(screen->panels()->isEQVisible());
    EXPECT_EQ(screen->toggleEQButton->text(), QStringLiteral("Show Equalizer"));
    clickAt(window, spacesPoint);
    ASSERT_TRUE(screen->panels()->isSpacesVisible());
    const double leftGain = screen->leftGainSlider->value();
    const QPoint overTheGains = windowCentre(*screen->leftGainSlider) + QPoint(60, 0);
    EXPECT_EQ(widgetAtWindowPoint(window, overTheGains), screen->closeBackground);
    clickAt(window, overTheGains);
    EXPECT_FALSE(screen->panels()->isSpacesVisible());
    EXPECT_TRUE(screen->closeBackground->isHidden());
    EXPECT_DOUBLE_EQ(screen->leftGainSlider->value(), leftGain);
}

// The zoomed editor's drawer opens below the bands, never over them, however tall the window: a second click
// on the open band's button closes the drawer. Where the zoomed editor no longer fits, zoom is left.
TEST_F(SpyScreenTest, TheZoomedEditorClosesItsDrawerFromTheBandsButtonAtEveryWindowHeight)
{
    open();
    drain();
    OVBasePackage::OVCustomEffectView& editor = *screen->customEQView;
    ASSERT_FALSE(editor.zoomButton->isHidden());
    clickAt(window, windowCentre(*screen->toggleEQButton));
    ASSERT_TRUE(screen->panels()->isEQVisible());
    clickAt(window, windowCentre(*editor.zoomButton));
    ASSERT_TRUE(editor.zoomedHeightConstraintActive());

    for (int windowHeight : {844, 760, 680, 600}) {
        window.resize(390, windowHeight);
        drain();
        SCOPED_TRACE(windowHeight);
        const QRect panel = windowRect(*screen->eqView);
        EXPECT_FALSE(panel.intersects(windowRect(*screen->toggleEQButton)));
        OVBasePackage::OVSliderView* band = editor.allSliders[2];
        const QPoint bandButton = windowCentre(*band->button);
        ASSERT_TRUE(pointIsOn(window, bandButton, band->button));
        clickAt(window, bandButton);
        clock.advance(1.0); // a click counts as a single tap once no second click follows
        ASSERT_EQ(editor.activatedSlider(), 2);
        clock.advance(1.0); // the drawer's slide
        drain();
        const QRect drawer = windowRect(*editor.drawer);
        EXPECT_GT(drawer.height(), 40);
        EXPECT_TRUE(panel.contains(drawer)) << "the open drawer lies inside the panel";
        for (OVBasePackage::OVSliderView* each : editor.allSliders)
            for (QWidget* control :
                 {static_cast<QWidget*>(each->button), static_cast<QWidget*>(each->onOffImage),
                  static_cast<QWidget*>(each->slider)})
                EXPECT_FALSE(drawer.intersects(windowRect(*control)))
                    << control->objectName().toStdString() << " of band " << editor.allSliders.indexOf(each);
        for (QWidget* button :
             {static_cast<QWidget*>(editor.resetButton), static_cast<QWidget*>(editor.saveButton)})
            EXPECT_FALSE(drawer.intersects(windowRect(*button)));

        // Its button again closes the drawer, and asks for no typed frequency. (A short panel scrolls the
        // opened drawer into view, taking the button along.)
        const QPoint bandButtonNow = windowCentre(*band->button);
        ASSERT_TRUE(pointIsOn(window, bandButtonNow, band->button));
        clickAt(window, bandButtonNow);
        clock.advance(1.0);
        EXPECT_EQ(editor.activatedSlider(), -1);
        EXPECT_TRUE(AlertController::openAlerts().empty());
        clock.advance(1.0);
        EXPECT_TRUE(editor.drawerBottomConstraintActive());
    }
    drain();
    ASSERT_TRUE(testing_support::saveScreenshot(window, QStringLiteral("main_screen_equaliser_zoomed.png")));
}

// ---------------------------------------------------------------------------------------------------------
// The layout at every size the window allows

namespace {

// The window sizes a person may give the window: its minimum, short and narrow ones, the phone's size and a
// narrow tall one.
std::vector<QSize> windowSizes(const QWidget& window)
{
    const QSize least = window.minimumSize();
    return {least,      {least.width(), 600}, {390, least.height()}, {390, 600}, {340, 700}, {800, 600},
            {390, 844}, {360, 1150}};
}

// Points a person aims at inside a control's visible area: its centre and near each of its edges (for the
// round buttons, inside the circle).
std::vector<QPoint> aimPoints(const QWidget& control, bool round)
{
    const QRect r(control.mapTo(control.window(), QPoint(0, 0)), control.size());
    const QPoint c = r.center();
    const int dx = round ? r.width() * 3 / 10 : r.width() / 2 - 3;
    const int dy = round ? r.height() * 3 / 10 : r.height() / 2 - 3;
    return {c + QPoint(-dx, 0), c + QPoint(dx, 0), c + QPoint(0, -dy), c + QPoint(0, dy)};
}

QString nameOf(const QWidget* widget)
{
    return widget->accessibleName().isEmpty() ? widget->objectName() : widget->accessibleName();
}

// No two of the widgets share a point of the window.
void expectApart(const std::vector<QWidget*>& widgets)
{
    for (std::size_t i = 0; i < widgets.size(); ++i)
        for (std::size_t j = i + 1; j < widgets.size(); ++j)
            EXPECT_FALSE(windowRect(*widgets[i]).intersects(windowRect(*widgets[j])))
                << nameOf(widgets[i]).toStdString() << " overlaps " << nameOf(widgets[j]).toStdString();
}

// What lies at a point of the window, for messages.
std::string whatIsAt(QWidget& window, QPoint point)
{
    const QWidget* hit = widgetAtWindowPoint(window, point);
    return hit ? (nameOf(hit) + QLatin1Char(' ') + QLatin1String(hit->metaObject()->className()))
                     .toStdString()
               : std::string("nothing");
}

} // namespace

// At every size the window can take, no two controls of the main screen overlap, each lies whole inside the
// window, its text is whole, and a click anywhere on it reaches it; the window cannot be made smaller than
// that.
TEST_F(SpyScreenTest, EveryControlIsWholeApartAndTakesItsClicksAtEveryWindowSize)
{
    platform::ui::Storyboard::registerScreen(StoryboardIds::kMainStoryboard, StoryboardIds::kListScreen,
                                             [] { return new platform::ui::Screen; });
    platform::ui::Storyboard::registerScreen(StoryboardIds::kMenuStoryboard, StoryboardIds::kMenuScreen,
                                             [] { return new platform::ui::Screen; });
    open();
    drain();
    EXPECT_GE(window.minimumSize().width(), screen->minimumSizeHint().width());
    EXPECT_GE(window.minimumSize().height(), screen->minimumSizeHint().height());
    EXPECT_LT(window.minimumSize().height(), 600) << "a short laptop screen still has room for the window";
    window.resize(200, 300);
    drain();
    EXPECT_EQ(window.size(), window.minimumSize()) << "no smaller than the main column";

    screen->spyButtonTapped(); // REC shows while listening
    ASSERT_TRUE(listening());
    QWidget* const buttons[] = {screen->menuButton,   screen->listButton,     screen->spyButton,
                                screen->recordButton, screen->toggleEQButton, screen->toggleSpacesButton,
                                screen->voiceSwitch,  screen->recModeSwitch,  screen->spacesActivationSwitch,
                                screen->lockButton,   screen->resetGainButton};
    OVBasePackage::ThumbTextSlider* const sliders[] = {screen->leftGainSlider, screen->rightGainSlider};
    // The blocks of the column (each holds controls or is one).
    QWidget* const blocks[] = {screen->menuButton, screen->listButton, screen->monitorView,
                               screen->recordView, screen->panelBar,   screen->switchBar,
                               screen->soundLine,  screen->settingsBox};

    for (const QSize& size : windowSizes(window)) {
        window.resize(size);
        drain();
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(window.width()).arg(window.height()).toStdString());
        ASSERT_EQ(window.size(), size);
        std::vector<QWidget*> all(std::begin(buttons), std::end(buttons));
        all.insert(all.end(), std::begin(sliders), std::end(sliders));
        for (QWidget* control : all)
            EXPECT_TRUE(window.rect().contains(windowRect(*control))) << nameOf(control).toStdString();
        expectApart(all);
        expectApart(std::vector<QWidget*>(std::begin(blocks), std::end(blocks)));
        // The ring lies around the button, not under REC (the blocks above), and the button inside the ring.
        EXPECT_TRUE(windowRect(*screen->monitorView).contains(windowRect(*screen->spyButton)));
        EXPECT_EQ(testing_support::clippedTexts(*screen), QStringList());

        for (QWidget* control : all) {
            const bool round = control == screen->spyButton || control == screen->recordButton;
            for (const QPoint& point : aimPoints(*control, round))
                EXPECT_TRUE(pointIsOn(window, point, control))
                    << nameOf(control).toStdString() << " at " << point.x() << "," << point.y()
                    << " is under " << whatIsAt(window, point);
        }
        // Clicks at those points act: an even number of them leaves each switch, toggle, the lock and
        // listening as they were. REC, which makes a recording, is tried at the smallest size below.
        for (QWidget* control : buttons) {
            if (control == screen->recordButton)
                continue;
            auto* button = qobject_cast<QAbstractButton*>(control);
            ASSERT_NE(button, nullptr);
            QSignalSpy clicks(button, &QAbstractButton::clicked);
            const bool round = control == screen->spyButton;
            for (const QPoint& point : aimPoints(*control, round)) {
                clickAt(window, point);
                if (platform::ui::Screen* shown = screen->presentedScreen()) { // the list or the menu
                    fade();
                    shown->dismiss(false);
                    drain();
                }
            }
            EXPECT_EQ(clicks.count(), 4) << nameOf(control).toStdString();
        }
        EXPECT_TRUE(listening());
        EXPECT_FALSE(screen->panels()->isEQVisible());
        EXPECT_FALSE(screen->panels()->isSpacesVisible());
        // A gain thumb follows a drag.
        for (auto* slider : sliders) {
            slider->setValue(40.0);
            const double before = slider->value();
            const QPoint thumb = slider->mapTo(&window, slider->currentThumbRect().center().toPoint());
            ASSERT_TRUE(pointIsOn(window, thumb, slider));
            QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, thumb);
            QTest::mouseMove(window.windowHandle(), thumb + QPoint(30, 0));
            QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, thumb + QPoint(30, 0));
            EXPECT_GT(slider->value(), before) << nameOf(slider).toStdString();
        }

        if (size == window.minimumSize() || size.height() == 600 || size.height() == 844) {
            const QString name =
                QStringLiteral("main_screen_%1x%2.png").arg(window.width()).arg(window.height());
            EXPECT_TRUE(testing_support::saveScreenshot(window, name));
        }
    }

    // REC at the smallest size: the click at its lower edge, just above the toggles, starts and stops.
    window.resize(window.minimumSize());
    drain();
    flow();
    const std::vector<QPoint> rec = aimPoints(*screen->recordButton, true);
    clickAt(window, rec[3]);
    ASSERT_TRUE(waitUntil([&] { return rig.engine->recorder->isRecording(); }));
    clickAt(window, rec[1]);
    ASSERT_TRUE(waitUntil([&] { return !rig.engine->recorder->isRecording(); }));
    ASSERT_TRUE(waitUntil([&] { return rig.engine->conversionFiles().isEmpty(); }, 20000));
}

// The notice that the sound broke up takes the room kept for it, whole even in the narrowest window (a longer
// one would end in "…"; the whole text is its tool tip and its description): nothing below it moves, and it
// goes when listening stops.
TEST_F(SpyScreenTest, TheSoundNoticeMovesNothingAndGoesWhenListeningStops)
{
    open();
    drain();
    window.resize(window.minimumSize().width(), 700);
    drain();
    screen->spyButtonTapped();
    ASSERT_TRUE(listening());
    flow();
    QWidget* const below[] = {
        screen->voiceSwitch,     screen->recModeSwitch,   screen->spacesActivationSwitch,
        screen->leftGainSlider,  screen->rightGainSlider, screen->lockButton,
        screen->resetGainButton, screen->settingsBox};
    std::vector<QRect> before;
    for (QWidget* w : below)
        before.push_back(windowRect(*w));

    rig.offline->grantOutputLatency(0.25);
    ASSERT_TRUE(waitUntil([&] { return screen->soundLine->text().contains(QLatin1String("broke up")); }));
    const QString notice = screen->soundLine->text();
    EXPECT_EQ(screen->soundLine->toolTip(), notice);
    EXPECT_EQ(screen->soundLine->accessibleDescription(), notice);
    auto* line = qobject_cast<platform::ui::ElidedLabel*>(screen->soundLine);
    ASSERT_NE(line, nullptr);
    const QStringList shown = line->shownLines();
    EXPECT_GT(shown.size(), 1) << "a notice that wraps at this width";
    EXPECT_EQ(shown.join(QLatin1Char(' ')), notice) << "whole";
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(windowRect(*below[i]), before[i]) << nameOf(below[i]).toStdString();
    EXPECT_FALSE(windowRect(*screen->soundLine).intersects(windowRect(*screen->settingsBox)));
    EXPECT_FALSE(windowRect(*screen->soundLine).intersects(windowRect(*screen->switchBar)));
    EXPECT_TRUE(testing_support::saveScreenshot(window, QStringLiteral("main_screen_sound_notice.png")));

    screen->spyButtonTapped();
    ASSERT_FALSE(listening());
    EXPECT_FALSE(screen->soundLine->text().contains(QLatin1String("broke up")));
    EXPECT_FALSE(screen->soundLine->toolTip().contains(QLatin1String("broke up")));
}

// A break-up is said once: for a few seconds after the buffer grew (a further growth of the same busy spell
// changes the figure, not the time), then the line shows the input and the latency in use, the grown one, as
// long as the buffer stays grown (a buffer that shrinks back slowly kept the notice up for half a minute).
TEST_F(SpyScreenTest, TheSoundLineSaysABreakUpOnceThenTheLatencyInUse)
{
    open();
    drain();
    screen->spyButtonTapped();
    ASSERT_TRUE(listening());
    flow();
    const auto shown = [&] { return screen->soundLine->text(); };
    rig.offline->grantOutputLatency(0.25);
    ASSERT_TRUE(waitUntil([&] { return shown().contains(QLatin1String("broke up")); }));
    rig.flowSeconds += OVAudioEngine::kSoundNoticeSeconds / 2.0;
    rig.offline->grantOutputLatency(0.3);
    const QString grown = QString::number(std::lround(rig.engine->latencySeconds() * 1000.0));
    ASSERT_TRUE(waitUntil([&] { return shown().contains(QStringLiteral("latency %1 ms.").arg(grown)); }))
        << shown().toStdString();
    EXPECT_TRUE(shown().contains(QLatin1String("broke up")));

    rig.flowSeconds += OVAudioEngine::kSoundNoticeSeconds / 2.0;
    const QString inUse = QStringLiteral("latency %1 ms").arg(grown);
    ASSERT_TRUE(waitUntil([&] { return !shown().contains(QLatin1String("broke up")); }))
        << shown().toStdString();
    EXPECT_TRUE(shown().endsWith(inUse)) << shown().toStdString();
    EXPECT_EQ(screen->soundLine->accessibleName(), shown());
    // Nothing new broke up: it is not said again.
    rig.flowSeconds += 60.0;
    drain();
    EXPECT_TRUE(shown().endsWith(inUse)) << shown().toStdString();
}

// A latency the device gives that no device can run with (a server's frame count that wrapped to 2^64, one
// not finite, one below zero) is not shown as a figure: the line names no latency, and the console says it is
// unknown. A figure that is possible is shown.
TEST_F(SpyScreenTest, ALatencyNoDeviceCanHaveIsNotShown)
{
    open();
    drain();
    screen->spyButtonTapped();
    ASSERT_TRUE(listening());
    flow();
    const double wrapped = 18446744073709551615.0 / 48000.0; // 384,307,168,202,282 s
    for (const double seconds : {wrapped, std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::quiet_NaN(), -0.02}) {
        SCOPED_TRACE(seconds);
        rig.console.clear();
        rig.offline->grantOutputLatency(seconds);
        ASSERT_TRUE(waitUntil([&] {
            return rig.console.printed().contains(QStringLiteral("The buffer changed, latency unknown"));
        }));
        drain();
        EXPECT_DOUBLE_EQ(rig.engine->latencySeconds(), 0.0);
        EXPECT_FALSE(screen->soundLine->text().contains(QLatin1String(" ms")))
            << screen->soundLine->text().toStdString();
        EXPECT_TRUE(rig.console.printed().filter(QStringLiteral("384307")).isEmpty());
    }
    rig.offline->grantOutputLatency(0.25);
    ASSERT_TRUE(waitUntil([&] { return screen->soundLine->text().contains(QLatin1String("ms")); }));
    EXPECT_TRUE(screen->soundLine->text().contains(QLatin1String("latency 25")))
        << screen->soundLine->text().toStdString();
    screen->spyButtonTapped();
}

// With the equaliser open at every window size: the panel leaves its toggles free, every band's gain thumb
// travels at least 80 px and follows a drag, the panel scrolls to its lowest buttons where the window is
// short, and zoom is offered exactly where the zoomed editor fits (and zoomed, the bands keep that travel).
TEST_F(SpyScreenTest, TheBandSlidersKeepTheirTravelAndZoomIsOfferedWhereItFitsAtEveryWindowSize)
{
    open();
    drain();
    OVBasePackage::OVCustomEffectView& editor = *screen->customEQView;
    auto* scroll = screen->eqView->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    clickAt(window, windowCentre(*screen->toggleEQButton));
    ASSERT_TRUE(screen->panels()->isEQVisible());
    bool zoomOfferedSomewhere = false;
    bool scrolledSomewhere = false;
    for (const QSize& size : windowSizes(window)) {
        window.resize(size);
        drain();
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(window.width()).arg(window.height()).toStdString());
        const QRect panel = windowRect(*screen->eqView);
        EXPECT_TRUE(window.rect().contains(panel));
        EXPECT_FALSE(panel.intersects(windowRect(*screen->panelBar)));
        const int zoomedHeight = editor.preferredHeight() -
                                 OVBasePackage::OVCustomEffectView::kDefaultBandsHeight +
                                 OVBasePackage::OVCustomEffectView::kZoomedBandsHeight;
        const bool fits = zoomedHeight <= panel.top() + panel.height() - 8;
        EXPECT_EQ(!editor.zoomButton->isHidden(), fits) << "zoomed editor " << zoomedHeight;
        zoomOfferedSomewhere = zoomOfferedSomewhere || fits;

        for (bool zoomed : {false, true}) {
            if (zoomed && !fits)
                continue;
            if (zoomed)
                clickAt(window, windowCentre(*editor.zoomButton));
            drain();
            ASSERT_EQ(editor.zoomedHeightConstraintActive(), zoomed);
            if (size.height() == 844 || size.height() == 600 || size == window.minimumSize()) {
                EXPECT_TRUE(testing_support::saveScreenshot(
                    window, QStringLiteral("main_screen_equaliser_%1x%2%3.png")
                                .arg(window.width())
                                .arg(window.height())
                                .arg(zoomed ? QStringLiteral("_zoomed") : QString())));
            }
            for (int b = 0; b < editor.allSliders.size(); ++b) {
                OVBasePackage::OVVerticalSlider* slider = editor.allSliders[b]->slider;
                EXPECT_GE(slider->height() - platform::ui::Slider::kThumbSize,
                          OVBasePackage::OVCustomEffectView::kLeastGainTravel)
                    << "band " << b;
                // The thumb stands in the middle (0 dB): a drag upwards raises the gain.
                const QPoint thumb = windowCentre(*slider);
                ASSERT_TRUE(panel.contains(thumb)) << "band " << b;
                ASSERT_TRUE(pointIsOn(window, thumb, slider))
                    << "band " << b << " under " << whatIsAt(window, thumb);
                const double before = slider->value();
                QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, thumb);
                QTest::mouseMove(window.windowHandle(), thumb - QPoint(0, 20));
                QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, thumb - QPoint(0, 20));
                EXPECT_GT(slider->value(), before) << "band " << b;
            }
            screen->panels()->equaliser.resetEQ(); // flat again, and the band texts with it
            if (zoomed)
                clickAt(window, windowCentre(*editor.zoomButton));
        }
        // A band's drawer opens in view (the panel scrolls where it is too short for bands, drawer and
        // buttons), and the lowest buttons are reached by scrolling.
        OVBasePackage::OVSliderView* band = editor.allSliders[4];
        clickAt(window, windowCentre(*band->button));
        clock.advance(1.0); // a click counts as a single tap once no second click follows
        ASSERT_EQ(editor.activatedSlider(), 4);
        clock.advance(1.0); // the drawer's slide
        drain();
        EXPECT_TRUE(panel.contains(windowRect(*editor.drawer)));
        EXPECT_TRUE(pointIsOn(window, windowCentre(*editor.qSlider), editor.qSlider));
        scrolledSomewhere = scrolledSomewhere || scroll->verticalScrollBar()->value() > 0;
        if (size == window.minimumSize()) {
            EXPECT_TRUE(testing_support::saveScreenshot(
                window, QStringLiteral("main_screen_equaliser_drawer_%1x%2.png")
                            .arg(window.width())
                            .arg(window.height())));
        }
        scroll->ensureWidgetVisible(editor.saveButton, 0, 0);
        drain();
        EXPECT_TRUE(panel.contains(windowRect(*editor.saveButton)));
        EXPECT_TRUE(pointIsOn(window, windowCentre(*editor.saveButton), editor.saveButton));
        editor.setActivatedSlider(-1);
        clock.advance(1.0);
        drain();
        scroll->verticalScrollBar()->setValue(0);
    }
    EXPECT_TRUE(zoomOfferedSomewhere);
    EXPECT_TRUE(scrolledSomewhere) << "the smallest windows are too short for the open drawer";

    // The spaces panel in its place at every size too: clear of the toggles, its texts whole.
    clickAt(window, windowCentre(*screen->toggleSpacesButton));
    ASSERT_TRUE(screen->panels()->isSpacesVisible());
    for (const QSize& size : windowSizes(window)) {
        window.resize(size);
        drain();
        clock.advance(1.0);
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(window.width()).arg(window.height()).toStdString());
        const QRect panel = windowRect(*screen->spacesView);
        EXPECT_TRUE(window.rect().contains(panel));
        EXPECT_FALSE(panel.intersects(windowRect(*screen->panelBar)));
        EXPECT_EQ(testing_support::clippedTexts(*screen->spacesView), QStringList());
        if (size == window.minimumSize()) {
            EXPECT_TRUE(testing_support::saveScreenshot(
                window,
                QStringLiteral("main_screen_spaces_%1x%2.png").arg(window.width()).arg(window.height())));
        }
    }
}

// The main screen's own notices fit the smallest window: their texts whole, their buttons inside it.
TEST_F(SpyScreenTest, TheNoticesFitTheSmallestWindow)
{
    open();
    drain();
    window.resize(window.minimumSize());
    drain();
    for (const QString& segue : {StoryboardIds::kNoHeadphonesSegue, StoryboardIds::kNoMicrophoneSegue}) {
        SCOPED_TRACE(segue.toStdString());
        screen->performSegue(segue, screen);
        fade();
        platform::ui::Screen* notice = screen->presentedScreen();
        ASSERT_NE(notice, nullptr);
        for (auto* button : notice->findChildren<QAbstractButton*>())
            if (button->isVisible()) {
                EXPECT_TRUE(window.rect().contains(windowRect(*button))) << nameOf(button).toStdString();
            }
        EXPECT_TRUE(testing_support::saveScreenshot(
            window, QStringLiteral("%1_%2x%3.png").arg(segue).arg(window.width()).arg(window.height())));
        notice->dismiss(false);
        drain();
    }
}

// At the smallest window and a large one, in each state of the main screen (either panel, the equaliser's
// drawer closed and open, listening, the notices over it), Tab walks a closed chain whose every stop a person
// sees: on the screen on top, of some size, not faded out, where a click would reach it.
TEST_F(SpyScreenTest, TabReachesOnlyWhatIsSeenInEveryState)
{
    open();
    drain();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const auto closePresented = [this] {
        screen->dismiss(false);
        drain();
    };
    // A preset sheet opened from the equaliser, and closing both.
    const auto overEqualiser = [this](void (EqualiserPanel::*present)()) {
        QTest::mouseClick(screen->toggleEQButton, Qt::LeftButton);
        (screen->panels()->equaliser.*present)();
    };
    const auto closeAll = [this, closePresented] {
        closePresented();
        screen->panels()->closePanels();
    };
    const struct
    {
        const char* state;
        std::function<void()> enter;
        std::function<void()> leave;
    } states[] = {
        {"main", [] {}, [] {}},
        {"listening", [this] { screen->spyButtonTapped(); }, [this] { screen->spyButtonTapped(); }},
        {"equaliser, drawer closed", [this] { QTest::mouseClick(screen->toggleEQButton, Qt::LeftButton); },
         [this] { screen->panels()->closePanels(); }},
        {"equaliser, drawer open",
         [this] {
             QTest::mouseClick(screen->toggleEQButton, Qt::LeftButton);
             QTest::mouseClick(screen->customEQView->allSliders[1]->button, Qt::LeftButton);
             clock.advance(0.35);
         },
         [this] {
             screen->customEQView->setActivatedSlider(-1);
             screen->customEQView->closeDrawer();
             clock.advance(0.35);
             screen->panels()->closePanels();
         }},
        {"spaces", [this] { QTest::mouseClick(screen->toggleSpacesButton, Qt::LeftButton); },
         [this] { screen->panels()->closePanels(); }},
        {"load preset sheet", [&] { overEqualiser(&EqualiserPanel::presentLoadPreset); }, closeAll},
        {"save preset sheet", [&] { overEqualiser(&EqualiserPanel::presentSavePreset); }, closeAll},
        {"no-headphones notice", [this] { screen->performSegue(StoryboardIds::kNoHeadphonesSegue, screen); },
         closePresented},
        {"no-microphone notice", [this] { screen->performSegue(StoryboardIds::kNoMicrophoneSegue, screen); },
         closePresented},
    };
    for (const QSize size : {QSize(331, 586), QSize(1280, 1024)}) {
        window.resize(size);
        drain();
        for (const auto& s : states) {
            SCOPED_TRACE(QStringLiteral("%1 at %2x%3")
                             .arg(QLatin1String(s.state))
                             .arg(size.width())
                             .arg(size.height())
                             .toStdString());
            s.enter();
            fade();
            drain();
            platform::ui::Screen* top = screen->presentedScreen() ? screen->presentedScreen() : screen.data();
            EXPECT_TRUE(testing_support::everyStopSeen(top));
            s.leave();
            drain();
        }
    }
}

// Keys typed in the first 50 ms after the list is opened, while it fades in, never reach the main screen
// behind it: neither REC nor the listening button is pressed, listening or not.
TEST_F(SpyScreenTest, KeysTypedWhileTheListFadesInNeverReachTheMainScreen)
{
    platform::ui::Storyboard::registerScreen(StoryboardIds::kMainStoryboard, StoryboardIds::kListScreen,
                                             [] { return new platform::ui::Screen; });
    open();
    drain();
    flow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const std::vector<Qt::Key> keys = {Qt::Key_Space, Qt::Key_Tab, Qt::Key_Tab,
                                       Qt::Key_Space, Qt::Key_Tab, Qt::Key_Space};
    for (const bool listeningBefore : {true, false}) {
        SCOPED_TRACE(listeningBefore ? "listening" : "not listening");
        if (listeningBefore != listening())
            screen->spyButtonTapped();
        ASSERT_EQ(listening(), listeningBefore);
        drain();
        rig.events.clear();
        screen->listButton->setFocus();
        QTest::keyClick(screen->listButton, Qt::Key_Space);
        ASSERT_NE(screen->presentedScreen(), nullptr);
        for (const Qt::Key key : keys) {
            QTest::keyClick(QApplication::focusWidget(), key);
            clock.advance(0.01);
        }
        fade();
        drain();
        EXPECT_EQ(listening(), listeningBefore);
        EXPECT_FALSE(rig.engine->recorder->isRecording());
        EXPECT_TRUE(rig.events.empty()) << rig.events.size() << " engine events";
        EXPECT_FALSE(screen->panels()->isEQVisible() || screen->panels()->isSpacesVisible());
        screen->dismiss(false);
        drain();
    }
}

// With the equaliser open over them (at the smallest window), the main screen's buttons take no key even when
// the focus was left on one: Space neither starts listening nor records, and Escape closes the panel.
TEST_F(SpyScreenTest, ButtonsUnderTheEqualiserTakeNoKey)
{
    window.resize(331, 586);
    open();
    drain();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::mouseClick(screen->toggleEQButton, Qt::LeftButton);
    ASSERT_TRUE(screen->panels()->isEQVisible());
    ASSERT_FALSE(pointIsOn(window, windowCentre(*screen->spyButton), screen->spyButton)) << "under the panel";
    screen->spyButton->setFocus(); // as a timer or a focus left behind would
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    drain();
    EXPECT_FALSE(listening());
    EXPECT_TRUE(screen->panels()->isEQVisible());
    screen->spyButton->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(screen->panels()->isEQVisible());
}
