/*
 * Builds second-order IIR sections and runs them in place over planar float channels.
 * BiquadCoefficients makes high-pass, low-pass and peaking sets from a shape, with w0 =
 * 2π·f/sampleRate and alpha = sin(w0)/(2Q), all divided by a0. Biquad either takes a set at once
 * (setCoefficients) or moves to it linearly over a number of samples (glideTo), and process spends
 * that glide across as many calls as it takes. The history lives in h_ between calls until
 * reset().
 */
#include "platform/dsp/biquad.h"

#include "platform/dsp/denormals.h"
#include "platform/dsp/param.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace platform::dsp {

namespace {

double qFromResonanceDb(double resonanceDb) noexcept
{
    const double db = clampParam(resonanceDb, -20.0, 40.0, 0.0);
    // Resonance becomes Q as 10^(dB/20): 0 dB gives Q 1, 6 dB about 2, and −20 dB 0.1 before the
    // kMinQ floor.
    return std::max(kMinQ, std::pow(10.0, db / 20.0));
}

BiquadCoefficients normalised(double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    // Dividing by a0 lets the recursion leave out a leading output coefficient.
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

// Geometric interpolation of positive values; values at or below `floor` (and NaN) count as `floor`.
double logBetween(double a, double b, double t, double floor) noexcept
{
    const double la = std::log(std::isfinite(a) ? std::max(a, floor) : floor);
    const double lb = std::log(std::isfinite(b) ? std::max(b, floor) : floor);
    // Interpolates in log space: between 100 and 1000 at t 0.5 the result is about 316.
    return std::exp(la + (lb - la) * t);
}

} // namespace

PassShape PassShape::towards(const PassShape& to, double t) const noexcept
{
    // Cutoff moves geometrically, while resonance moves linearly in dB.
    return {.cutoffHz = logBetween(cutoffHz, to.cutoffHz, t, 10.0),
            .resonanceDb = resonanceDb + (to.resonanceDb - resonanceDb) * t};
}

PeakingShape PeakingShape::towards(const PeakingShape& to, double t) const noexcept
{
    return {.centreHz = logBetween(centreHz, to.centreHz, t, 10.0),
            .q = logBetween(q, to.q, t, kMinQ),
            .linearGain = logBetween(linearGain, to.linearGain, t, 0.001)};
}

BiquadCoefficients BiquadCoefficients::highPass(double sampleRate, const PassShape& shape) noexcept
{
    // w0 is in radians per sample: 1 kHz at 48 kHz gives about 0.131.
    const double w0 = 2.0 * kPi * clampCutoffHz(shape.cutoffHz, sampleRate) / sampleRate;
    const double cw = std::cos(w0);
    const double alpha = std::sin(w0) / (2.0 * qFromResonanceDb(shape.resonanceDb));
    // b0 + b1 + b2 = 0, so the gain at DC is zero.
    return normalised((1.0 + cw) / 2.0, -(1.0 + cw), (1.0 + cw) / 2.0, 1.0 + alpha, -2.0 * cw, 1.0 - alpha);
}

BiquadCoefficients BiquadCoefficients::lowPass(double sampleRate, const PassShape& shape) noexcept
{
    const double w0 = 2.0 * kPi * clampCutoffHz(shape.cutoffHz, sampleRate) / sampleRate;
    const double cw = std::cos(w0);
    const double alpha = std::sin(w0) / (2.0 * qFromResonanceDb(shape.resonanceDb));
    // b0 − b1 + b2 = 0, so the gain at Nyquist is zero.
    return normalised((1.0 - cw) / 2.0, 1.0 - cw, (1.0 - cw) / 2.0, 1.0 + alpha, -2.0 * cw, 1.0 - alpha);
}

BiquadCoefficients BiquadCoefficients::peaking(double sampleRate, const PeakingShape& shape) noexcept
{
    // The gain at the centre is (1 + alpha·A)/(1 + alpha/A) at w0, which is A² = linearGain.
    const double a = std::sqrt(clampParam(shape.linearGain, 0.001, 10.0, 1.0));
    const double w0 = 2.0 * kPi * clampCutoffHz(shape.centreHz, sampleRate) / sampleRate;
    const double cw = std::cos(w0);
    const double alpha = std::sin(w0) / (2.0 * clampParam(shape.q, kMinQ, 100.0, 0.707));
    return normalised(1.0 + alpha * a, -2.0 * cw, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * cw,
                      1.0 - alpha / a);
}

double BiquadCoefficients::magnitudeAt(double freqHz, double sampleRate) const noexcept
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * freqHz / sampleRate);
    const std::complex<double> z2 = z1 * z1;
    // Evaluates the transfer function at z⁻¹ = e^(−jω). At sampleRate/4, z1 is −j.
    return std::abs((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2));
}

void Biquad::setCoefficients(const BiquadCoefficients& c) noexcept
{
    // Setting both current and target cancels any glide in progress, so a later glideTo starts
    // from c.
    c_ = target_ = c;
    glideLeft_ = 0;
}

void Biquad::glideTo(const BiquadCoefficients& c, int samples) noexcept
{
    target_ = c;
    // At least one sample, so a glide of zero samples lands by the next processed frame.
    glideLeft_ = std::max(1, samples);
    const double n = glideLeft_;
    step_ = {(c.b0 - c_.b0) / n, (c.b1 - c_.b1) / n, (c.b2 - c_.b2) / n, (c.a1 - c_.a1) / n,
             (c.a2 - c_.a2) / n};
}

void Biquad::reset() noexcept
{
    // Clears only the history. The coefficients and any glide are kept.
    h_ = {};
}

namespace {

// One sample of one channel: y = (b0 x + b1 x1 + b2 x2 - a2 y2) - a1 y1.
struct Section
{
    double b0, b1, b2, a1, a2;
    double step(double x, double& x1, double& x2, double& y1, double& y2) const noexcept
    {
        const double y = (b0 * x + b1 * x1 + b2 * x2 - a2 * y2) - a1 * y1;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
    void advance(const BiquadCoefficients& d) noexcept
    {
        b0 += d.b0;
        b1 += d.b1;
        b2 += d.b2;
        a1 += d.a1;
        a2 += d.a2;
    }
};

struct Past
{
    double x1, x2, y1, y2;
};

// Frames [from, to) of up to two channels; with Glide the coefficients take one step per sample.
template <bool Glide>
void run(Section& s, const BiquadCoefficients& d, float* const* channels, int numChannels, int from, int to,
         Past* h) noexcept
{
    if (numChannels == 2) {
        // Both channels in one loop: two independent recursions keep the pipeline busy.
        float* x = channels[0];
        float* y = channels[1];
        Past l = h[0], r = h[1];
        for (int i = from; i < to; ++i) {
            if constexpr (Glide)
                s.advance(d);
            // Both channels share s, which advances once per frame, not once per channel.
            x[i] = static_cast<float>(s.step(x[i], l.x1, l.x2, l.y1, l.y2));
            y[i] = static_cast<float>(s.step(y[i], r.x1, r.x2, r.y1, r.y2));
        }
        h[0] = l;
        h[1] = r;
    } else if (numChannels == 1) {
        float* x = channels[0];
        Past m = h[0];
        for (int i = from; i < to; ++i) {
            if constexpr (Glide)
                s.advance(d);
            x[i] = static_cast<float>(s.step(x[i], m.x1, m.x2, m.y1, m.y2));
        }
        h[0] = m;
    }
}

} // namespace

void Biquad::process(float* const* channels, int numChannels, int numFrames) noexcept
{
    // Channels past kMaxChannels are left untouched.
    const int n = std::min(numChannels, kMaxChannels);
    std::array<Past, kMaxChannels> h;
    for (std::size_t c = 0; c < h.size(); ++c)
        h[c] = {h_[c].x1, h_[c].x2, h_[c].y1, h_[c].y2};
    Section s{c_.b0, c_.b1, c_.b2, c_.a1, c_.a2};
    int done = 0;
    if (glideLeft_ > 0) {
        // A glide can span calls: 256 samples in blocks of 100 take 100, 100, then 56.
        done = std::min(glideLeft_, numFrames);
        run<true>(s, step_, channels, n, 0, done, h.data());
        glideLeft_ -= done;
        // On the glide's last sample the coefficients snap to target_, so rounding summed over the
        // steps leaves no drift. Before that, the partly moved values carry into the next call.
        c_ = glideLeft_ == 0 ? target_ : BiquadCoefficients{s.b0, s.b1, s.b2, s.a1, s.a2};
        s = {c_.b0, c_.b1, c_.b2, c_.a1, c_.a2};
    }
    if (done < numFrames)
        run<false>(s, step_, channels, n, done, numFrames, h.data());
    for (std::size_t c = 0; c < h.size(); ++c) {
        h_[c].x1 = h[c].x1;
        h_[c].x2 = h[c].x2;
        // Only the output history passes through flushTiny. The input history is kept as it
        // stands.
        h_[c].y1 = flushTiny(h[c].y1);
        h_[c].y2 = flushTiny(h[c].y2);
    }
}

} // namespace platform::dsp
