// The engine's graph, switches, bands, spaces and events, read off the nodes.
#include "engine_rig.h"

#include "engine/audio_engine_filter.h"
#include "engine/space.h"
#include "platform/graph/settings.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine_test;
using namespace Aurivander;
using platform::graph::Settings;

namespace {

// Events and session notices go through the rig's manual queue: the tests drain it to see what was delivered.
class EngineControl : public RigTest
{
protected:
    // Manual delivery keeps published events queued until rig.queue.drain() runs, which is why
    // ListeningAndItsEvents can see rig.events still empty right after stopListening returns.
    EngineControl() : RigTest(Rig::Delivery::Manual) {}
    // Returns the six equaliser nodes in band order (low shelf, four peaking, high shelf), so
    // eqNodes()[i] is the node that bands[i] of applyEQ drives; the members are read at each call,
    // so after a rebuild it yields the new nodes.
    std::vector<std::shared_ptr<platform::graph::PeakingEqualizer>> eqNodes() const
    {
        auto& e = *rig.engine;
        return {e.eqLowShelfFilter, e.eqPeakingFilter1, e.eqPeakingFilter2,
                e.eqPeakingFilter3, e.eqPeakingFilter4, e.eqHighShelfFilter};
    }
    // Only the console's logged lines; several tests compare them as whole lists, so any extra log
    // line from a switch or from applyEQ makes them fail.
    QStringList logged() const { return rig.console.logged(); }
};

// A device that cannot start: whatever the server says, the stream does not run.
class UnstartableDevice final : public platform::audio::AudioDevice
{
public:
    // A device that lists one input and one output, opens, then refuses at start(), so
    // setupAudioGraph fails only at its last step.
    std::string backendName() const override { return "unstartable"; }
    std::vector<platform::audio::DeviceInfo> inputDevices() override { return {{"in", "In", 2, 0, true}}; }
    std::vector<platform::audio::DeviceInfo> outputDevices() override { return {{"out", "Out", 0, 2, true}}; }
    // Opening succeeds and sets open_, so isOpen() is true and the engine goes on to start()
    // rather than stopping at open.
    bool open(const platform::audio::OpenRequest&, platform::audio::AudioCallback*, std::string&) override
    {
        open_ = true;
        return true;
    }
    // The error text is what AGraphWhoseDeviceFailed expects after "Could not start the audio
    // graph: " in the console.
    bool start(std::string& error) override
    {
        error = "the server refused the stream";
        return false;
    }
    void stop() override {}
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    bool isRunning() const override { return false; }
    // A fixed granted format whatever the request asked for.
    platform::audio::GrantedFormat granted() const override { return {48000.0, 256, 2, 2, 0, 0}; }
    std::uint64_t xrunCount() const override { return 0; }
    bool deviceLost() const override { return false; }

private:
    bool open_ = false;
};

} // namespace

TEST_F(EngineControl, AFreshGraphIsSilentFlatAndDry)
{
    // tearDown on an engine that was never built must leave isLoaded false and do nothing else.
    rig.engine->tearDown(); // nothing to dismantle
    EXPECT_FALSE(rig.engine->isLoaded);
    loaded();
    auto& e = *rig.engine;
    const auto manager = e.manager;
    // Comparing the manager pointer before and after shows that a second setupAudioGraph on a
    // loaded engine keeps the graph rather than rebuilding it.
    e.setupAudioGraph(); // loaded: nothing changes
    EXPECT_EQ(e.manager, manager);
    EXPECT_EQ(e.micSilencer->volume(), 0.0f);
    EXPECT_FALSE(e.isListening());
    EXPECT_TRUE(e.voiceFilter1->isBypassed());
    EXPECT_TRUE(e.voiceFilter4->isBypassed());
    for (const auto& node : eqNodes()) {
        EXPECT_TRUE(node->isBypassed());
        EXPECT_FLOAT_EQ(node->centerFrequency(), 1000.0f);
    }
    EXPECT_TRUE(e.reverbSimple->isBypassed());
    EXPECT_EQ(e.reverb2->internalEffect()->parameter(0), 0.0f);
    EXPECT_TRUE(e.reverbCostello->isBypassed());
    EXPECT_TRUE(e.reverbFF->isBypassed());
    EXPECT_FLOAT_EQ(e.reverbFF->loopDuration(), 0.1f);
    ASSERT_TRUE(e.recorder);
    EXPECT_TRUE(e.tracker->isStarted());
    EXPECT_TRUE(e.outputMixer->hasInput(e.mixer));
}

// With no input device, set-up stops before building: no mixer, no connections on the silencer or
// output mixer, and microphoneMissing() tells why.
TEST_F(EngineControl, WithoutAnInputNothingIsBuiltAndALaterSetUpWorks)
{
    rig.offline->setHasInput(false);
    rig.engine->setupAudioGraph();
    EXPECT_FALSE(rig.engine->isLoaded);
    EXPECT_TRUE(rig.engine->microphoneMissing());
    EXPECT_FALSE(rig.engine->mixer);
    EXPECT_TRUE(rig.engine->micSilencer->connections().empty());
    EXPECT_TRUE(rig.engine->outputMixer->connections().empty());

    // Once the input is back, the same engine builds normally; the silencer then has exactly one
    // connection.
    rig.offline->setHasInput(true);
    loaded();
    EXPECT_FALSE(rig.engine->microphoneMissing());
    EXPECT_EQ(rig.engine->micSilencer->connections().size(), 1u);
}

TEST_F(EngineControl, AGraphWhoseDeviceFailedIsNotLoadedAndCanBeBuiltAgain)
{
    // A separate engine on the rig's session but with the unstartable device; the rig's own engine
    // is left untouched.
    OVAudioEngine engine({std::make_shared<UnstartableDevice>(), rig.session, {}, {}, {}});
    engine.setupAudioGraph();
    EXPECT_FALSE(engine.isLoaded);
    // After start() fails the output mixer has no connections, so the partly built graph was taken
    // down again.
    EXPECT_TRUE(engine.outputMixer->connections().empty()) << "half a graph stayed";
    EXPECT_TRUE(rig.console.printed().contains(
        QStringLiteral("Could not start the audio graph: the server refused the stream")));
    rig.console.clear();
    // Because isLoaded stayed false, a second call runs set-up again; a refusal as already loaded
    // would skip the "Setting up audio graph" line.
    engine.setupAudioGraph(); // tried again, not refused as "loaded"
    EXPECT_TRUE(rig.console.printed().contains(QStringLiteral("Setting up audio graph")));
    // The retry fails at start() again; the output mixer may hold at most one connection, never
    // one per attempt.
    EXPECT_TRUE(engine.outputMixer->connections().size() <= 1u);
}

TEST_F(EngineControl, ListeningAndItsEvents)
{
    rig.spy();
    loaded();
    // The argument chooses whether an event is published: this call publishes nothing, the two
    // true calls give two startEngine events and stopListening(true) the stopEngine.
    rig.engine->startListening(false);
    EXPECT_TRUE(rig.engine->isListening());
    rig.engine->startListening(true);
    rig.engine->startListening(true);
    EXPECT_TRUE(rig.console.printed().contains(QStringLiteral("Start Spying 1.0")));
    rig.engine->stopListening(true);
    EXPECT_FALSE(rig.engine->isListening());
    EXPECT_TRUE(rig.events.empty()) << "delivered before the publisher returned";
    rig.queue.drain();
    EXPECT_EQ(rig.events,
              (std::vector<AudioEngineEvent>{AudioEngineEvent::startEngine, AudioEngineEvent::startEngine,
                                             AudioEngineEvent::stopEngine}));
}

// Three rules traced below: a second subscription under "spy" replaces the first (first 0, second
// 1); the empty-id one never runs (other is 1, from "list" alone); "late", added during delivery,
// misses that delivery.
TEST_F(EngineControl, SubscriptionsReplaceByIdIgnoreEmptyIdsAndMayGrowDuringDelivery)
{
    int first = 0, second = 0, other = 0, late = 0;
    auto& e = *rig.engine;
    e.subscribe(AudioEngineEvent::startEngine, QString(), [&] { ++other; });
    e.subscribe(AudioEngineEvent::startEngine, QStringLiteral("spy"), [&] { ++first; });
    e.subscribe(AudioEngineEvent::startEngine, QStringLiteral("spy"), [&] { ++second; });
    e.subscribe(AudioEngineEvent::startEngine, QStringLiteral("list"), [&] {
        ++other;
        e.subscribe(AudioEngineEvent::startEngine, QStringLiteral("late"), [&] { ++late; });
    });
    e.notifySubscribers(AudioEngineEvent::startEngine);
    e.notifySubscribers(AudioEngineEvent::stopEngine); // nobody listens: nothing happens
    rig.queue.drain();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(other, 1);
    EXPECT_EQ(late, 0); // a handler added during delivery runs from the next one on
    // callSubscribers delivers without a drain, and now "late" runs: late is 1 with no
    // rig.queue.drain() between.
    e.callSubscribers(AudioEngineEvent::startEngine);
    EXPECT_EQ(late, 1);
}

TEST_F(EngineControl, VoiceFilterSwitch)
{
    // Before the graph exists the switch only logs; the later checks prove the nodes take the
    // state once loaded.
    rig.engine->setEnableVoiceFilter(true); // no graph: only the log line
    EXPECT_EQ(logged(), QStringList{QStringLiteral("Voice Filter is On")});
    rig.engine->setEnableVoiceFilter(false);
    loaded();
    auto& e = *rig.engine;
    e.setEnableVoiceFilter(true);
    EXPECT_TRUE(e.voiceFilter1->isStarted());
    // On: the first filter at 400 Hz and the fourth at 8000 Hz are started, while voiceFilter2
    // stays bypassed.
    EXPECT_FLOAT_EQ(e.voiceFilter1->cutoffFrequency(), 400.0f);
    EXPECT_TRUE(e.voiceFilter2->isBypassed());
    EXPECT_TRUE(e.voiceFilter4->isStarted());
    EXPECT_FLOAT_EQ(e.voiceFilter4->cutoffFrequency(), 8000.0f);
    // Off: both filters are bypassed and voiceFilter4's cutoff goes back to 30000 Hz; voiceFilter2
    // keeps q 10.
    e.setEnableVoiceFilter(false);
    EXPECT_TRUE(e.voiceFilter1->isBypassed());
    EXPECT_TRUE(e.voiceFilter4->isBypassed());
    EXPECT_FLOAT_EQ(e.voiceFilter4->cutoffFrequency(), 30000.0f);
    EXPECT_FLOAT_EQ(e.voiceFilter2->q(), 10.0f);
}

TEST_F(EngineControl, BandsReachTheNodesInDecibels)
{
    loaded();
    auto bands = makeCustomEqualiserBands();
    // A fresh install is flat: gain 0 dB is a factor of 1, not a notch.
    rig.engine->applyEQ(bands);
    for (const auto& node : eqNodes()) {
        EXPECT_TRUE(node->isStarted());
        EXPECT_FLOAT_EQ(node->gain(), 1.0f);
        EXPECT_FLOAT_EQ(node->q(), 0.8f);
    }
    EXPECT_FLOAT_EQ(eqNodes()[0]->centerFrequency(), 90.0f);

    struct Case
    {
        double gainDb;
        float factor;
    };
    // Each gain reaches the node as 10^(dB/20): 6 dB gives 1.9952623, -6 dB 0.5011872, 40 dB 10
    // and -200 dB 1e-10, within 1e-6 of 0.
    for (const Case c :
         {Case{6.0, 1.9952623f}, Case{-6.0, 0.5011872f}, Case{40.0, 10.0f}, Case{-200.0, 0.0f}}) {
        bands[2].gain = c.gainDb;
        rig.engine->applyEQ(bands);
        EXPECT_NEAR(eqNodes()[2]->gain(), c.factor, 1e-6) << c.gainDb << " dB";
    }

    // 20000 Hz is out of the node's range, so the node keeps the 7000 Hz it had; 19999 Hz is
    // within it and is written.
    bands[4].frequency = 20000; // outside the node's range: kept
    bands[5].frequency = 19999; // inside: written
    // Disabling one band bypasses only its node; the others stay started.
    bands[1].isEnabled = false;
    rig.engine->applyEQ(bands);
    EXPECT_FLOAT_EQ(eqNodes()[4]->centerFrequency(), 7000.0f);
    EXPECT_FLOAT_EQ(eqNodes()[5]->centerFrequency(), 19999.0f);
    EXPECT_TRUE(eqNodes()[1]->isBypassed());
    EXPECT_TRUE(eqNodes()[0]->isStarted());
    bands[1].isEnabled = true;
    rig.engine->applyEQ(bands);
    EXPECT_TRUE(eqNodes()[1]->isStarted());
}

TEST_F(EngineControl, BandsAboveNyquistAreWrittenAtTheCeiling)
{
    // At a 16000 Hz input rate the ceiling is 8000 Hz, so the top band is written at 7999 Hz, one
    // below it.
    rig.session->setInputSampleRate(16000.0);
    loaded();
    rig.engine->applyEQ(makeCustomEqualiserBands());
    EXPECT_FLOAT_EQ(eqNodes()[5]->centerFrequency(), 7999.0f);
}

TEST_F(EngineControl, WrongBandListsAreRefusedAndChangeNothing)
{
    loaded();
    auto bands = makeCustomEqualiserBands();
    // Four bad lists: five bands, seven bands, a peaking band first, and a peaking band last; each
    // must be refused whole.
    std::vector<AudioEngineFilter> five(bands.begin(), bands.end() - 1);
    std::vector<AudioEngineFilter> seven = bands;
    seven.push_back(bands.back());
    std::vector<AudioEngineFilter> peakFirst{bands[1]};
    for (std::size_t i = 1; i < bands.size(); ++i)
        peakFirst.push_back(bands[i]);
    std::vector<AudioEngineFilter> peakLast(bands.begin(), bands.end() - 1);
    peakLast.push_back(bands[1]);
    rig.engine->applyEQ(five);
    rig.engine->applyEQ(seven);
    rig.engine->applyEQ(peakFirst);
    rig.engine->applyEQ(peakLast);
    // The first line, "Voice Filter is Off", comes from the graph's set-up; one refusal line
    // follows per bad list, and every node stays bypassed, so no band of a refused list was
    // applied.
    EXPECT_EQ(logged(),
              (QStringList{QStringLiteral("Voice Filter is Off"), QStringLiteral("Not enough filters"),
                           QStringLiteral("Not enough filters"), QStringLiteral("First should be LowShelf"),
                           QStringLiteral("Last should be HighShelf")}));
    for (const auto& node : eqNodes())
        EXPECT_TRUE(node->isBypassed());
}

TEST_F(EngineControl, SpacesDriveTheirReverbAndTakeTheOthersOut)
{
    loaded();
    auto& e = *rig.engine;
    // Each space starts its own reverb and takes the others out: Cave drives reverb2 (parameter 0
    // at 60, decay 7 s), Room starts reverbSimple and sets reverb2's parameter 0 back to 0.
    e.activateSpace(CaveSpace());
    EXPECT_FLOAT_EQ(e.reverb2->internalEffect()->parameter(0), 60.0f);
    EXPECT_FLOAT_EQ(e.reverb2->decayTimeAt0Hz(), 7.0f);
    EXPECT_TRUE(e.reverbSimple->isBypassed());

    e.activateSpace(RoomSpace());
    EXPECT_EQ(e.reverb2->internalEffect()->parameter(0), 0.0f);
    EXPECT_TRUE(e.reverbSimple->isStarted());
    EXPECT_FLOAT_EQ(e.reverbSimple->dryWetMix(), 0.6f);
    EXPECT_TRUE(e.reverbCostello->isBypassed());
    EXPECT_TRUE(e.reverbFF->isBypassed());

    e.activateSpace(UnderWaterSpace());
    EXPECT_TRUE(e.reverbCostello->isStarted());
    EXPECT_FLOAT_EQ(e.reverbCostello->cutoffFrequency(), 1603.0f);
    EXPECT_TRUE(e.reverbSimple->isBypassed());
    e.activateSpace(FunHouseSpace());
    EXPECT_TRUE(e.reverbFF->isStarted());
    EXPECT_FLOAT_EQ(e.reverbFF->reverbDuration(), 3.32f);
    EXPECT_TRUE(e.reverbCostello->isBypassed());

    // NoSpace leaves every reverb out and reverb2's parameter 0 at 0, as in a fresh graph.
    e.activateSpace(NoSpace());
    EXPECT_TRUE(e.reverbSimple->isBypassed());
    EXPECT_EQ(e.reverb2->internalEffect()->parameter(0), 0.0f);
    EXPECT_TRUE(e.reverbCostello->isBypassed());
    EXPECT_TRUE(e.reverbFF->isBypassed());
    EXPECT_TRUE(logged().contains(QStringLiteral("Activating space: None")));
}

TEST_F(EngineControl, DeviceMicSwitchRebuildsAndKeepsListeningWithoutEvents)
{
    rig.spy();
    // Not loaded: the switch changes only the rate and builds nothing.
    rig.engine->setEnableDeviceMic(false); // not loaded: only the rate
    EXPECT_FALSE(rig.engine->isLoaded);
    loaded();
    EXPECT_EQ(rig.session->mode(), platform::audio::SessionMode::Default);
    rig.engine->startListening(false);
    const auto before = rig.engine->manager;
    // Loaded: the switch rebuilds (a new manager), keeps listening, and moves the session to
    // VideoRecording with its category options.
    rig.engine->setEnableDeviceMic(true);
    EXPECT_NE(rig.engine->manager, before);
    EXPECT_TRUE(rig.engine->isListening());
    EXPECT_EQ(rig.session->mode(), platform::audio::SessionMode::VideoRecording);
    EXPECT_EQ(rig.session->categoryOptions(), 45u);
    // Even after draining, the rebuild published no stop or start event.
    rig.queue.drain();
    EXPECT_TRUE(rig.events.empty());
}

// A rebuilt graph sounds as the switches show: the voice filter, the bands and the space come back.
TEST_F(EngineControl, ARebuildKeepsVoiceFilterBandsAndSpace)
{
    loaded();
    auto& e = *rig.engine;
    e.startListening(false);
    e.setEnableVoiceFilter(true);
    auto bands = makeCustomEqualiserBands();
    bands[3].gain = 6.0;
    e.applyEQ(bands);
    CaveSpace cave;
    e.activateSpace(cave);
    cave.reverbSettings[0].value = 1.0; // later changes reach the graph only through activateSpace()

    rig.session->setInputSampleRate(44100.0);
    // The route change with a new input rate is queued; drain() runs it, and the checks below need
    // the graph rebuilt at 44100 Hz.
    rig.session->postRouteChange(platform::audio::RouteChangeReason::NewDeviceAvailable);
    rig.queue.drain();
    ASSERT_TRUE(std::abs(Settings::sampleRate() - 44100.0) < 1.0 && e.isLoaded);
    EXPECT_TRUE(e.isListening());
    EXPECT_TRUE(e.voiceFilter1->isStarted());
    EXPECT_TRUE(e.voiceFilter4->isStarted());
    EXPECT_TRUE(e.eqPeakingFilter3->isStarted());
    // The fourth band's 6 dB survives the rebuild as the factor 1.9952623.
    EXPECT_NEAR(e.eqPeakingFilter3->gain(), 1.9952623f, 1e-6);
    EXPECT_FLOAT_EQ(e.reverb2->internalEffect()->parameter(0), 60.0f);
}

// Missing sound is told only when the user can hear that it is missing and do something about it: while
// listening, once no frames flowed for seconds in a row; it is withdrawn as soon as they flow again.
TEST_F(EngineControl, MissingSoundIsToldOnlyWhileListeningAfterSecondsInARow)
{
    using platform::audio::DeviceNotice;
    auto& e = *rig.engine;
    // Moves the flow clock on in device polls (the engine polls every kDevicePollMs).
    const auto pass = [&](double seconds) {
        const double step = OVAudioEngine::kDevicePollMs / 1000.0;
        for (double gone = 0.0; gone < seconds; gone += step) {
            rig.flowSeconds += step;
            e.pollDevice();
        }
    };
    loaded();

    // Five idle minutes with the sink suspended: nothing to hear, nothing to tell.
    rig.offline->postNotice(DeviceNotice::Stalled);
    // A stall while not listening, even for 300 s, tells nothing: there is nothing to hear.
    pass(300.0);
    EXPECT_TRUE(e.deviceProblem().isEmpty());
    rig.offline->postNotice(DeviceNotice::Flowing);
    e.pollDevice();

    // Ten ticks of the device-microphone switch while listening: each new stream's first request comes late.
    e.startListening(false);
    for (int tick = 0; tick < 10; ++tick) {
        // Each toggle rebuilds the stream; a stall one second short of the threshold, then flow,
        // must never be told.
        e.setEnableDeviceMic(!e.enableDeviceMic());
        ASSERT_TRUE(e.isListening());
        rig.offline->postNotice(DeviceNotice::Stalled);
        pass(OVAudioEngine::kSilenceToldSeconds - 1.0);
        rig.offline->postNotice(DeviceNotice::Flowing);
        pass(1.0);
        EXPECT_TRUE(e.deviceProblem().isEmpty()) << "tick " << tick;
    }
    // A stall the stream's reconfiguration cut short counts afresh on the new stream.
    rig.offline->postNotice(DeviceNotice::Stalled);
    pass(OVAudioEngine::kSilenceToldSeconds - 1.0);
    // Two stalls of threshold minus one second around a rebuild add to more than the threshold,
    // yet nothing is told: the rebuild restarts the count.
    e.setEnableDeviceMic(!e.enableDeviceMic());
    rig.offline->postNotice(DeviceNotice::Stalled);
    pass(OVAudioEngine::kSilenceToldSeconds - 1.0);
    EXPECT_TRUE(e.deviceProblem().isEmpty());
    rig.offline->postNotice(DeviceNotice::Flowing);
    e.pollDevice();

    // A sink suspended for ten seconds while listening: told once the seconds have passed, gone when the
    // frames flow again.
    rig.offline->postNotice(DeviceNotice::Stalled);
    // Half a second short of the threshold nothing is told; one more second crosses it and the
    // notice appears.
    pass(OVAudioEngine::kSilenceToldSeconds - 0.5);
    EXPECT_TRUE(e.deviceProblem().isEmpty());
    pass(1.0);
    const QString told = e.deviceProblem();
    EXPECT_TRUE(told.startsWith(QStringLiteral("No sound is coming from the sound system")))
        << told.toStdString();
    pass(10.0 - OVAudioEngine::kSilenceToldSeconds);
    // The notice keeps its text while the stall goes on and clears at the first poll after
    // Flowing.
    EXPECT_EQ(e.deviceProblem(), told);
    rig.offline->postNotice(DeviceNotice::Flowing);
    e.pollDevice();
    EXPECT_TRUE(e.deviceProblem().isEmpty());

    // Told while listening, withdrawn when listening stops: at rest there is nothing to hear.
    rig.offline->postNotice(DeviceNotice::Stalled);
    pass(OVAudioEngine::kSilenceToldSeconds + 1.0);
    ASSERT_FALSE(e.deviceProblem().isEmpty());
    // Stopping listening withdraws the notice at the next poll, and 60 further silent seconds add
    // none.
    e.stopListening(false);
    e.pollDevice();
    EXPECT_TRUE(e.deviceProblem().isEmpty());
    pass(60.0);
    EXPECT_TRUE(e.deviceProblem().isEmpty());
}

// Missing sound names the device that stopped: a suspended microphone wants another remedy than suspended
// headphones, and a server that sends nothing at all another again.
TEST_F(EngineControl, MissingSoundNamesTheDeviceThatStopped)
{
    using platform::audio::DeviceNotice;
    using platform::audio::DeviceSide;
    const struct
    {
        bool input, output;
        const char* said;
    } cases[] = {
        {true, false, "No sound is coming from the microphone: the sound system suspended the input device."},
        {false, true,
         "No sound is coming through the headphones: the sound system suspended the output device."},
        {true, true, "suspended both the input and the output device"},
        {false, false, "No sound is coming from the sound system: the audio server sends no frames."},
    };
    loaded();
    auto& e = *rig.engine;
    e.startListening(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        rig.offline->setSuspended(DeviceSide::Input, c.input);
        rig.offline->setSuspended(DeviceSide::Output, c.output);
        rig.offline->postNotice(DeviceNotice::Stalled);
        // Polls in 0.1 s steps until half a second past the threshold, so the notice is surely up
        // before the check.
        for (double gone = 0.0; gone <= OVAudioEngine::kSilenceToldSeconds + 0.5; gone += 0.1) {
            rig.flowSeconds += 0.1;
            e.pollDevice();
        }
        EXPECT_TRUE(e.deviceProblem().contains(QLatin1String(c.said))) << e.deviceProblem().toStdString();
        // "output device" appears only when the output is suspended, and "input" only when the
        // input is.
        EXPECT_EQ(e.deviceProblem().contains(QStringLiteral("output device")), c.output);
        EXPECT_EQ(e.deviceProblem().contains(QStringLiteral("input")), c.input);
        // Both sides are resumed and the frames flow again, so the next case starts from
        // silence-free state; the assertion proves it.
        rig.offline->setSuspended(DeviceSide::Input, false);
        rig.offline->setSuspended(DeviceSide::Output, false);
        rig.offline->postNotice(DeviceNotice::Flowing);
        e.pollDevice();
        ASSERT_TRUE(e.deviceProblem().isEmpty());
    }
}
