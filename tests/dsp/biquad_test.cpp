/*
 * Checks the biquad designs against closed-form analogue responses in two ways: by driving a real
 * sine through `Biquad::process` and by reading `magnitudeAt`. It then checks that out-of-range or
 * NaN parameters still give stable, finite coefficients. `expectedDb` gives the target level, and
 * `measureDb` recovers the filter's gain at one frequency by correlating the output against that
 * frequency.
 */
#include "platform/dsp/biquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using platform::dsp::Biquad;
using platform::dsp::BiquadCoefficients;

constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;

enum class Kind { LowPass, HighPass, Peaking };

// Analogue prototypes evaluated at the pre-warped frequency: exact for bilinear cookbook designs.
double expectedDb(Kind kind, double f0, double qOrResDb, double gain, double probe)
{
    // The ratio of pre-warped probe to pre-warped centre, so w is 1 when the probe equals f0; for
    // example, probe 2000 with f0 1000 gives roughly 2.0.
    const double w = std::tan(kPi * probe / kRate) / std::tan(kPi * f0 / kRate);
    const double one = 1.0 - w * w;
    double mag = 0.0;
    if (kind == Kind::Peaking) {
        const double a = std::sqrt(gain);
        const double q = qOrResDb;
        // Analogue peaking magnitude; at w = 1 the `one` terms vanish and mag = a², the linear
        // gain, so gain 4 gives about +12.04 dB at the centre.
        mag = std::sqrt((one * one + std::pow(w * a / q, 2)) / (one * one + std::pow(w / (a * q), 2)));
    } else {
        // Resonance arrives in dB and becomes Q; -3.0103 dB gives Q ≈ 0.7071, so at the cut-off
        // the low-pass reads 1/(1/q) = q, which is -3.01 dB.
        const double q = std::pow(10.0, qOrResDb / 20.0);
        const double den = std::sqrt(one * one + std::pow(w / q, 2));
        // The high-pass numerator is w², so its response mirrors the low-pass about the cut-off.
        mag = (kind == Kind::LowPass ? 1.0 : w * w) / den;
    }
    return 20.0 * std::log10(mag);
}

// Level of a steady sine after the filter, in dB, by correlation over whole seconds.
double measureDb(const BiquadCoefficients& c, double probe)
{
    Biquad filter;
    filter.setCoefficients(c);
    // The first half second lets the filter's transient die away; the following whole second holds
    // an integer number of cycles for integer probe frequencies, so the correlation leaves no
    // leakage.
    const int settle = 24000, measure = 48000;
    std::vector<float> left(settle + measure), right(settle + measure);
    for (std::size_t i = 0; i < left.size(); ++i)
        left[i] = right[i] =
            static_cast<float>(0.25 * std::sin(2 * kPi * probe * static_cast<double>(i) / kRate));
    float* io[2] = {left.data(), right.data()};
    // Both channels carry the same sine so that the check below can confirm the channels are
    // filtered independently but identically.
    filter.process(io, 2, static_cast<int>(left.size()));
    double re = 0, im = 0;
    for (int i = settle; i < settle + measure; ++i) {
        const double ph = 2 * kPi * probe * i / kRate;
        re += left[static_cast<std::size_t>(i)] * std::cos(ph);
        im += left[static_cast<std::size_t>(i)] * std::sin(ph);
        EXPECT_FLOAT_EQ(left[static_cast<std::size_t>(i)], right[static_cast<std::size_t>(i)]);
    }
    // A correlation sum over N samples of A·sin equals A·N/2 in magnitude, hence 2·|sum|/N
    // recovers A whatever the phase shift.
    const double amplitude = 2.0 * std::sqrt(re * re + im * im) / measure;
    return 20.0 * std::log10(amplitude / 0.25);
}

struct ResponseCase
{
    Kind kind;
    double f0, qOrResDb, gain, probe;
};

TEST(BiquadResponse, MatchesAnalogueDesignsAtProbeFrequencies)
{
    const ResponseCase cases[] = {
        {Kind::LowPass, 1000, -3.0103, 1, 100},  {Kind::LowPass, 1000, -3.0103, 1, 1000},
        {Kind::LowPass, 1000, -3.0103, 1, 2000}, {Kind::LowPass, 1000, -3.0103, 1, 8000},
        {Kind::LowPass, 8000, 0.6, 1, 8000},     {Kind::LowPass, 8000, 12, 1, 8000},
        {Kind::HighPass, 400, 0.6, 1, 400},      {Kind::HighPass, 400, 0.6, 1, 100},
        {Kind::HighPass, 400, 0.6, 1, 4000},     {Kind::Peaking, 1000, 0.707, 4, 1000},
        {Kind::Peaking, 1000, 0.707, 4, 250},    {Kind::Peaking, 3000, 2, 0.25, 3000},
        {Kind::Peaking, 3000, 2, 0.25, 6000},    {Kind::Peaking, 200, 10, 1, 200},
    };
    for (const ResponseCase& c : cases) {
        const BiquadCoefficients coeffs =
            c.kind == Kind::LowPass
                ? BiquadCoefficients::lowPass(kRate, {.cutoffHz = c.f0, .resonanceDb = c.qOrResDb})
            : c.kind == Kind::HighPass
                ? BiquadCoefficients::highPass(kRate, {.cutoffHz = c.f0, .resonanceDb = c.qOrResDb})
                : BiquadCoefficients::peaking(kRate,
                                              {.centreHz = c.f0, .q = c.qOrResDb, .linearGain = c.gain});
        const double expected = expectedDb(c.kind, c.f0, c.qOrResDb, c.gain, c.probe);
        // Measured levels get 0.05 dB of slack for float processing; the analytic `magnitudeAt`
        // below must match to 1e-6 dB.
        EXPECT_NEAR(measureDb(coeffs, c.probe), expected, 0.05)
            << "kind " << static_cast<int>(c.kind) << " f0 " << c.f0 << " probe " << c.probe;
        EXPECT_NEAR(20 * std::log10(coeffs.magnitudeAt(c.probe, kRate)), expected, 1e-6);
    }
}

TEST(BiquadResponse, OutOfRangeParametersAreClampedToStableFilters)
{
    // Cut-off 0 and 30 kHz (the voice filter's "off" values), Q 0, gain 0, NaN: all stay finite and stable.
    const BiquadCoefficients designs[] = {
        BiquadCoefficients::highPass(kRate, {.cutoffHz = 0.0, .resonanceDb = 0.6}),
        BiquadCoefficients::lowPass(kRate, {.cutoffHz = 30000.0, .resonanceDb = 0.6}),
        BiquadCoefficients::peaking(kRate, {.centreHz = 0.0, .q = 10.0, .linearGain = 1.0}),
        BiquadCoefficients::peaking(kRate, {.centreHz = 1000.0, .q = 0.0, .linearGain = 0.0}),
        BiquadCoefficients::lowPass(kRate, {.cutoffHz = std::nan(""), .resonanceDb = std::nan("")}),
    };
    for (const auto& c : designs) {
        // Poles inside the unit circle: |a2| < 1 and |a1| < 1 + a2.
        EXPECT_LT(std::abs(c.a2), 1.0);
        // Together with |a2| < 1, this is the stability triangle for a second-order denominator.
        EXPECT_LT(std::abs(c.a1), 1.0 + c.a2);
        EXPECT_TRUE(std::isfinite(c.b0) && std::isfinite(c.b1) && std::isfinite(c.b2));
    }
    // The clamped pass filters leave the voice band alone.
    EXPECT_NEAR(measureDb(designs[0], 1000), 0.0, 0.05);
    EXPECT_NEAR(measureDb(designs[1], 1000), 0.0, 0.05);
    // A gain of 0 is clamped to -60 dB, not a division by zero.
    EXPECT_NEAR(20 * std::log10(designs[3].magnitudeAt(1000, kRate)), -60.0, 0.5);
}

} // namespace
