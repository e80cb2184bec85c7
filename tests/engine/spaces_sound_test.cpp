// Every space at every strength through the whole listening engine: the level pink noise keeps, how long the
// tail rings, and that each strength step is a sound of its own.
#include "tests/support/spaces/space_probe.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <cmath>

using testing_support::SpaceProbe;

namespace {

struct Row
{
    const char* space;
    int strength;
    double decaySeconds;
};

// Reverberation times from before the spaces were brought to the dry level (SpaceProbe::decaySeconds over
// 30 s responses); the levels must not change them by more than 15 %. Underwater at strengths 4 and 5 used
// to be one and the same sound ringing for 52 s (feedback 1.0 and 1.2 both stopped at the loop's ceiling
// of 0.99); those two rows hold the decays of the pressed feedback range instead.
constexpr Row kRows[] = {
    {"room", 1, 1.014},        {"room", 2, 1.014},        {"room", 3, 1.014},
    {"room", 4, 1.014},        {"room", 5, 1.014},        {"cave", 1, 5.812},
    {"cave", 2, 5.812},        {"cave", 3, 5.812},        {"cave", 4, 5.812},
    {"cave", 5, 5.812},        {"outerspace", 1, 16.566}, {"outerspace", 2, 16.566},
    {"outerspace", 3, 16.566}, {"outerspace", 4, 16.566}, {"outerspace", 5, 16.566},
    {"castle", 1, 2.137},      {"castle", 2, 2.137},      {"castle", 3, 2.137},
    {"castle", 4, 2.137},      {"castle", 5, 2.137},      {"underwater", 1, 0.612},
    {"underwater", 2, 1.102},  {"underwater", 3, 2.476},  {"underwater", 4, 3.99},
    {"underwater", 5, 8.93},   {"funhouse", 1, 1.200},    {"funhouse", 2, 2.400},
    {"funhouse", 3, 3.300},    {"funhouse", 4, 4.200},    {"funhouse", 5, 5.400},
};

// A sanitizer build (tens of times slower) checks the weakest and strongest settings only.
bool checked(const Row& row)
{
#ifdef AUR_SANITIZE
    return row.strength == 1 || row.strength == 5;
#else
    (void)row;
    return true;
#endif
}

std::string name(const Row& row)
{
    return std::string(row.space) + " " + std::to_string(row.strength);
}

TEST(SpacesSound, EverySpaceAndStrengthKeepsTheDryLoudnessAndNeverClips)
{
    testing_support::TempHome home;
    const double dry = SpaceProbe::pinkLoudness(QStringLiteral("none"), 3, 10.0, 5.0).db;
    for (const Row& row : kRows) {
        if (!checked(row))
            continue;
        const auto wet = SpaceProbe::pinkLoudness(QString::fromLatin1(row.space), row.strength, 10.0, 5.0);
        EXPECT_NEAR(wet.db, dry, 2.0) << name(row);
        EXPECT_LT(wet.peak, 1.0f) << name(row) << " reaches the output clamp at -20 dBFS";
    }
}

TEST(SpacesSound, DecayTimesStayAndEveryStrengthStepSoundsDifferent)
{
    testing_support::TempHome home;
    SpaceProbe::Output previous;
    double previousDecay = 0.0;
    for (const Row& row : kRows) {
        if (!checked(row))
            continue;
        const double seconds = std::min(30.0, std::max(4.0, 2.5 * row.decaySeconds));
        const auto response =
            SpaceProbe::impulseResponse(QString::fromLatin1(row.space), row.strength, seconds);
        ASSERT_EQ(response.size(), 2u) << name(row);
        const double decay = SpaceProbe::decaySeconds(response);
        EXPECT_NEAR(decay, row.decaySeconds, 0.15 * row.decaySeconds) << name(row);

        // Against the strength checked before: a decay a tenth longer or shorter, or at least 1 % of the energy of the
        // first two seconds different (the same tail mixed in at another level).
        if (row.strength > 1 && std::abs(decay - previousDecay) < 0.1 * previousDecay) {
            const auto n = static_cast<std::size_t>(2.0 * SpaceProbe::kRate);
            double differs = 0.0, energy = 0.0;
            for (std::size_t ch = 0; ch < 2; ++ch)
                for (std::size_t i = 0; i < n; ++i) {
                    const double d = response[ch][i] - previous[ch][i];
                    differs += d * d;
                    energy += static_cast<double>(response[ch][i]) * response[ch][i];
                }
            EXPECT_GT(differs, 0.01 * energy) << name(row) << " sounds like the strength below";
        }
        previous = response;
        previousDecay = decay;
    }
}

} // namespace
