// The base package's playback engine over the offline device and the scripted session.
#include "playback_rig.h"

#include "platform/graph/settings.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

using namespace playback_test;
using OVBasePackage::OVAudioEngineEvent;
using platform::audio::InterruptionType;
using platform::audio::RouteChangeReason;

namespace {

constexpr std::int64_t kFrames = 48000; // one second of ramp

// Runs of consecutive ramp indices in the played output (silence between them is skipped).
struct PlayedRun
{
    std::int64_t first, last;
    bool operator==(const PlayedRun&) const = default;
};

std::vector<PlayedRun> playedRuns(const std::vector<float>& output)
{
    std::vector<PlayedRun> runs;
    for (float v : output) {
        if (std::fpclassify(v) == FP_ZERO)
            continue;
        const std::int64_t index = rampIndex(v);
        if (!runs.empty() && runs.back().last + 1 == index)
            runs.back().last = index;
        else
            runs.push_back({index, index});
    }
    return runs;
}

std::ostream& operator<<(std::ostream& os, const PlayedRun& run)
{
    return os << "[" << run.first << ", " << run.last << "]";
}

void loadRamp(PlaybackRig& rig, std::int64_t frames = kFrames)
{
    rig.spy();
    rig.engine->setup();
    const QString ramp = writeRamp(rig.home.file(QStringLiteral("ramp.wav")), frames, kRate);
    ASSERT_TRUE(rig.engine->load(QUrl::fromLocalFile(ramp)));
}

bool completed(PlaybackRig& rig, int times = 1)
{
    return waitUntil([&] { return rig.count(OVAudioEngineEvent::playbackCompleted) >= times; },
                     kPlaybackWaitMs);
}

bool playedPast(PlaybackRig& rig, double seconds)
{
    return waitUntil([&] { return rig.engine->currentTime() > seconds; }, kPlaybackWaitMs);
}

class PlaybackTest : public ::testing::Test
{
protected:
    PlaybackRig rig;
};

TEST(PlaybackTransport, Table)
{
    struct Case
    {
        const char* name;
        std::function<void(PlaybackRig&)> act; // ends with playback running to its natural end
        std::vector<PlayedRun> expected;       // empty: checked by `check`
        std::function<void(const std::vector<PlayedRun>&)> check;
    };
    const Case cases[] = {
        {"play from the start", [](PlaybackRig& r) { r.engine->play(); }, {{0, kFrames - 1}}, {}},
        {"play at the end starts at 0",
         [](PlaybackRig& r) {
             r.engine->setPlaybackTime(r.engine->duration());
             r.engine->play();
         },
         {{0, kFrames - 1}},
         {}},
        {"play past the end starts at 0",
         [](PlaybackRig& r) {
             r.engine->setPlaybackTime(r.engine->duration() + 3.0);
             r.engine->play();
         },
         {{0, kFrames - 1}},
         {}},
        {"play from a set time",
         [](PlaybackRig& r) {
             r.engine->setPlaybackTime(0.5);
             r.engine->play();
         },
         {{24000, kFrames - 1}},
         {}},
        {"pause then play resumes at the next frame",
         [](PlaybackRig& r) {
             r.engine->play();
             ASSERT_TRUE(playedPast(r, 0.3));
             r.engine->pause();
             const double paused = r.engine->playbackTime;
             EXPECT_GT(paused, 0.3);
             EXPECT_LT(paused, r.engine->duration());
             EXPECT_EQ(r.engine->playerStatus(), 0);
             EXPECT_DOUBLE_EQ(r.engine->currentTime(), paused);
             r.engine->pause(); // paused already: the position stays
             EXPECT_DOUBLE_EQ(r.engine->playbackTime, paused);
             r.engine->play();
         },
         {{0, kFrames - 1}}, // no frame lost or repeated
         {}},
        {"stop then play starts at 0",
         [](PlaybackRig& r) {
             r.engine->play();
             ASSERT_TRUE(playedPast(r, 0.3));
             r.engine->stop();
             EXPECT_DOUBLE_EQ(r.engine->playbackTime, 0.0);
             r.engine->play();
         },
         {},
         [](const std::vector<PlayedRun>& runs) {
             ASSERT_EQ(runs.size(), 2u);
             EXPECT_EQ(runs[0].first, 0);
             EXPECT_GT(runs[0].last, 0.3 * kRate);
             EXPECT_EQ(runs[1], (PlayedRun{0, kFrames - 1}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackRig fresh;
        loadRamp(fresh);
        c.act(fresh);
        ASSERT_TRUE(completed(fresh));
        // One completion per natural end, none for the stopped request: a notice of the stopped run would
        // have been queued before the completion that came.
        testing_support::drainEvents();
        EXPECT_EQ(fresh.count(OVAudioEngineEvent::playbackCompleted), 1);
        EXPECT_DOUBLE_EQ(fresh.engine->playbackTime, 0.0);
        const auto runs = playedRuns(fresh.stopAndCapture());
        if (c.check)
            c.check(runs);
        else
            EXPECT_EQ(runs, c.expected);
    }
}

TEST_F(PlaybackTest, PauseRacingTheEndStartsAgainFromZero)
{
    loadRamp(rig, 4800); // 0.1 s
    rig.engine->play();
    // The player runs out while the main thread is busy: its end is queued, not yet handled.
    ASSERT_TRUE(
        testing_support::waitWithoutEvents([&] { return rig.engine->playerStatus() == 0; }, kPlaybackWaitMs));
    rig.engine->pause();
    EXPECT_DOUBLE_EQ(rig.engine->playbackTime, rig.engine->duration());
    ASSERT_TRUE(completed(rig));
    EXPECT_DOUBLE_EQ(rig.engine->playbackTime, 0.0);
    rig.engine->play();
    ASSERT_TRUE(completed(rig, 2));
    EXPECT_EQ(playedRuns(rig.stopAndCapture()), (std::vector<PlayedRun>{{0, 4799}, {0, 4799}}));
}

// A pause that comes before the audio thread took the play (a busy machine): the position read then is the
// player's last one, not where the play begins. The audio thread is held at the gate before the play is
// asked, and until the stop is asked; then it renders the block that takes both: the pause keeps where that
// block says playback stood, and the next play goes on from there.
TEST_F(PlaybackTest, APauseBeforeThePlayWasTakenKeepsWhereThePlayBegins)
{
    // The device's thread asks the gate for as long as the rig lives.
    struct Gate
    {
        std::atomic<const platform::graph::FilePlayer*> held{nullptr};
        std::atomic<bool> playAsked{false};
        std::atomic<int> refusals{0};
    };
    auto gate = std::make_shared<Gate>();
    rig.offline->setRenderGate([gate] {
        const auto* player = gate->held.load();
        if (!player ||
            (gate->playAsked.load() && player->status() == platform::graph::FilePlayer::Status::Stopped))
            return true;
        gate->refusals.fetch_add(1);
        return false;
    });
    loadRamp(rig);
    rig.engine->setPlaybackTime(0.5);
    gate->held.store(rig.engine->player.get());
    // Not before the audio thread waits at the gate: a block it had already begun would take the play.
    ASSERT_TRUE(waitUntil([&] { return gate->refusals.load() > 0; }, kPlaybackWaitMs));
    rig.engine->play();
    gate->playAsked.store(true);
    rig.engine->pause();
    EXPECT_DOUBLE_EQ(rig.engine->playbackTime, 0.5);
    gate->held.store(nullptr);
    rig.engine->play();
    ASSERT_TRUE(completed(rig));
    EXPECT_EQ(playedRuns(rig.stopAndCapture()), (std::vector<PlayedRun>{{24000, kFrames - 1}}));
}

TEST_F(PlaybackTest, LoadBeforeSetupFailsAndABadFileFails)
{
    const QString ramp = writeRamp(rig.home.file(QStringLiteral("ramp.wav")), 480, kRate);
    EXPECT_FALSE(rig.engine->load(QUrl::fromLocalFile(ramp)));
    EXPECT_TRUE(rig.console.printed().contains(
        QStringLiteral("Failed to load player: the player is not set up yet (call setup() first)")));
    rig.engine->setup();
    EXPECT_FALSE(rig.engine->load(QUrl::fromLocalFile(rig.home.file(QStringLiteral("missing.wav")))));
    EXPECT_TRUE(rig.engine->load(QUrl::fromLocalFile(ramp)));
    EXPECT_DOUBLE_EQ(rig.engine->duration(), 0.01);
}

TEST_F(PlaybackTest, SetupTwiceBuildsOneChainAndTearDownWithoutSetupDoesNothing)
{
    rig.engine->tearDown();
    EXPECT_FALSE(rig.console.printed().contains(QStringLiteral("Destructing existing setup")));
    rig.engine->setup();
    const auto player = rig.engine->player;
    rig.engine->setup();
    EXPECT_EQ(rig.engine->player, player);
    EXPECT_EQ(rig.engine->outputMixer->connections().size(), 1u);
    const auto mixer = rig.engine->outputMixer;
    const auto engine = rig.engine->engine;
    rig.engine->tearDown();
    EXPECT_FALSE(rig.engine->isLoaded);
    EXPECT_TRUE(rig.engine->outputMixer->connections().empty());
    EXPECT_NE(rig.engine->engine, engine);
    rig.engine->setup();
    EXPECT_EQ(rig.engine->outputMixer, mixer);
    EXPECT_EQ(rig.engine->outputMixer->connections().size(), 1u);
}

TEST(PlaybackSession, RouteChangeReasonByLoadedTable)
{
    const RouteChangeReason reasons[] = {RouteChangeReason::Unknown,
                                         RouteChangeReason::NewDeviceAvailable,
                                         RouteChangeReason::OldDeviceUnavailable,
                                         RouteChangeReason::CategoryChange,
                                         RouteChangeReason::Override,
                                         RouteChangeReason::WakeFromSleep,
                                         RouteChangeReason::NoSuitableRouteForCategory,
                                         RouteChangeReason::RouteConfigurationChange};
    for (const bool loaded : {true, false}) {
        for (const RouteChangeReason reason : reasons) {
            const auto value = static_cast<unsigned>(reason);
            SCOPED_TRACE(testing::Message() << "reason " << value << (loaded ? " loaded" : " not loaded"));
            PlaybackRig rig(1.0);
            loadRamp(rig, 10 * kFrames);
            if (loaded) {
                rig.engine->play();
                ASSERT_TRUE(playedPast(rig, 0.0));
            } else {
                rig.engine->tearDown();
            }
            rig.session->postRouteChange(reason);
            const bool acts = loaded && value < 3;
            const QString line = QStringLiteral("Audio route changed: %1 %2 %3")
                                     .arg(value)
                                     .arg(value < 3 ? QStringLiteral("true") : QStringLiteral("false"))
                                     .arg(loaded ? QStringLiteral("true") : QStringLiteral("false"));
            ASSERT_TRUE(waitUntil([&] { return rig.console.printed().contains(line); }, kPlaybackWaitMs))
                << line.toStdString();
            testing_support::drainEvents(); // the event is queued after the line is printed
            EXPECT_EQ(rig.count(OVAudioEngineEvent::routeChanged), acts ? 1 : 0);
            EXPECT_EQ(rig.console.printed().contains(QStringLiteral("Reactivating engine")), acts);
            if (loaded) {
                EXPECT_EQ(rig.engine->playerStatus(), acts ? 0 : 1);
            }
        }
    }
}

TEST_F(PlaybackTest, InterruptionBeganStopsAndPublishesEndedReactivatesOnly)
{
    loadRamp(rig, 10 * kFrames);
    // Began while stopped: published, the position untouched (nothing was stopped).
    rig.engine->setPlaybackTime(1.5);
    rig.session->beginInterruption();
    ASSERT_TRUE(
        waitUntil([&] { return rig.count(OVAudioEngineEvent::playbackInterrupted) == 1; }, kPlaybackWaitMs));
    EXPECT_DOUBLE_EQ(rig.engine->playbackTime, 1.5);

    // Began while playing: playback stops, the position is not kept.
    rig.engine->play();
    ASSERT_TRUE(playedPast(rig, 1.6));
    rig.session->beginInterruption();
    ASSERT_TRUE(
        waitUntil([&] { return rig.count(OVAudioEngineEvent::playbackInterrupted) == 2; }, kPlaybackWaitMs));
    EXPECT_EQ(rig.engine->playerStatus(), 0);
    EXPECT_DOUBLE_EQ(rig.engine->playbackTime, 0.0);

    // Ended: the session and the graph come back; nothing is published, nothing plays.
    rig.console.clear();
    rig.session->endInterruption();
    ASSERT_TRUE(
        waitUntil([&] { return rig.console.printed().contains(QStringLiteral("Reactivating engine")); },
                  kPlaybackWaitMs));
    EXPECT_TRUE(rig.engine->engine->isRunning());
    EXPECT_EQ(rig.engine->playerStatus(), 0);
    EXPECT_EQ(rig.events.size(), 2u);
}

TEST_F(PlaybackTest, UnsubscribeRemovesTheIdFromEveryEventOnly)
{
    int other = 0;
    rig.spy();
    rig.engine->subscribe(OVAudioEngineEvent::routeChanged, QStringLiteral("other"), [&] { ++other; });
    rig.engine->unsubscribe(QStringLiteral("spy"));
    for (auto event : OVBasePackage::kAllOVAudioEngineEvents)
        rig.engine->notifySubscribers(event);
    testing_support::drainEvents();
    EXPECT_TRUE(rig.events.empty());
    EXPECT_EQ(other, 1);
}

TEST_F(PlaybackTest, HeadphonesAndBluetoothFromTheRoute)
{
    using platform::audio::AudioPort;
    using platform::audio::PortType;
    struct Case
    {
        PortType type;
        const char* name;
        bool headphones, bluetooth;
    };
    const Case cases[] = {
        {PortType::BuiltInSpeaker, "Speaker", false, false}, {PortType::Headphones, "Line", true, false},
        {PortType::LineOut, "My Earbuds", true, false},      {PortType::BluetoothA2DP, "Car", true, true},
        {PortType::BluetoothHFP, "Car", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::audio::AudioRoute route;
        route.outputs.push_back(AudioPort{c.type, QLatin1String(c.name), QStringLiteral("uid"), 2, {}, {}});
        rig.session->setRoute(route);
        EXPECT_EQ(rig.engine->headphonesConnected(), c.headphones);
        EXPECT_EQ(rig.engine->isBluetooth(), c.bluetooth);
    }
}

TEST(PlaybackRate, A44kFilePlaysAtItsPitchAndLengthOnA48kDevice)
{
    // The file is read ahead on a worker thread; instrumented builds keep pace with the device at real time.
#ifdef AUR_SANITIZE
    PlaybackRig rig(1.0, 48000.0);
#else
    PlaybackRig rig(8.0, 48000.0);
#endif
    rig.spy();
    rig.engine->setup();
    const QString file = writeSine(rig.home.file(QStringLiteral("sine.wav")), 1.0, 44100.0, 1000.0, 0.5f);
    ASSERT_TRUE(rig.engine->load(QUrl::fromLocalFile(file)));
    EXPECT_DOUBLE_EQ(rig.engine->sampleRate(), 44100.0); // the layer follows the file; the device does not
    rig.engine->play();
    ASSERT_TRUE(
        waitUntil([&] { return rig.count(OVAudioEngineEvent::playbackCompleted) == 1; }, kPlaybackWaitMs));
    const auto& out = rig.stopAndCapture();
    // The played stretch: from the first to the last sample above the noise floor.
    std::size_t first = 0, last = out.size();
    while (first < out.size() && std::abs(out[first]) < 1e-4f)
        ++first;
    while (last > first && std::abs(out[last - 1]) < 1e-4f)
        --last;
    EXPECT_NEAR(static_cast<double>(last - first), 48000.0, 30.0); // one second at the device's rate
    // Pitch from rising zero crossings over the middle: 1000 Hz at 48 kHz, not 1088 Hz.
    const std::size_t from = first + 4800, to = last - 4800;
    std::vector<double> crossings;
    for (std::size_t i = from + 1; i < to; ++i)
        if (out[i - 1] < 0.0f && out[i] >= 0.0f)
            crossings.push_back(static_cast<double>(i - 1) + out[i - 1] / (out[i - 1] - out[i]));
    ASSERT_GT(crossings.size(), 100u);
    const double hz =
        48000.0 * static_cast<double>(crossings.size() - 1) / (crossings.back() - crossings.front());
    EXPECT_NEAR(hz, 1000.0, 0.5);
    // And at full level: the resampler neither loses nor adds gain.
    double peak = 0.0;
    for (std::size_t i = from; i < to; ++i)
        peak = std::max(peak, static_cast<double>(std::abs(out[i])));
    EXPECT_NEAR(peak, 0.5, 0.005);
}

} // namespace
