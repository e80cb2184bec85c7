// The whole listening engine over the offline device: what the output carries.
#include "engine_rig.h"

#include "engine/audio_engine_filter.h"
#include "engine/space.h"
#include "platform/graph/settings.h"
#include "tests/support/spaces/memory_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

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
    // The level tap measures on its own thread (a steady source gives every block the same level, and a
    // block may drop when frames come faster than real time): wait until it has measured the run.
    EXPECT_TRUE(waitUntil([&] { return rig.engine->tracker->analysedUntil() > 0; }));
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
    // The input as the listening path's DC blocker (first order, 3 Hz) leaves a steady sine: a hair
    // quieter and earlier.
    const double w = 2.0 * 3.14159265358979323846 * source.frequencyHz / kRate;
    const double r = std::exp(-2.0 * 3.14159265358979323846 * 3.0 / kRate);
    const std::complex<double> z1 = std::polar(1.0, -w);
    const std::complex<double> h = (1.0 - z1) / (1.0 - r * z1);
    for (std::size_t i = kFrames / 2; i < run.left.size(); ++i) {
        const double in = source.amplitude * std::abs(h) * std::sin(w * static_cast<double>(i) + std::arg(h));
        ASSERT_NEAR(run.left[i], in, 1e-5) << "frame " << i;
        ASSERT_EQ(run.right[i], 2.0f * run.left[i]) << "frame " << i;
    }
    EXPECT_GT(run.level, 0.2f); // the microphone's peak, before any processing
}

// The microphone with an offset of -54 dBFS under a quiet tone, at the booster's 200x: the tone comes out
// 200 times louder, the offset not at all, and nothing reaches the output clamp.
TEST(EngineSound, AnOffsetOnTheMicrophoneNeverReachesTheOutput)
{
    const double offset = 0.002, amplitude = 0.001, hz = 1000.0;
    std::vector<float> mic(static_cast<std::size_t>(kFrames));
    for (std::size_t i = 0; i < mic.size(); ++i)
        mic[i] = static_cast<float>(offset + amplitude * std::sin(2.0 * 3.14159265358979323846 * hz *
                                                                  static_cast<double>(i) / kRate));
    Rig rig;
    rig.offline->setReader(std::make_unique<testing_support::MemoryReader>(mic, kRate));
    rig.offline->setLength(kFrames);
    rig.load();
    rig.engine->startListening(false);
    rig.engine->booster->setGain(200.0f);
    rig.runToEnd();
    const std::size_t from = kFrames / 2; // 0.5 s: the blocker has long settled
    for (const auto* channel : {&rig.left(), &rig.right()}) {
        double mean = 0.0;
        for (std::size_t i = from; i < channel->size(); ++i)
            mean += (*channel)[i];
        mean /= static_cast<double>(channel->size() - from);
        EXPECT_LT(std::abs(mean), 0.001); // the offset alone would give 0.4
        EXPECT_NEAR(dB(rms(*channel, from, channel->size()) / (200.0 * amplitude / std::sqrt(2.0))), 0.0,
                    0.1);
        for (float x : *channel)
            ASSERT_LT(std::abs(x), 1.0f);
    }
}

// The booster amplifies 200x at most: asking for more, while listening or in the stored gains, gives 200x.
TEST(EngineSound, TheBoosterStopsAt200x)
{
    struct Case
    {
        double request, expected;
    };
    for (const Case c : {Case{200.0, 200.0}, Case{500.0, 200.0}, Case{1000.0, 200.0}}) {
        const auto source = sine(1000, 0.001f);
        const Rendered run = render(source, true, [&](OVAudioEngine& engine) {
            engine.booster->setGain(0.0f);
            engine.booster->setGain(static_cast<float>(c.request));
        });
        EXPECT_NEAR(dB(rms(run.left, kSettled, run.left.size()) / (source.amplitude / std::sqrt(2.0))),
                    dB(c.expected), 0.01)
            << c.request;
    }
    // A rebuild takes the engine's fields as the main screen left them: held there too.
    Rig rig;
    rig.engine->leftVolumeGain = 500.0;
    rig.engine->rightVolumeGain = 3.0;
    rig.load();
    EXPECT_EQ(rig.engine->booster->leftGain(), 200.0f);
    EXPECT_EQ(rig.engine->booster->rightGain(), 3.0f);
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

    // No space after a space is the chain that never had one, sample for sample: the click and the DC
    // blocker's small undershoot after it.
    const Rendered dry = render(click, true, [](OVAudioEngine& e) {
        e.activateSpace(CaveSpace());
        e.activateSpace(NoSpace());
    });
    const Rendered never = render(click, true, {});
    EXPECT_EQ(dry.left, never.left);
    EXPECT_EQ(dry.right, never.right);
    ASSERT_EQ(dry.left.size(), static_cast<std::size_t>(kFrames));
    EXPECT_EQ(dry.left[4800], 0.5f);
    for (std::size_t i = 0; i < dry.left.size(); ++i) {
        if (i != 4800) {
            ASSERT_LT(std::abs(dry.left[i]), 0.001f) << "frame " << i;
        }
    }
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
