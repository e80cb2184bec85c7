// A model's equaliser points through the listening engine's six-band equaliser: the sound gets the gain the
// model states.
#include "engine_rig.h"

#include "engine/audio_engine_filter.h"
#include "mic_catalogue/mic_models.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine_test;
using namespace OVMicPackage;
using platform::audio::OfflineDevice;

namespace {

// The engine's bands shaped like the model: each point the model has sets its band, a missing point leaves
// its band flat.
std::vector<Aurivander::AudioEngineFilter> bandsOf(const Mic& mic)
{
    auto bands = Aurivander::makeCustomEqualiserBands();
    const std::optional<MicProperties>* points[] = {&mic.lowShelfProperties, &mic.peakingProperties1,
                                                    &mic.peakingProperties2, &mic.peakingProperties3,
                                                    &mic.peakingProperties4, &mic.highShelfProperties};
    for (std::size_t i = 0; i < bands.size(); ++i) {
        bands[i].gain = 0.0;
        if (const auto& point = *points[i]) {
            bands[i].frequency = point->frequency;
            bands[i].gain = point->gain;
            bands[i].q = point->q;
        }
    }
    return bands;
}

// Gain in dB a sine of hz gets from the engine listening with the model's bands and its gain factor.
double measuredDb(const Mic& mic, double hz)
{
    constexpr float amplitude = 0.02f; // +13.4 dB and the gain factor stay far below the output clamp
    Rig rig;
    OfflineDevice::Source source;
    source.signal = OfflineDevice::Signal::Sine;
    source.frequencyHz = hz;
    source.amplitude = amplitude;
    rig.offline->setSource(source);
    rig.offline->setLength(48000);
    rig.offline->setBlockSizes({256, 17, 512, 1, 100});
    rig.load();
    rig.engine->startListening(false);
    rig.engine->applyEQ(bandsOf(mic));
    rig.engine->booster->setLeftGain(static_cast<float>(mic.gainFactor));
    rig.engine->booster->setRightGain(static_cast<float>(mic.gainFactor));
    rig.runToEnd();
    return dB(rms(rig.left(), 9600, rig.left().size()) / (amplitude / std::sqrt(2.0)));
}

} // namespace

TEST(MicSound, AModelsPointsMeasureTheGainItStates)
{
    struct Case
    {
        std::unique_ptr<Mic> mic;
        double probeHz;
        double expectedEqDb; // what the model's points give at probeHz
        double tolerance;
    };
    Case cases[] = {
        {std::make_unique<TRBirch>(), 1500, 13.4, 0.15}, // a flat shelf at the same frequency as the peak
        {std::make_unique<TRMaple>(), 6043, 3.9, 0.15},  // one peak, the rest flat
        {std::make_unique<TRMaple>(), 60, 0.0, 0.15},    // far from every point
        {std::make_unique<TRAlder>(), 1000, 0.0, 0.01},  // the neutral reference
    };
    for (const Case& c : cases) {
        const double expected = c.expectedEqDb + 20.0 * std::log10(c.mic->gainFactor);
        EXPECT_NEAR(measuredDb(*c.mic, c.probeHz), expected, c.tolerance)
            << c.mic->fullname.toStdString() << " at " << c.probeHz << " Hz";
    }
}
