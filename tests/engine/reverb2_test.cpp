/*
 * Checks how Reverb2 keeps its settings and passes them to its internal Reverb2Unit. The
 * constructor stores and sends values exactly as given. The setters clamp each value into its
 * range before storing and sending it. Start, stop, bypass and play change only the dry/wet mix
 * that is sent, never the stored one. The mix is kept as a fraction and sent as a percentage, so a
 * stored 0.7 goes out as 70.
 */
#include "engine/reverb2.h"

#include "platform/graph/audio_engine.h"
#include "platform/graph/mixer.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using OVBasePackage::Reverb2;
using Unit = platform::graph::Reverb2Unit;

// A Mixer serves only as an input node for the reverb to connect to.
std::shared_ptr<platform::graph::Node> source()
{
    return std::make_shared<platform::graph::Mixer>();
}

TEST(Reverb2, CreationStoresAndSendsTheValuesUnclamped)
{
    auto input = source();
    // The arguments in order are: mix, gain, minimum and maximum delay, decay at 0 Hz, decay at
    // Nyquist, and randomize reflections. None of them is clamped by the constructor.
    Reverb2 reverb(input, 1.5f, -30.0f, 0.0f, 2.0f, 0.0f, 30.0f, 5000.0f);
    EXPECT_FLOAT_EQ(reverb.dryWetMix(), 1.5f);
    EXPECT_FLOAT_EQ(reverb.gain(), -30.0f);
    EXPECT_FLOAT_EQ(reverb.randomizeReflections(), 5000.0f);
    const auto unit = reverb.internalEffect();
    // 1.5 is sent times 100, as 150, even though a setter would clamp it to 1.
    EXPECT_FLOAT_EQ(unit->parameter(Unit::DryWetMix), 150.0f);
    EXPECT_FLOAT_EQ(unit->parameter(Unit::Gain), -30.0f);
    EXPECT_FLOAT_EQ(unit->parameter(Unit::MinDelayTime), 0.0f);
    EXPECT_FLOAT_EQ(unit->parameter(Unit::MaxDelayTime), 2.0f);
    EXPECT_FLOAT_EQ(unit->parameter(Unit::DecayTimeAt0Hz), 0.0f);
    EXPECT_FLOAT_EQ(unit->parameter(Unit::DecayTimeAtNyquist), 30.0f);
    EXPECT_FLOAT_EQ(unit->parameter(Unit::RandomizeReflections), 5000.0f);
    EXPECT_EQ(reverb.connections(), std::vector<std::shared_ptr<platform::graph::Node>>{input});
    EXPECT_EQ(reverb.avAudioNode(), std::static_pointer_cast<platform::graph::Node>(unit));
    EXPECT_TRUE(reverb.isStarted());
}

// The ranges the setters enforce, row by row: mix 0 to 1, gain -20 to 20, minimum delay at least
// 0.0001, maximum delay at most 1, decay at 0 Hz at least 0.001, decay at Nyquist at most 20, and
// randomize 1 to 1000.
TEST(Reverb2, SettersClampStoreAndSend)
{
    struct Case
    {
        std::function<void(Reverb2&, float)> set;
        std::function<float(const Reverb2&)> get;
        Unit::Parameter id;
        float value, stored, sent;
    };
    const Case cases[] = {
        {&Reverb2::setDryWetMix, &Reverb2::dryWetMix, Unit::DryWetMix, 1.5f, 1.0f, 100.0f},
        {&Reverb2::setDryWetMix, &Reverb2::dryWetMix, Unit::DryWetMix, -0.2f, 0.0f, 0.0f},
        {&Reverb2::setDryWetMix, &Reverb2::dryWetMix, Unit::DryWetMix, 0.6f, 0.6f, 60.0f},
        {&Reverb2::setGain, &Reverb2::gain, Unit::Gain, -30.0f, -20.0f, -20.0f},
        {&Reverb2::setGain, &Reverb2::gain, Unit::Gain, 25.0f, 20.0f, 20.0f},
        {&Reverb2::setMinDelayTime, &Reverb2::minDelayTime, Unit::MinDelayTime, 0.0f, 0.0001f, 0.0001f},
        {&Reverb2::setMaxDelayTime, &Reverb2::maxDelayTime, Unit::MaxDelayTime, 3.0f, 1.0f, 1.0f},
        {&Reverb2::setDecayTimeAt0Hz, &Reverb2::decayTimeAt0Hz, Unit::DecayTimeAt0Hz, 0.001f, 0.001f, 0.001f},
        {&Reverb2::setDecayTimeAt0Hz, &Reverb2::decayTimeAt0Hz, Unit::DecayTimeAt0Hz, 0.0f, 0.001f, 0.001f},
        {&Reverb2::setDecayTimeAtNyquist, &Reverb2::decayTimeAtNyquist, Unit::DecayTimeAtNyquist, 21.0f,
         20.0f, 20.0f},
        {&Reverb2::setRandomizeReflections, &Reverb2::randomizeReflections, Unit::RandomizeReflections, 0.0f,
         1.0f, 1.0f},
        {&Reverb2::setRandomizeReflections, &Reverb2::randomizeReflections, Unit::RandomizeReflections,
         5000.0f, 1000.0f, 1000.0f},
    };
    for (const Case& c : cases) {
        // A fresh reverb for each case, so no earlier setter affects the next case.
        Reverb2 reverb(source());
        c.set(reverb, c.value);
        EXPECT_FLOAT_EQ(c.get(reverb), c.stored) << c.id << " " << c.value;
        EXPECT_FLOAT_EQ(reverb.internalEffect()->parameter(c.id), c.sent) << c.id << " " << c.value;
    }
}

TEST(Reverb2, StopSendsDryAndStartSendsTheStoredMixAgain)
{
    Reverb2 reverb(source(), 0.5f, 0.0f, 0.008f, 0.05f, 1.0f, 0.5f, 1.0f);
    reverb.setDryWetMix(0.7f);
    // stop sends a mix of 0 but keeps the stored 0.7, so start can send it again as 70.
    reverb.stop();
    EXPECT_FLOAT_EQ(reverb.internalEffect()->parameter(Unit::DryWetMix), 0.0f);
    EXPECT_FLOAT_EQ(reverb.dryWetMix(), 0.7f);
    EXPECT_TRUE(reverb.isStarted()); // a plain flag
    reverb.start();
    EXPECT_FLOAT_EQ(reverb.internalEffect()->parameter(Unit::DryWetMix), 70.0f);
    reverb.bypass();
    EXPECT_FLOAT_EQ(reverb.internalEffect()->parameter(Unit::DryWetMix), 0.0f);
    reverb.setDryWetMix(reverb.dryWetMix() + 0.1f); // writing the mix makes it audible again
    EXPECT_FLOAT_EQ(reverb.internalEffect()->parameter(Unit::DryWetMix), 80.0f);
    // play leaves the 80 that was already sent unchanged.
    reverb.play();
    EXPECT_FLOAT_EQ(reverb.internalEffect()->parameter(Unit::DryWetMix), 80.0f);
}

} // namespace
