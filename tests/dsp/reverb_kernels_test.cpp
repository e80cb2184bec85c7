#include "platform/dsp/costello_reverb.h"
#include "platform/dsp/fdn_reverb.h"
#include "platform/dsp/flat_reverb.h"
#include "platform/dsp/room_reverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

using namespace platform::dsp;
constexpr double kKernelRate = 48000.0;
constexpr int kBlock = 512;
// A minute of noise per setting; a sanitizer build (ten times slower) checks ten seconds.
#ifdef AUR_SANITIZE
constexpr double kNoiseSeconds = 10.0;
#else
constexpr double kNoiseSeconds = 60.0;
#endif

// Runs `seconds` of full-scale noise through a stereo kernel and checks every output sample: finite, not
// denormal, bounded.
void expectBoundedOverNoise(const std::function<void(float*, float*, int)>& process, double seconds,
                            float bound)
{
    std::uint32_t state = 12345;
    std::vector<float> l(kBlock), r(kBlock);
    float peak = 0.0f;
    bool clean = true;
    const auto blocks = static_cast<int>(seconds * kKernelRate / kBlock);
    for (int b = 0; b < blocks; ++b) {
        for (int i = 0; i < kBlock; ++i) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            l[static_cast<std::size_t>(i)] = static_cast<float>(state) / 2147483648.0f - 1.0f;
            r[static_cast<std::size_t>(i)] = -l[static_cast<std::size_t>(i)];
        }
        // The last second is silence: the tail decays towards zero, where denormals would appear.
        if (b > blocks - static_cast<int>(kKernelRate / kBlock))
            std::fill(l.begin(), l.end(), 0.0f), std::fill(r.begin(), r.end(), 0.0f);
        process(l.data(), r.data(), kBlock);
        for (int i = 0; i < kBlock; ++i)
            for (float v : {l[static_cast<std::size_t>(i)], r[static_cast<std::size_t>(i)]}) {
                clean = clean && std::isfinite(v) && std::fpclassify(v) != FP_SUBNORMAL;
                peak = std::max(peak, std::abs(v));
            }
    }
    EXPECT_TRUE(clean);
    EXPECT_LT(peak, bound);
}

TEST(ReverbKernels, RoomReverbStaysBoundedOverLongNoise)
{
    RoomReverb reverb;
    reverb.prepare(kKernelRate);
    expectBoundedOverNoise([&](float* l, float* r, int n) { reverb.process(l, r, l, r, n); }, kNoiseSeconds,
                           8.0f);
}

TEST(ReverbKernels, CostelloStaysBoundedAtExtremeSettings)
{
    for (const auto& [feedback, cutoff] :
         {std::pair{1.2, 30000.0}, std::pair{0.0, 0.0}, std::pair{1.0, 12.0}}) {
        CostelloReverb reverb;
        reverb.prepare(kKernelRate);
        reverb.setFeedback(feedback);
        reverb.setCutoffHz(cutoff);
        expectBoundedOverNoise([&](float* l, float* r, int n) { reverb.process(l, r, l, r, n); },
                               kNoiseSeconds, 30.0f);
    }
}

TEST(ReverbKernels, FlatReverbStaysBoundedAndDecaysAsAsked)
{
    for (double duration : {0.0, 100.0}) {
        FlatReverb reverb;
        reverb.prepare(kKernelRate, 0.1);
        reverb.setReverbDuration(duration);
        expectBoundedOverNoise([&](float* l, float* r, int n) { reverb.process(l, r, l, r, n); },
                               kNoiseSeconds, 30.0f);
    }
    // Each pass round the loop scales the echo by the loop gain: -60 dB after the reverb duration.
    FlatReverb reverb;
    reverb.prepare(kKernelRate, 0.1);
    reverb.setReverbDuration(2.0);
    EXPECT_NEAR(20 * std::log10(reverb.loopGain()) * (2.0 / 0.1), -60.0, 1e-3);
    std::vector<float> l(48000, 0.0f), r(48000, 0.0f);
    l[0] = 1.0f;
    reverb.process(l.data(), r.data(), l.data(), r.data(), 48000);
    // Echoes at 0.1 s and 0.2 s: their ratio is the loop gain.
    EXPECT_NEAR(l[9600] / l[4800], reverb.loopGain(), 1e-4);
}

TEST(ReverbKernels, FdnStaysBoundedAtExtremeSettings)
{
    FdnReverb::Parameters longest;
    longest.minDelaySeconds = 1.0;
    longest.maxDelaySeconds = 1.0;
    longest.decayAt0HzSeconds = 20.0;
    longest.decayAtNyquistSeconds = 20.0;
    longest.gainDb = 20.0;
    longest.randomizeReflections = 1000;
    FdnReverb::Parameters shortest;
    shortest.minDelaySeconds = 0.0001;
    shortest.maxDelaySeconds = 0.0001;
    shortest.decayAt0HzSeconds = 0.001;
    shortest.decayAtNyquistSeconds = 20.0;
    FdnReverb::Parameters nonsense;
    nonsense.minDelaySeconds = std::nan("");
    nonsense.decayAt0HzSeconds = -1.0;
    nonsense.gainDb = 1e9;
    for (const auto& p : {longest, shortest, nonsense}) {
        FdnReverb reverb;
        reverb.prepare(kKernelRate);
        reverb.setParameters(p);
        expectBoundedOverNoise([&](float* l, float* r, int n) { reverb.process(l, r, n); }, kNoiseSeconds,
                               60.0f);
    }
}

// T60 from the impulse response's backward-integrated energy, fitted between -5 and -25 dB.
double measuredT60(const FdnReverb::Parameters& p)
{
    FdnReverb reverb;
    reverb.prepare(kKernelRate);
    reverb.setParameters(p);
    const auto n = static_cast<std::size_t>(kKernelRate * (p.decayAt0HzSeconds + 1.0));
    std::vector<float> l(n, 0.0f), r(n, 0.0f);
    l[0] = r[0] = 1.0f;
    reverb.process(l.data(), r.data(), static_cast<int>(n));
    std::vector<double> energy(n + 1, 0.0);
    for (std::size_t i = n; i-- > 1;) // skip the dry impulse
        energy[i] = energy[i + 1] + static_cast<double>(l[i]) * l[i] + static_cast<double>(r[i]) * r[i];
    const double total = energy[1];
    double t5 = -1, t25 = 0;
    for (std::size_t i = 1; i < n; ++i) {
        const double db = 10 * std::log10(energy[i] / total);
        if (t5 < 0 && db <= -5)
            t5 = static_cast<double>(i) / kKernelRate;
        if (db <= -25) {
            t25 = static_cast<double>(i) / kKernelRate;
            break;
        }
    }
    return (t25 - t5) * 3.0;
}

TEST(ReverbKernels, FdnDecayFollowsItsDecayParameter)
{
    for (double seconds : {0.5, 1.0, 3.0}) {
        FdnReverb::Parameters p;
        p.dryWetMixPercent = 100;
        p.decayAt0HzSeconds = seconds;
        p.decayAtNyquistSeconds = seconds;
        p.randomizeReflections = 10;
        EXPECT_NEAR(measuredT60(p), seconds, 0.15 * seconds) << seconds;
    }
    // A short decay at Nyquist takes energy out of the tail: the broadband decay gets shorter.
    FdnReverb::Parameters dark;
    dark.dryWetMixPercent = 100;
    dark.decayAt0HzSeconds = 2.0;
    dark.decayAtNyquistSeconds = 0.1;
    EXPECT_LT(measuredT60(dark), 2.0);
}

TEST(ReverbKernels, FdnLinesLieBetweenMinimumAndMaximumDelay)
{
    FdnReverb reverb;
    reverb.prepare(kKernelRate);
    FdnReverb::Parameters p;
    p.minDelaySeconds = 0.05; // swapped bounds are taken in order
    p.maxDelaySeconds = 0.008;
    p.randomizeReflections = 500;
    reverb.setParameters(p);
    for (double s : reverb.lineSeconds()) {
        EXPECT_GE(s, 0.008 - 1.0 / kKernelRate);
        EXPECT_LE(s, 0.05 + 1.0 / kKernelRate);
    }
}

TEST(ReverbKernels, FdnAtZeroMixIsBitExactDry)
{
    FdnReverb reverb;
    reverb.prepare(kKernelRate);
    FdnReverb::Parameters p;
    p.dryWetMixPercent = 0;
    reverb.setParameters(p);
    std::vector<float> l(4096), r(4096);
    for (std::size_t i = 0; i < l.size(); ++i) {
        l[i] = std::sin(static_cast<float>(i) * 0.01f);
        r[i] = -l[i] * 0.5f;
    }
    auto l0 = l, r0 = r;
    // The ramp from the default mix of 100 % to 0 runs first.
    std::vector<float> warm(48000, 0.1f), warmR(48000, 0.1f);
    reverb.process(warm.data(), warmR.data(), 48000);
    reverb.process(l.data(), r.data(), 4096);
    EXPECT_EQ(l, l0);
    EXPECT_EQ(r, r0);
}

// Noise of a given seed, the same on both channels but for sign.
void fillNoise(std::vector<float>& l, std::vector<float>& r, std::uint32_t seed)
{
    for (std::size_t i = 0; i < l.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        l[i] = 0.5f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
        r[i] = -l[i];
    }
}

// A reset (or the FDN waking from a dry mix) clears only what the lines can read, and the lines remember how
// far back they are clean: whatever follows, also through longer lines, is exactly what a fresh kernel gives.
TEST(ReverbKernels, AfterAResetEachKernelSoundsLikeAFreshOne)
{
    struct Case
    {
        const char* name;
        // Runs `used` through a second of noise, clears it its way, and then both kernels through the same
        // half second; returns the two outputs.
        std::function<std::pair<std::vector<float>, std::vector<float>>()> run;
    };
    const auto twice = [](auto make, auto clearUsed, auto process) {
        auto used = make();
        auto fresh = make();
        std::vector<float> l(48000), r(48000);
        fillNoise(l, r, 1);
        process(*used, l, r);
        clearUsed(*used);
        std::vector<float> l2(24000), r2(24000);
        fillNoise(l2, r2, 2);
        auto fl = l2, fr = r2;
        process(*used, l2, r2);
        process(*fresh, fl, fr);
        l2.insert(l2.end(), r2.begin(), r2.end());
        fl.insert(fl.end(), fr.begin(), fr.end());
        return std::pair{l2, fl};
    };
    const auto inPlace = [](auto& k, std::vector<float>& l, std::vector<float>& r) {
        k.process(l.data(), r.data(), l.data(), r.data(), static_cast<int>(l.size()));
    };
    const Case cases[] = {
        {"room",
         [&] {
             return twice(
                 [] {
                     auto k = std::make_unique<RoomReverb>();
                     k->prepare(kKernelRate);
                     return k;
                 },
                 [](RoomReverb& k) { k.reset(); }, inPlace);
         }},
        {"costello",
         [&] {
             return twice(
                 [] {
                     auto k = std::make_unique<CostelloReverb>();
                     k->prepare(kKernelRate);
                     return k;
                 },
                 [](CostelloReverb& k) { k.reset(); }, inPlace);
         }},
        {"flat",
         [&] {
             return twice(
                 [] {
                     auto k = std::make_unique<FlatReverb>();
                     k->prepare(kKernelRate, 0.1);
                     k->setReverbDuration(3.0);
                     std::vector<float> l(960, 0.0f), r(960, 0.0f); // past the loop gain's glide
                     k->process(l.data(), r.data(), l.data(), r.data(), 960);
                     return k;
                 },
                 [](FlatReverb& k) { k.reset(); }, inPlace);
         }},
        {"fdn woken from a dry mix with longer lines",
         [] {
             FdnReverb::Parameters dry, shortWet, longWet;
             dry.dryWetMixPercent = 0;
             dry.maxDelaySeconds = shortWet.maxDelaySeconds = 0.02;
             longWet.maxDelaySeconds = 0.5;
             const auto make = [&] {
                 auto k = std::make_unique<FdnReverb>();
                 k->setParameters(dry);
                 k->prepare(kKernelRate);
                 return k;
             };
             auto used = make();
             auto fresh = make();
             std::vector<float> l(48000), r(48000);
             fillNoise(l, r, 1);
             used->setParameters(shortWet);
             used->process(l.data(), r.data(), 48000);
             used->setParameters(dry); // ramps to dry: what the lines hold is no longer heard
             used->process(l.data(), r.data(), 4800);
             used->process(l.data(), r.data(), 64); // the first block that starts settled
             std::vector<float> l2(24000), r2(24000);
             fillNoise(l2, r2, 2);
             auto fl = l2, fr = r2;
             for (auto* k : {used.get(), fresh.get()})
                 k->setParameters(longWet);
             used->process(l2.data(), r2.data(), 24000);
             fresh->process(fl.data(), fr.data(), 24000);
             l2.insert(l2.end(), r2.begin(), r2.end());
             fl.insert(fl.end(), fr.begin(), fr.end());
             return std::pair{l2, fl};
         }},
    };
    for (const Case& c : cases) {
        const auto [used, fresh] = c.run();
        EXPECT_EQ(used, fresh) << c.name;
    }
}

} // namespace
