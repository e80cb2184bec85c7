/*
 * Converts a multichannel stream between sample rates. prepare() builds a table of one half of a
 * Kaiser-windowed sinc and sizes a buffer for each channel. push() appends input behind the frames
 * already held. pull() interpolates output frames while the buffered input reaches past the read
 * position, then shifts out the frames no later output can touch. The read position is never
 * accumulated: position() rebuilds it from the counts of frames produced and dropped, so a split
 * stream gives the same samples.
 */
#include "platform/dsp/resampler.h"

#include "platform/dsp/param.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::dsp {

namespace {

constexpr int kZeroCrossings = 16;
constexpr int kTableSize = 8192;
constexpr double kKaiserBeta = 8.6;

// The zeroth-order modified Bessel function, by its series; converges quickly for the beta used here.
double besselI0(double x)
{
    // Sums (x/2)^(2k) / (k!)^2, building each term from the last; it stops once a term falls under
    // 1e-12 of the sum, or after 39 terms.
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1e-12)
            break;
    }
    return sum;
}

} // namespace

void Resampler::prepare(double inputRate, double outputRate, int channels, int maxPushFrames)
{
    // Rates outside 1 kHz to 1 MHz are clamped. A non-finite input rate becomes 48 kHz, and a
    // non-finite output rate takes the input rate, giving a ratio of 1.
    const double in = clampParam(inputRate, 1000.0, 1e6, 48000.0);
    const double out = clampParam(outputRate, 1000.0, 1e6, in);
    step_ = in / out;
    // Slightly below the lower Nyquist, so the window's transition band stays out of the passband's alias.
    cutoff_ = std::min(1.0, out / in) * 0.95;
    // Example: from 48 kHz to 44.1 kHz, the cut-off is 0.91875 x 0.95 ≈ 0.873 and the support is
    // ceil(16 / 0.873) = 19. From 44.1 kHz to 48 kHz, the cut-off is 0.95 and the support is 17.
    support_ = static_cast<int>(std::ceil(kZeroCrossings / cutoff_));
    channels_ = std::max(1, channels);
    table_.assign(kTableSize + 2, 0.0f);
    const double norm = besselI0(kKaiserBeta);
    for (int i = 0; i <= kTableSize; ++i) {
        const double u = static_cast<double>(i) / kTableSize; // |x| / support
        const double x = u * support_;
        const double arg = kPi * cutoff_ * x;
        const double sinc = x < 1e-12 ? 1.0 : std::sin(arg) / arg;
        // The window is 1 at u = 0 and 1 / I0(beta) at u = 1, so the kernel tapers towards zero at
        // the edge of the support.
        const double window = besselI0(kKaiserBeta * std::sqrt(std::max(0.0, 1.0 - u * u))) / norm;
        table_[static_cast<std::size_t>(i)] = static_cast<float>(sinc * window);
    }
    // After a pull that ran out of input, at most 2 x support_ - 1 frames stay buffered, since
    // base + support_ >= filled_ and every frame before base - support_ + 1 is dropped. That
    // leaves room for a whole push of maxPushFrames.
    const auto capacity = static_cast<std::size_t>(std::max(1, maxPushFrames) + 2 * support_ + 4);
    buffer_.assign(static_cast<std::size_t>(channels_), std::vector<float>(capacity, 0.0f));
    weights_.assign(static_cast<std::size_t>(2 * support_), 0.0f);
    reset();
}

void Resampler::reset(double position) noexcept
{
    // support_ frames of silence stand before the first frame pushed, so the first outputs have history.
    for (auto& channel : buffer_)
        std::fill(channel.begin(), channel.begin() + support_, 0.0f);
    // The first pushed frame lands at index support_, which start_ includes, so position 0 is that
    // frame.
    filled_ = support_;
    start_ = support_ + std::max(0.0, std::isfinite(position) ? position : 0.0);
    produced_ = 0;
    dropped_ = 0;
}

int Resampler::push(const float* const* input, int numFrames) noexcept
{
    if (buffer_.empty())
        return 0;
    const int room = static_cast<int>(buffer_[0].size()) - filled_;
    // A push larger than the free room is cut short, and the return value tells how many frames
    // fitted.
    const int n = std::clamp(numFrames, 0, room);
    for (int c = 0; c < channels_; ++c)
        std::memcpy(buffer_[static_cast<std::size_t>(c)].data() + filled_, input[c],
                    static_cast<std::size_t>(n) * sizeof(float));
    filled_ += n;
    return n;
}

int Resampler::pull(float* const* output, int maxFrames) noexcept
{
    int produced = 0;
    const double scale = static_cast<double>(kTableSize) / support_;
    while (produced < maxFrames) {
        const double at = position();
        const auto base = static_cast<int>(std::floor(at));
        if (base + support_ >= filled_)
            break; // needs input beyond what was pushed
        const double frac = at - base;
        // Weights for input frames base - support_ + 1 ... base + support_, normalised so DC passes at 1.
        float sum = 0.0f;
        for (int j = 0; j < 2 * support_; ++j) {
            // This is the distance from tap j (input frame base - support_ + 1 + j) to the read
            // position, in table steps. Distances of support_ or more fall off the table and weigh
            // zero.
            const double t = std::abs(static_cast<double>(j - support_ + 1) - frac) * scale;
            const auto k = static_cast<int>(t);
            float w = 0.0f;
            if (k < kTableSize) {
                const auto f = static_cast<float>(t - k);
                const float a = table_[static_cast<std::size_t>(k)];
                w = a + f * (table_[static_cast<std::size_t>(k + 1)] - a);
            }
            weights_[static_cast<std::size_t>(j)] = w;
            sum += w;
        }
        // Dividing by the summed weights passes a constant input unchanged whatever frac is. A sum
        // near zero gives silence instead of a huge gain.
        const float normalise = std::abs(sum) > 1e-9f ? 1.0f / sum : 0.0f;
        const int first = base - support_ + 1;
        for (int c = 0; c < channels_; ++c) {
            const float* x = buffer_[static_cast<std::size_t>(c)].data() + first;
            float acc = 0.0f;
            for (int j = 0; j < 2 * support_; ++j)
                acc += weights_[static_cast<std::size_t>(j)] * x[j];
            output[c][produced] = acc * normalise;
        }
        ++produced;
        ++produced_;
    }
    // Drop the frames no later output needs.
    const int drop = std::min(static_cast<int>(std::floor(position())) - support_ + 1, filled_);
    if (drop > 0) {
        const int keep = filled_ - drop;
        for (auto& channel : buffer_)
            std::memmove(channel.data(), channel.data() + drop,
                         static_cast<std::size_t>(keep) * sizeof(float));
        filled_ = keep;
        dropped_ += drop;
    }
    return produced;
}

} // namespace platform::dsp
