/*
 * Runs a stereo reverb in blocks of at most kMaxBlock frames. process() folds the input into one
 * scaled mono signal and feeds it, for each side, through eight damped combs and then four
 * all-passes in series. It then hands both sides with kWetGain to the DC blockers. prepare()
 * scales the tuning to the rate and sizes both banks. runCombs() and runAllPasses() start from
 * their bank's shared write index, which only process() advances, after both sides have run.
 * combStore_ carries each comb's damping state from block to block.
 */
#include "platform/dsp/room_reverb.h"

#include "platform/dsp/denormals.h"

#include <algorithm>
#include <cmath>

#ifdef __SSE__
#include <xmmintrin.h>
#endif

namespace platform::dsp {

namespace {
// Mutually prime line lengths in samples at 44.1 kHz, scaled to the running rate.
constexpr std::array<int, 8> kCombTuning{1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr std::array<int, 4> kAllPassTuning{556, 441, 341, 225};
// Added to every right-side line length before scaling.
constexpr int kStereoSpread = 23;
constexpr float kInputGain = 0.015f;
constexpr float kAllPassFeedback = 0.5f;
// Brings pink noise through the room back to the level it went in with (measured once).
constexpr float kWetGain = 1.28f;
} // namespace

void RoomReverb::Bank::prepare(std::size_t lines, std::size_t longest)
{
    // size is the smallest power of two above longest, so (write - length) & mask reads the sample
    // `length` behind write, and the mask wraps indices. For example, the longest all-pass at 48
    // kHz is lround((556 + 23) x 48000 / 44100) = 630, which gives a size of 1024.
    size = 1;
    while (size < longest + 1)
        size <<= 1;
    mask = size - 1;
    data.assign(lines * size, 0.0f);
    write = 0;
}

void RoomReverb::CombBank::prepare(std::size_t longest)
{
    size = 1;
    while (size < longest + 1)
        size <<= 1;
    mask = size - 1;
    // Two sides of `size` frames each, kCombs floats per frame; comb k of frame f sits at f x
    // kCombs + k.
    data.assign(2 * size * kCombs, 0.0f);
    write = 0;
}

void RoomReverb::prepare(double sampleRate)
{
    const double scale = sampleRate / 44100.0;
    std::size_t longestComb = 0, longestAllPass = 0;
    for (std::size_t side = 0; side < 2; ++side) {
        const int spread = side == 0 ? 0 : kStereoSpread;
        for (std::size_t i = 0; i < kCombs; ++i) {
            // For example, at 48 kHz the right side's longest comb is lround(1640 x 48000 / 44100)
            // = 1785, so the comb bank has 2048 frames per side.
            combLength_[side][i] = static_cast<std::size_t>(std::lround((kCombTuning[i] + spread) * scale));
            longestComb = std::max(longestComb, combLength_[side][i]);
        }
        for (std::size_t i = 0; i < kAllPasses; ++i) {
            allPassLength_[side][i] =
                static_cast<std::size_t>(std::lround((kAllPassTuning[i] + spread) * scale));
            longestAllPass = std::max(longestAllPass, allPassLength_[side][i]);
        }
        dc_[side].prepare(sampleRate);
    }
    combs_.prepare(longestComb);
    // The left side's four all-pass lines come first, then the right's, indexed side x kAllPasses
    // + k.
    allPasses_.prepare(2 * kAllPasses, longestAllPass);
    mono_.assign(kMaxBlock, 0.0f);
    reset();
}

void RoomReverb::Bank::clearBehindWrite(std::size_t index, std::size_t samples) noexcept
{
    float* l = line(index);
    // Stepping back from write through the mask wraps below index 0 to the end of the line.
    for (std::size_t back = 1; back <= samples; ++back)
        l[(write - back) & mask] = 0.0f;
}

void RoomReverb::reset() noexcept
{
    // Only what the lines can read: the newest `length` samples of each.
    for (std::size_t side = 0; side < 2; ++side) {
        // Clearing a frame clears all eight combs at once, so the span of the longest comb covers
        // the shorter ones too.
        const std::size_t longest = *std::max_element(combLength_[side].begin(), combLength_[side].end());
        float* frames = combs_.frames(side);
        for (std::size_t back = 1; back <= longest; ++back)
            std::fill_n(frames + ((combs_.write - back) & combs_.mask) * kCombs, kCombs, 0.0f);
        for (std::size_t k = 0; k < kAllPasses; ++k)
            allPasses_.clearBehindWrite(side * kAllPasses + k, allPassLength_[side][k]);
    }
    // The damping state is the combs' other memory, and without this clear it would ring on after
    // a reset.
    for (auto& side : combStore_)
        side.fill(0.0f);
    for (auto& dc : dc_)
        dc.reset();
}

void RoomReverb::runCombs(std::size_t side, const float* x, float* y, int count) noexcept
{
    // For each comb, store = delayed x (1 - damp) + store x damp, a one-pole low-pass of the
    // delayed sample. The line receives input + store x feedback, and y is the sum of the eight
    // delayed samples.
    const float fb = feedback_, damp = damp_, undamp = 1.0f - damp_;
    const std::size_t size = combs_.size, mask = combs_.mask;
    const auto& length = combLength_[side];
    float* frames = combs_.frames(side);
    std::array<float, kCombs> store = combStore_[side];
#ifdef __SSE__
    __m128 storeLo = _mm_loadu_ps(store.data()), storeHi = _mm_loadu_ps(store.data() + 4);
    const __m128 fbs = _mm_set1_ps(fb), damps = _mm_set1_ps(damp), undamps = _mm_set1_ps(undamp);
#endif
    std::size_t w = combs_.write;
    // In runs in which no index wraps, each comb is read through a plain pointer (every eighth float). The
    // lines are longer than a block, so no run reads a sample written in the same run.
    for (int n = 0; n < count;) {
        // A run ends where the write index or any read index would wrap, or after the shortest
        // comb's length. For example, with size 2048, w = 2000 and 512 frames to go, the first run
        // is at most 48 frames, and then w wraps to 0.
        std::size_t run = std::min(static_cast<std::size_t>(count - n), size - w);
        std::array<const float*, kCombs> from;
        for (std::size_t k = 0; k < kCombs; ++k) {
            // Unsigned subtraction followed by the mask gives the slot length[k] behind w even
            // when w < length[k].
            const std::size_t r = (w - length[k]) & mask;
            run = std::min({run, size - r, length[k]});
            from[k] = frames + r * kCombs + k;
        }
        float* to = frames + w * kCombs;
        const float* in = x + n;
        float* out = y + n;
        for (std::size_t i = 0; i < run; ++i) {
            const std::size_t at = i * kCombs;
            // The alignment lets the SSE path load the eight delayed samples as two aligned
            // halves.
            alignas(16) std::array<float, kCombs> d;
#pragma GCC unroll 8
            for (std::size_t k = 0; k < kCombs; ++k)
                d[k] = from[k][at];
#ifdef __SSE__
            const __m128 dLo = _mm_load_ps(d.data()), dHi = _mm_load_ps(d.data() + 4);
            storeLo = _mm_add_ps(_mm_mul_ps(dLo, undamps), _mm_mul_ps(storeLo, damps));
            storeHi = _mm_add_ps(_mm_mul_ps(dHi, undamps), _mm_mul_ps(storeHi, damps));
            const __m128 input = _mm_set1_ps(in[i]);
            _mm_storeu_ps(to + at, _mm_add_ps(input, _mm_mul_ps(storeLo, fbs)));
            _mm_storeu_ps(to + at + 4, _mm_add_ps(input, _mm_mul_ps(storeHi, fbs)));
#else
            for (std::size_t k = 0; k < kCombs; ++k) {
                store[k] = d[k] * undamp + store[k] * damp;
                to[at + k] = in[i] + store[k] * fb;
            }
#endif
            out[i] = ((d[0] + d[1]) + (d[2] + d[3])) + ((d[4] + d[5]) + (d[6] + d[7]));
        }
        n += static_cast<int>(run);
        w = (w + run) & mask;
    }
#ifdef __SSE__
    // The SSE path kept the state in registers, so it goes back into `store` here and both paths
    // save it through the loop below.
    _mm_storeu_ps(store.data(), storeLo);
    _mm_storeu_ps(store.data() + 4, storeHi);
#endif
    for (std::size_t k = 0; k < kCombs; ++k)
        combStore_[side][k] = flushTiny(store[k]);
}

namespace {

// One all-pass over a run in which neither index wraps and no sample read was written in the same run, so
// four samples go at a time.
void allPassRun(const float* delayed, float* write, float* y, int n) noexcept
{
    // On entry y holds the input, and on return it holds the output. The line receives in + 0.5 x
    // delayed, and the output is delayed - in.
    int i = 0;
#ifdef __SSE__
    const __m128 g = _mm_set1_ps(kAllPassFeedback);
    for (; i + 4 <= n; i += 4) {
        const __m128 d = _mm_loadu_ps(delayed + i);
        const __m128 in = _mm_loadu_ps(y + i);
        _mm_storeu_ps(write + i, _mm_add_ps(in, _mm_mul_ps(d, g)));
        _mm_storeu_ps(y + i, _mm_sub_ps(d, in));
    }
#endif
    for (; i < n; ++i) {
        const float d = delayed[i];
        write[i] = y[i] + d * kAllPassFeedback;
        y[i] = d - y[i];
    }
}

} // namespace

void RoomReverb::runAllPasses(std::size_t side, float* y, int count) noexcept
{
    const std::size_t size = allPasses_.size, mask = allPasses_.mask;
    for (std::size_t k = 0; k < kAllPasses; ++k) {
        float* line = allPasses_.line(side * kAllPasses + k);
        const std::size_t length = allPassLength_[side][k];
        std::size_t w = allPasses_.write;
        for (int n = 0; n < count;) {
            // Capping the run at `length` keeps `delayed` clear of slots written in the same run,
            // even for lines shorter than a block.
            const std::size_t r = (w - length) & mask;
            const auto run = static_cast<int>(
                std::min({static_cast<std::size_t>(count - n), size - w, size - r, length}));
            // Each of a side's four all-passes starts from the same write index and rewrites the
            // whole block of y in place, so they act in series.
            allPassRun(line + r, line + w, y + n, run);
            n += run;
            w = (w + static_cast<std::size_t>(run)) & mask;
        }
    }
}

void RoomReverb::process(const float* inL, const float* inR, float* outL, float* outR, int numFrames) noexcept
{
    ScopedNoDenormals noDenormals;
    for (int done = 0; done < numFrames; done += kMaxBlock) {
        const int count = std::min(kMaxBlock, numFrames - done);
        // The mono input first: the output may alias the input.
        for (int n = 0; n < count; ++n)
            mono_[static_cast<std::size_t>(n)] = (inL[done + n] + inR[done + n]) * kInputGain;
        float* out[2] = {outL + done, outR + done};
        for (std::size_t side = 0; side < 2; ++side) {
            // Both sides read the same mono signal and start from the same combs_.write, which is
            // advanced only after both have run.
            runCombs(side, mono_.data(), out[side], count);
            runAllPasses(side, out[side], count);
        }
        DcBlocker::processStereo(dc_[0], dc_[1], out[0], out[1], count, kWetGain);
        // Advancing once per block keeps both sides and every line of a bank at one write
        // position.
        combs_.write = (combs_.write + static_cast<std::size_t>(count)) & combs_.mask;
        allPasses_.write = (allPasses_.write + static_cast<std::size_t>(count)) & allPasses_.mask;
    }
}

} // namespace platform::dsp
