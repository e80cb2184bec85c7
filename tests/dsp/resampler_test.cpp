/*
 * Checks `Resampler`: pitch, level and length are kept across ratios, output is identical however
 * the input is chunked, out-of-band tones are removed when converting down, and a start offset is
 * honoured. `convert` drives the push/pull cycle, feeding input in pieces and draining every
 * available output after each push.
 */
#include "platform/dsp/resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using platform::dsp::Resampler;

// Amplitude 0.5, so the ideal RMS is 0.5/√2 ≈ 0.3536.
std::vector<float> sine(double freqHz, double rate, std::size_t frames)
{
    std::vector<float> x(frames);
    for (std::size_t i = 0; i < frames; ++i)
        x[i] = 0.5f *
               static_cast<float>(std::sin(2.0 * std::numbers::pi * freqHz * static_cast<double>(i) / rate));
    return x;
}

// Converts a mono signal, pushing it in pieces of the given sizes (repeated), pulling as it goes.
std::vector<float> convert(const std::vector<float>& in, double from, double to,
                           const std::vector<int>& pieces)
{
    Resampler r;
    r.prepare(from, to, 1, 4096);
    std::vector<float> out, block(1024);
    float* o[1] = {block.data()};
    std::size_t at = 0, piece = 0;
    const auto drain = [&] {
        // Pulls until nothing more is ready, so each push is followed by an empty output side.
        for (int n; (n = r.pull(o, 1024)) > 0;)
            out.insert(out.end(), block.begin(), block.begin() + n);
    };
    while (at < in.size()) {
        const auto n =
            std::min<std::size_t>(static_cast<std::size_t>(pieces[piece++ % pieces.size()]), in.size() - at);
        const float* i[1] = {in.data() + at};
        // `push` may take fewer frames than offered; `at` advances only by what was taken, and the
        // rest is offered again on the next pass. No flush follows the last push, so the tail
        // stays inside the resampler.
        at += static_cast<std::size_t>(r.push(i, static_cast<int>(n)));
        drain();
    }
    return out;
}

double rms(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

TEST(Resampler, KeepsPitchLevelAndLengthAcrossRatios)
{
    struct Case
    {
        double from, to, toneHz;
    };
    for (const Case c : {Case{44100, 48000, 1000}, Case{48000, 44100, 1000}, Case{22050, 48000, 3000},
                         Case{96000, 48000, 5000}, Case{48000, 48000.5, 440}}) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        // One second of input at the source rate.
        const auto in = sine(c.toneHz, c.from, static_cast<std::size_t>(c.from));
        const auto out = convert(in, c.from, c.to, {4096});
        // One second in, one second out (less the look-ahead still owed at the end).
        EXPECT_NEAR(static_cast<double>(out.size()), c.to, 40.0 * c.to / c.from + 2.0);
        // Compared with the same tone generated at the output rate, away from the edges.
        const auto ideal = sine(c.toneHz, c.to, out.size());
        double err = 0.0;
        // 200 frames at each end are skipped, so start-up and the unflushed tail do not count.
        for (std::size_t i = 200; i + 200 < out.size(); ++i)
            err = std::max(err, static_cast<double>(std::abs(out[i] - ideal[i])));
        EXPECT_LT(err, 2e-3);
        EXPECT_NEAR(rms(out, 200, out.size() - 200), 0.5 / std::sqrt(2.0), 1e-3);
    }
}

TEST(Resampler, HowTheInputIsSplitDoesNotChangeTheOutput)
{
    const auto in = sine(997.0, 44100.0, 20000);
    const auto whole = convert(in, 44100.0, 48000.0, {4096});
    for (const std::vector<int>& pieces : {std::vector<int>{1}, {17, 512, 3}, {4095, 1}}) {
        const auto split = convert(in, 44100.0, 48000.0, pieces);
        // Exact equality: chunking may change neither the length nor any sample value.
        ASSERT_EQ(split.size(), whole.size());
        for (std::size_t i = 0; i < whole.size(); ++i)
            ASSERT_EQ(split[i], whole[i]) << i;
    }
}

TEST(Resampler, ToneAboveTheNewNyquistIsRemovedWhenConvertingDown)
{
    const auto in = sine(30000.0, 96000.0, 96000);
    const auto out = convert(in, 96000.0, 48000.0, {4096});
    // 30 kHz lies above the 24 kHz Nyquist of 48 kHz, so whatever folds down must sit 60 dB below
    // the input level.
    EXPECT_LT(20.0 * std::log10(rms(out, 200, out.size() - 200) / (0.5 / std::sqrt(2.0))), -60.0);
}

TEST(Resampler, AStartPositionSkipsIntoTheInput)
{
    Resampler r;
    // A ratio just off 1 keeps the interpolating path in use rather than a plain copy.
    r.prepare(48000.0, 48000.0 * 1.0001, 1, 4096);
    // Starts 100 input frames in, so the first output should read the ramp at 100/4096 ≈ 0.0244.
    r.reset(100.0);
    std::vector<float> ramp(4096);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float>(i) / 4096.0f;
    const float* in[1] = {ramp.data()};
    ASSERT_EQ(r.push(in, 4096), 4096);
    std::vector<float> out(8);
    float* o[1] = {out.data()};
    ASSERT_EQ(r.pull(o, 8), 8);
    EXPECT_NEAR(out[0], 100.0f / 4096.0f, 1e-5f); // the ramp is band-limited already: interpolated exactly
}

} // namespace
