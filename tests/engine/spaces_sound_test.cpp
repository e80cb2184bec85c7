// Every space at every strength through the whole listening engine: the level pink noise keeps, how long the
// tail rings, and that each strength step is a sound of its own.
#include "tests/support/spaces/space_probe.h"
#include "tests/support/temp_home.h"

#include "engine/audio_engine_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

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

namespace {

// The largest sample of each 10 ms window of both channels, from `from` to `to` seconds.
std::vector<float> windowPeaks(const SpaceProbe::Output& out, double from, double to)
{
    const auto window = static_cast<std::size_t>(SpaceProbe::kRate / 100);
    const auto begin = static_cast<std::size_t>(from * SpaceProbe::kRate);
    const auto end = std::min(out[0].size(), static_cast<std::size_t>(to * SpaceProbe::kRate));
    std::vector<float> peaks;
    for (std::size_t w = begin; w + window <= end; w += window) {
        float peak = 0.0f;
        for (const auto& channel : out)
            for (std::size_t i = w; i < w + window; ++i)
                peak = std::max(peak, std::abs(channel[i]));
        peaks.push_back(peak);
    }
    return peaks;
}

float highest(const std::vector<float>& peaks)
{
    return peaks.empty() ? 0.0f : *std::max_element(peaks.begin(), peaks.end());
}

struct Setting
{
    QString space; // "none": spaces off
    int strength;
    std::function<void(Aurivander::OVAudioEngine&)> also =
        {}; // more the same change makes (a preset's bands)
};

// A steady 1 kHz tone at 0.05 (the booster at 1x) held on each setting for `hold` seconds, changed from one
// to the next on the real graph. For each change: the louder of the steady levels before and after it (the
// highest 10 ms peak of the last second on each setting) and the highest 10 ms peak in the second after it,
// which may lie at most 1 dB above that louder steady level.
void expectNoSwell(const std::vector<Setting>& walk, double hold)
{
    using Source = platform::audio::OfflineDevice::Source;
    Source tone;
    tone.signal = platform::audio::OfflineDevice::Signal::Sine;
    tone.frequencyHz = 1000.0;
    tone.amplitude = 0.05f;
    std::vector<SpaceProbe::Change> changes;
    for (std::size_t i = 1; i < walk.size(); ++i)
        changes.push_back({hold * static_cast<double>(i), [setting = walk[i]](Aurivander::OVAudioEngine& e) {
                               SpaceProbe::activate(e, setting.space, setting.strength);
                               if (setting.also)
                                   setting.also(e);
                           }});
    const double seconds = hold * static_cast<double>(walk.size());
    const auto out = SpaceProbe::renderWithChanges(walk[0].space, seconds, tone, changes);
    ASSERT_EQ(out.size(), 2u);
    const double allowed = std::pow(10.0, 1.0 / 20.0);
    for (std::size_t i = 1; i < walk.size(); ++i) {
        const double at = hold * static_cast<double>(i);
        const float before = highest(windowPeaks(out, at - 1.0, at));
        const float after = highest(windowPeaks(out, at + hold - 1.0, at + hold));
        const float swell = highest(windowPeaks(out, at, at + 1.0));
        EXPECT_LE(swell, std::max(before, after) * allowed)
            << walk[i - 1].space.toStdString() << " " << walk[i - 1].strength << " -> "
            << walk[i].space.toStdString() << " " << walk[i].strength << " at " << at << " s: steady "
            << before << " then " << after;
    }
}

} // namespace

TEST(SpacesSound, NoSpaceChangeSoundsLouderThanTheSteadySoundBeforeOrAfterIt)
{
    testing_support::TempHome home;
    const QStringList spaces = {QStringLiteral("none"),    QStringLiteral("room"),
                                QStringLiteral("cave"),    QStringLiteral("outerspace"),
                                QStringLiteral("castle"),  QStringLiteral("underwater"),
                                QStringLiteral("funhouse")};
    // Every space to every other, spaces off and on among them: a walk over every ordered pair once
    // (an Euler circuit of the complete graph, found by Hierholzer's method).
    const int n = static_cast<int>(spaces.size());
    std::vector<std::vector<int>> next(static_cast<std::size_t>(n));
    for (int a = 0; a < n; ++a)
        for (int b = n - 1; b >= 0; --b)
            if (a != b)
                next[static_cast<std::size_t>(a)].push_back(b);
    std::vector<int> stack{0}, circuit;
    while (!stack.empty()) {
        auto& out = next[static_cast<std::size_t>(stack.back())];
        if (out.empty()) {
            circuit.push_back(stack.back());
            stack.pop_back();
        } else {
            stack.push_back(out.back());
            out.pop_back();
        }
    }
    std::reverse(circuit.begin(), circuit.end());
    ASSERT_EQ(circuit.size(), static_cast<std::size_t>(n * (n - 1) + 1));
#ifdef AUR_SANITIZE
    circuit.resize(8); // a sanitizer build (tens of times slower) walks the first changes only
#endif
    std::vector<Setting> walk;
    for (int i : circuit)
        walk.push_back({spaces[i], 3});
    expectNoSwell(walk, 4.0);
}

TEST(SpacesSound, NoStrengthChangeSoundsLouderThanTheSteadySoundBeforeOrAfterIt)
{
    testing_support::TempHome home;
    for (const char* space : {"room", "cave", "outerspace", "castle", "underwater", "funhouse"}) {
#ifdef AUR_SANITIZE
        if (std::string(space) != "underwater")
            continue;
#endif
        std::vector<Setting> walk;
        for (int strength : {3, 5, 1, 4, 2, 3})
            walk.push_back({QString::fromLatin1(space), strength});
        expectNoSwell(walk, 4.0);
    }
}

TEST(SpacesSound, NoPresetLoadSoundsLouderThanTheSteadySoundBeforeOrAfterIt)
{
    testing_support::TempHome home;
    // Presets as the equaliser loads them, each band's gain in dB from the lowest band up, with the space
    // the screen has on: flat, a 12 dB lift around the tone, a 12 dB cut there, all lifted, all off.
    const auto preset = [](std::vector<double> gainsDb, bool enabled = true) {
        return [gainsDb, enabled](Aurivander::OVAudioEngine& engine) {
            auto bands = Aurivander::makeCustomEqualiserBands();
            for (std::size_t i = 0; i < bands.size(); ++i) {
                bands[i].gain = gainsDb[i];
                bands[i].isEnabled = enabled;
            }
            engine.applyEQ(bands);
        };
    };
    const auto flat = preset({0, 0, 0, 0, 0, 0});
    const auto lift = preset({0, 0, 12, 12, 0, 0});
    const auto cut = preset({0, 0, -12, -12, 0, 0});
    const auto allUp = preset({12, 12, 12, 12, 12, 12});
    const auto off = preset({12, 12, 12, 12, 12, 12}, false);
    std::vector<Setting> walk;
    for (const char* space : {"none", "castle"})
        for (const auto& bands : {flat, lift, cut, allUp, flat, off, lift})
            walk.push_back({QString::fromLatin1(space), 3, bands});
    expectNoSwell(walk, 4.0);
}
