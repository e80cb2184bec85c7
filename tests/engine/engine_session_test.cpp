// The engine and the audio session: set-up, interruptions, route changes and the headphone rule.
#include "engine_rig.h"

#include "platform/graph/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace engine_test;
using namespace Aurivander;
using platform::audio::AudioPort;
using platform::audio::FakeAudioSession;
using platform::audio::PortType;
using platform::audio::RouteChangeReason;
using platform::graph::Settings;

namespace {

// Fixture that adds only a rate check to RigTest; the tests that use it work on the `rig` RigTest
// provides, while the table-driven tests build a fresh Rig for each case.
class EngineSession : public RigTest
{
protected:
    // Settings::sampleRate is a double, so it is compared within half a hertz: 31999.6 counts as
    // 32000, 32001 does not.
    bool rateIs(double hz) const { return std::abs(Settings::sampleRate() - hz) < 0.5; }
};

} // namespace

TEST_F(EngineSession, SetUpPicksTheModeFromTheDeviceMicSwitch)
{
    // Both switch positions run against the same rig, so set-up must reconfigure a session it has
    // already configured once.
    for (bool deviceMic : {true, false}) {
        rig.engine->setEnableDeviceMic(deviceMic);
        // Cleared on each pass so the printed-rate check below sees only this pass's output.
        rig.console.clear();
        rig.session->setInputSampleRate(44100.0);
        // Read before set-up because the preferred IO buffer duration is worked out from the rate
        // in force then: at 48000 Hz it would be 32 / 48000 ≈ 0.667 ms.
        const double rateBefore = Settings::sampleRate();
        rig.engine->setupSession();
        EXPECT_EQ(rig.session->category(), platform::audio::SessionCategory::PlayAndRecord);
        EXPECT_EQ(rig.session->categoryOptions(), 45u);
        EXPECT_TRUE(rig.session->isActive());
        EXPECT_EQ(rig.session->mode(), deviceMic ? platform::audio::SessionMode::VideoRecording
                                                 : platform::audio::SessionMode::Default);
        EXPECT_EQ(Settings::bufferFrames(), 32);
        EXPECT_NEAR(rig.session->preferredIOBufferDuration(), 32.0 / rateBefore, 1e-9);
        // The printed input rate carries one decimal, so 44100.0 must appear in exactly that form.
        EXPECT_TRUE(rig.console.printed().contains(QStringLiteral("Input sample rate:  44100.0")));
    }
}

TEST_F(EngineSession, ARefusedCategoryIsLoggedAndTheRateStillFollowsTheInput)
{
    // The fake session fails only the next SetCategory call; set-up must log the refusal, skip the
    // internal-mic message and still take 32000 Hz from the input.
    rig.session->failNext(FakeAudioSession::Call::SetCategory, QStringLiteral("busy"));
    rig.session->setInputSampleRate(32000.0);
    rig.engine->setupSession();
    EXPECT_TRUE(rig.console.logged().contains(QStringLiteral("Could not set session category.")));
    EXPECT_FALSE(rig.console.printed().contains(QStringLiteral("Configuring session with internal mic")));
    EXPECT_TRUE(rateIs(32000.0));

    // A separate failure of activation is printed with the session's own error text appended.
    rig.session->failNext(FakeAudioSession::Call::SetActive, QStringLiteral("denied"));
    rig.engine->activateSession();
    EXPECT_TRUE(rig.console.printed().contains(QStringLiteral("AVAudioSession setup error: denied")));
}

TEST_F(EngineSession, InterruptionsDeactivateAndSetUpAgainWithoutTouchingTheGraph)
{
    loaded();
    rig.engine->startListening(false);
    // Kept to show that ending the interruption reuses the same manager instead of building a new
    // graph.
    const auto manager = rig.engine->manager;
    rig.session->beginInterruption();
    // The interruption is handled after the call returns, so the test polls until the session
    // reports inactive; listening must survive the deactivation.
    ASSERT_TRUE(waitUntil([&] { return !rig.session->isActive(); }));
    EXPECT_TRUE(rig.engine->isListening());
    rig.session->endInterruption();
    ASSERT_TRUE(waitUntil([&] { return rig.session->isActive(); }));
    // Set-up after the interruption asks the session for 48000 Hz again.
    EXPECT_DOUBLE_EQ(rig.session->preferredSampleRate(), 48000.0);
    EXPECT_EQ(rig.engine->manager, manager);
    EXPECT_TRUE(rig.engine->isListening());
    EXPECT_TRUE(rig.console.printed().contains(QStringLiteral("Handling interrupt ended")));
}

// Route changes: {loaded, listening, new input rate} → events, rebuilt, listening afterwards.
TEST_F(EngineSession, RouteChangesFollowTheInputRate)
{
    struct Case
    {
        bool load, listen;
        double inputRate;
        std::vector<AudioEngineEvent> events;
        bool rebuilt, listeningAfter;
    };
    // Rows 1–2: the input keeps 48000 Hz, so the graph stays and only routingChanged is sent. Rows
    // 3–4: 44100 Hz rebuilds a loaded graph, and only a listening engine sends stopEngine first
    // and listens again afterwards. Row 5: no graph is loaded, so nothing is rebuilt, yet the rate
    // still follows the input.
    const Case cases[] = {
        {true, true, 48000.0, {AudioEngineEvent::routingChanged}, false, true},
        {true, false, 48000.0, {AudioEngineEvent::routingChanged}, false, false},
        {true, true, 44100.0, {AudioEngineEvent::stopEngine, AudioEngineEvent::routingChanged}, true, true},
        {true, false, 44100.0, {AudioEngineEvent::routingChanged}, true, false},
        {false, false, 44100.0, {AudioEngineEvent::routingChanged}, false, false},
    };
    for (const Case& c : cases) {
        // Manual delivery holds the route notification until queue.drain(), so each outcome is
        // checked at one known point; a fresh Rig per row keeps one row's state out of the next.
        Rig local({}, Rig::Delivery::Manual);
        // From here local.events collects every event the engine sends, in order.
        local.spy();
        if (c.load) {
            local.engine->setupSession();
            local.engine->setupAudioGraph();
        }
        if (c.listen)
            local.engine->startListening(false);
        // A different manager pointer afterwards is how a rebuild is detected.
        const auto manager = local.engine->manager;
        local.session->setInputSampleRate(c.inputRate);
        local.session->postRouteChange(RouteChangeReason::NewDeviceAvailable);
        local.queue.drain();
        const std::string what = "loaded " + std::to_string(c.load) + " listening " +
                                 std::to_string(c.listen) + " rate " + std::to_string(c.inputRate);
        EXPECT_EQ(local.events, c.events) << what;
        EXPECT_EQ(local.engine->manager != manager, c.rebuilt) << what;
        EXPECT_EQ(local.engine->isListening(), c.listeningAfter) << what;
        EXPECT_EQ(local.engine->isLoaded, c.load) << what;
        EXPECT_TRUE(rateIs(c.inputRate)) << what;
        // Exactly one "ROUTE CHANGED" line per change, so the change must not be handled twice.
        EXPECT_TRUE(local.console.printed().filter(QStringLiteral("ROUTE CHANGED")).size() == 1) << what;
    }
}

// A new rate that ends listening or a recording is said once, naming what ended; a new rate that ends
// neither says nothing. A recording the device's own rate change ended leaves listening on, also once its
// conversion has ended (the conversion's end must not close the silencer of the new graph).
TEST_F(EngineSession, ARateChangeThatEndsListeningOrARecordingSaysSo)
{
    struct Case
    {
        const char* what;
        bool byRoute; // the microphone's rate (a route change); else the device's own (its notice)
        bool listen, record;
        const char* said; // a part of the notice; null: nothing said
    };
    // A route change to 44100 Hz ends listening and any recording. The device's own rate change
    // ends only a recording and leaves listening on, which is why "device, listening" says
    // nothing.
    const Case cases[] = {
        {"route, listening", true, true, false, "listening stopped"},
        {"route, recording", true, true, true, "listening and the recording stopped"},
        {"route, at rest", true, false, false, nullptr},
        {"device, listening", false, true, false, nullptr},
        {"device, recording", false, true, true, "the recording stopped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A default Rig delivers notifications by itself, so the route case waits for
        // routingChanged instead of draining a queue.
        Rig local;
        local.spy();
        if (c.listen)
            local.listenToTone();
        else
            local.load();
        if (c.record)
            local.record(0.3);
        if (c.byRoute) {
            local.session->setInputSampleRate(44100.0);
            local.session->postRouteChange(RouteChangeReason::NewDeviceAvailable);
            ASSERT_TRUE(waitUntil([&] {
                return std::count(local.events.begin(), local.events.end(),
                                  AudioEngineEvent::routingChanged) > 0;
            }));
        } else {
            local.engine->manager->stop(); // the device's thread reads the rate: it changes while none runs
            local.offline->changeSampleRate(44100.0);
            // Makes the engine read the device rate it changed while stopped, standing in for the
            // device's own notice.
            local.engine->pollDevice();
        }
        // An ended recording is converted afterwards; waiting for conversionCompleted makes sure
        // its end has happened before the notice is read and listening is checked.
        if (c.record) {
            ASSERT_TRUE(waitUntil([&] {
                return std::count(local.events.begin(), local.events.end(),
                                  AudioEngineEvent::conversionCompleted) > 0;
            }));
        }
        // Taking the notice consumes it, so the second take below must come back empty.
        const QString notice = local.engine->takeRateChangeNotice();
        if (c.said) {
            EXPECT_TRUE(notice.contains(QLatin1String(c.said))) << notice.toStdString();
            EXPECT_TRUE(notice.contains(QStringLiteral("44100 Hz"))) << notice.toStdString();
            EXPECT_EQ(notice.contains(QStringLiteral("The recording is kept")), c.record)
                << notice.toStdString();
        } else {
            EXPECT_TRUE(notice.isEmpty()) << notice.toStdString();
        }
        EXPECT_TRUE(local.engine->takeRateChangeNotice().isEmpty()) << "said once";
        if (c.byRoute) {
            EXPECT_TRUE(rateIs(44100.0));
        }
        if (!c.byRoute && c.listen) {
            EXPECT_TRUE(local.engine->isListening()) << "the device's own rate change ends no listening";
        }
        // Whichever way the rate changed, no recording may still be running.
        EXPECT_FALSE(local.engine->recorder && local.engine->recorder->isRecording());
    }
}

// Headphones removed while listening stop listening (with notify) unless the user chose to listen without;
// removed once the user has stopped listening, they start nothing and stop nothing.
TEST_F(EngineSession, LosingTheHeadphonesStopsListening)
{
    struct Case
    {
        PortType before;
        bool ignoreChosen;
        bool stoppedFirst; // the user stopped listening before the change
        PortType after;
        bool stops;
    };
    // Row 4: Bluetooth HFP counts as headphones, so the change loses none. Row 5: there were no
    // headphones before, so nothing is lost. Row 3: the user chose to listen without headphones,
    // and row 6 was no longer listening.
    const Case cases[] = {
        {PortType::Headphones, false, false, PortType::BuiltInSpeaker, true},
        {PortType::BluetoothA2DP, false, false, PortType::BuiltInSpeaker, true},
        {PortType::Headphones, true, false, PortType::BuiltInSpeaker, false},
        {PortType::Headphones, false, false, PortType::BluetoothHFP, false},
        {PortType::BuiltInSpeaker, true, false, PortType::BuiltInReceiver, false},
        {PortType::Headphones, false, true, PortType::BuiltInSpeaker, false},
    };
    for (const Case& c : cases) {
        Rig local({}, Rig::Delivery::Manual);
        local.spy();
        local.session->setRoute(routeWith(c.before, QStringLiteral("Output")));
        local.engine->setupSession();
        local.engine->setupAudioGraph();
        // Set before listening starts, so the choice is already in force when the route changes.
        local.engine->listenWithoutHeadphones = c.ignoreChosen;
        local.engine->startListening(false);
        if (c.stoppedFirst)
            local.engine->stopListening(false);
        local.session->changeRoute(routeWith(c.after, QStringLiteral("Output")),
                                   RouteChangeReason::OldDeviceUnavailable);
        local.queue.drain();
        ASSERT_FALSE(local.events.empty());
        // Whatever else happens, the change always ends with routingChanged.
        ASSERT_EQ(local.events.back(), AudioEngineEvent::routingChanged);
        const std::string what = std::to_string(static_cast<int>(c.before)) + "→" +
                                 std::to_string(static_cast<int>(c.after)) + " stopped first " +
                                 std::to_string(c.stoppedFirst);
        EXPECT_EQ(local.engine->isListening(), !c.stoppedFirst && !c.stops) << what;
        const bool stopEngine =
            std::count(local.events.begin(), local.events.end(), AudioEngineEvent::stopEngine) == 1;
        EXPECT_EQ(stopEngine, c.stops) << what;
        // A route change may stop the engine but must never start it, not even in the row where
        // listening was stopped first.
        EXPECT_EQ(std::count(local.events.begin(), local.events.end(), AudioEngineEvent::startEngine), 0)
            << what;
        // Losing the headphones stops listening but leaves the graph loaded.
        EXPECT_TRUE(local.engine->isLoaded) << what;
        EXPECT_EQ(local.console.printed().contains(QStringLiteral("Headphones removed: stop listening")),
                  c.stops)
            << what;
    }
}

TEST_F(EngineSession, PortQueries)
{
    EXPECT_TRUE(OVAudioEngine::isHeadphonePort(
        AudioPort{PortType::Headphones, QStringLiteral("Line"), {}, 2, {}, {}}));
    // A speaker-typed port still counts as headphones when its name holds such a word, whatever
    // its case ("HEADSET").
    for (const char* name : {"My AirPods", "HEADSET", "EarBuds"})
        EXPECT_TRUE(OVAudioEngine::isHeadphonePort(
            AudioPort{PortType::BuiltInSpeaker, QString::fromLatin1(name), {}, 2, {}, {}}));
    EXPECT_FALSE(OVAudioEngine::isHeadphonePort(
        AudioPort{PortType::BuiltInSpeaker, QStringLiteral("Speaker"), {}, 2, {}, {}}));

    // An HFP route counts both as Bluetooth and as headphones, which the headphone rule above
    // depends on.
    rig.session->setRoute(routeWith(PortType::BluetoothHFP, QStringLiteral("Car")));
    EXPECT_TRUE(rig.engine->isBluetoothConnected());
    EXPECT_TRUE(rig.engine->headphonesConnected());
    rig.session->setRoute(routeWith(PortType::BuiltInSpeaker, QStringLiteral("Speaker")));
    EXPECT_FALSE(rig.engine->headphonesConnected());

    // Empty until the session offers inputs; the one offered input must come back with its uid
    // unchanged.
    EXPECT_TRUE(rig.engine->availableInputs().empty());
    rig.session->setAvailableInputs(
        {AudioPort{PortType::BuiltInMic, QStringLiteral("Mic"), QStringLiteral("mic"), 1, {}, {}}});
    ASSERT_EQ(rig.engine->availableInputs().size(), 1u);
    EXPECT_EQ(rig.engine->availableInputs()[0].uid, QStringLiteral("mic"));
}
