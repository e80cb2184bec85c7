// The whole listening engine over the offline device: what the output carries.
#include "engine_rig.h"

#include "engine/audio_engine_filter.h"
#include "engine/space.h"
#include "platform/graph/settings.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine_test;
using namespace Aurivander;
using platform::audio::OfflineDevice;

namespace {

constexpr std::int64_t kFrames = 48000; // one second
constexpr std::size_t kSettled = 9600;  // 200 ms: every ramp and filter transient has passed

struct Rendered
{
    std::vector<float> left, right;
    float level = 0.0f;
};

// Listens (or not) to a source through a fresh engine configured by `configure`, with varied block sizes.
Rendered render(const OfflineDevice::Source& source, bool listen,
                const std::function<void(OVAudioEngine&)>& configure, std::int64_t frames = kFrames)
{
    Rig rig;
    rig.offline->setSource(source);
    rig.offline->setLength(frames);
    rig.offline->setBlockSizes({256, 17, 512, 1, 100});
    rig.load();
    if (listen)
        rig.engine->startListening(false);
    if (configure)
        configure(*rig.engine);
    rig.runToEnd();
    // The level tap works on its own thread: give it its last block.
    settle(50);
    return {rig.left(), rig.right(), rig.engine->tracker->amplitude()};
}

OfflineDevice::Source sine(double hz, float amplitude = 0.25f)
{
    OfflineDevice::Source source;
    source.signal = OfflineDevice::Signal::Sine;
    source.frequencyHz = hz;
    source.amplitude = amplitude;
    return source;
}

float sineAt(const OfflineDevice::Source& s, std::size_t frame)
{
    return s.amplitude * static_cast<float>(std::sin(2.0 * 3.14159265358979323846 * s.frequencyHz *
                                                     static_cast<double>(frame) / kRate));
}

// Gain in dB the engine gives a sine of hz (left channel, after the transients).
double responseDb(double hz, const std::function<void(OVAudioEngine&)>& configure)
{
    const auto source = sine(hz);
    const Rendered run = render(source, true, configure);
    return dB(rms(run.left, kSettled, run.left.size()) / (source.amplitude / std::sqrt(2.0)));
}

} // namespace

TEST(EngineSound, NotListeningIsSilentWithALevelOfZero)
{
    const Rendered run = render(sine(1000), false, {});
    ASSERT_EQ(run.left.size(), static_cast<std::size_t>(kFrames));
    EXPECT_EQ(rms(run.left, 0, run.left.size()), 0.0);
    EXPECT_EQ(rms(run.right, 0, run.right.size()), 0.0);
    EXPECT_EQ(run.level, 0.0f);
}

TEST(EngineSound, ListeningWithGainsOneAndTwoGivesInputAndTwiceInput)
{
    const auto source = sine(440);
    const Rendered run = render(source, true, [](OVAudioEngine& engine) {
        engine.leftVolumeGain = 1.0;
        engine.rightVolumeGain = 2.0;
        engine.booster->setLeftGain(1.0f);
        engine.booster->setRightGain(2.0f);
    });
    for (std::size_t i = kSettled; i < run.left.size(); ++i) {
        const float in = sineAt(source, i);
        ASSERT_EQ(run.left[i], in) << "frame " << i;
        ASSERT_EQ(run.right[i], 2.0f * in) << "frame " << i;
    }
    EXPECT_GT(run.level, 0.2f); // the microphone's peak, before any processing
}

TEST(EngineSound, ABandAtPlusSixDbMeasuresSixDbAndAFreshInstallIsFlat)
{
    // A fresh install: no stored keys, every band enabled at 0 dB.
    for (double hz : {90.0, 350.0, 2000.0, 10000.0})
        EXPECT_NEAR(responseDb(hz, [](OVAudioEngine& e) { e.applyEQ(makeCustomEqualiserBands()); }), 0.0,
                    0.01)
            << hz << " Hz";

    const auto boosted = [](OVAudioEngine& e) {
        auto bands = makeCustomEqualiserBands();
        bands[3].gain = 6.0; // customEqPeaking3 at 2000 Hz
        e.applyEQ(bands);
    };
    EXPECT_NEAR(responseDb(2000, boosted), 6.0, 0.1);
    EXPECT_NEAR(responseDb(100, boosted), 0.0, 0.2); // far from the band
}

TEST(EngineSound, VoiceFilterPassesSpeechAndCutsLowAndHigh)
{
    const auto voice = [](OVAudioEngine& e) { e.setEnableVoiceFilter(true); };
    EXPECT_NEAR(responseDb(2000, voice), 0.0, 1.0);
    EXPECT_LT(responseDb(100, voice), -12.0);
    EXPECT_LT(responseDb(15000, voice), -6.0);
}

TEST(EngineSound, EverySpaceColoursTheSoundAndDecaysAndNoSpaceIsDry)
{
    OfflineDevice::Source click;
    click.signal = OfflineDevice::Signal::Impulse;
    click.amplitude = 0.5f;
    click.impulseFrame = 4800;
    const std::size_t start = 4800 + 480; // 10 ms after the click: only the reverb is left
    const std::size_t mid = start + 24000, end = start + 48000;

    for (const auto& space : SpaceManager::shared().spaces) {
        const Rendered run = render(
            click, true, [&](OVAudioEngine& e) { e.activateSpace(*space); }, 2 * kFrames);
        const double early = rms(run.left, start, mid), late = rms(run.left, mid, end);
        EXPECT_TRUE(std::isfinite(early) && std::isfinite(late)) << space->identifier.toStdString();
        EXPECT_GT(early, 1e-4) << space->identifier.toStdString() << " adds no tail";
        EXPECT_LT(late, early) << space->identifier.toStdString() << " does not decay";
    }

    const Rendered dry = render(click, true, [](OVAudioEngine& e) {
        e.activateSpace(CaveSpace());
        e.activateSpace(NoSpace());
    });
    for (std::size_t i = 0; i < dry.left.size(); ++i)
        ASSERT_EQ(dry.left[i], i == 4800 ? 0.5f : 0.0f) << "frame " << i;
}

// The booster at 200×, a band at its limits and the strongest feedback: the output stays finite and within
// [-1, 1], as the device needs it.
TEST(EngineSound, ExtremeSettingsStayFiniteAndClamped)
{
    OfflineDevice::Source noise;
    noise.signal = OfflineDevice::Signal::Noise;
    noise.amplitude = 0.5f;
    const Rendered run = render(noise, true, [](OVAudioEngine& e) {
        e.booster->setLeftGain(200.0f);
        e.booster->setRightGain(200.0f);
        auto bands = makeCustomEqualiserBands();
        bands[0].q = 0.0;
        bands[0].gain = 40.0;
        bands[5].frequency = 19999;
        e.applyEQ(bands);
        e.setEnableVoiceFilter(true);
        UnderWaterSpace water;
        water.strength = 5; // feedback 1.2
        water.applyStrength();
        e.activateSpace(water);
    });
    for (const auto* channel : {&run.left, &run.right})
        for (float x : *channel)
            ASSERT_TRUE(std::isfinite(x) && x >= -1.0f && x <= 1.0f) << x;
    EXPECT_GT(rms(run.left, kSettled, run.left.size()), 0.1);
}
