#include "platform/dsp/biquad.h"

#include "platform/dsp/denormals.h"
#include "platform/dsp/param.h"

#include <cmath>
#include <complex>

namespace platform::dsp {

namespace {

double qFromResonanceDb(double resonanceDb) noexcept
{
    const double db = clampParam(resonanceDb, -20.0, 40.0, 0.0);
    return std::max(kMinQ, std::pow(10.0, db / 20.0));
}

BiquadCoefficients normalised(double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

} // namespace

BiquadCoefficients BiquadCoefficients::highPass(double sampleRate, double cutoffHz,
                                                double resonanceDb) noexcept
{
    const double w0 = 2.0 * kPi * clampCutoffHz(cutoffHz, sampleRate) / sampleRate;
    const double cw = std::cos(w0);
    const double alpha = std::sin(w0) / (2.0 * qFromResonanceDb(resonanceDb));
    return normalised((1.0 + cw) / 2.0, -(1.0 + cw), (1.0 + cw) / 2.0, 1.0 + alpha, -2.0 * cw, 1.0 - alpha);
}

BiquadCoefficients BiquadCoefficients::lowPass(double sampleRate, double cutoffHz,
                                               double resonanceDb) noexcept
{
    const double w0 = 2.0 * kPi * clampCutoffHz(cutoffHz, sampleRate) / sampleRate;
    const double cw = std::cos(w0);
    const double alpha = std::sin(w0) / (2.0 * qFromResonanceDb(resonanceDb));
    return normalised((1.0 - cw) / 2.0, 1.0 - cw, (1.0 - cw) / 2.0, 1.0 + alpha, -2.0 * cw, 1.0 - alpha);
}

BiquadCoefficients BiquadCoefficients::peaking(double sampleRate, double centreHz, double q,
                                               double linearGain) noexcept
{
    const double a = std::sqrt(clampParam(linearGain, 0.001, 10.0, 1.0));
    const double w0 = 2.0 * kPi * clampCutoffHz(centreHz, sampleRate) / sampleRate;
    const double cw = std::cos(w0);
    const double alpha = std::sin(w0) / (2.0 * clampParam(q, kMinQ, 100.0, 0.707));
    return normalised(1.0 + alpha * a, -2.0 * cw, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * cw,
                      1.0 - alpha / a);
}

double BiquadCoefficients::magnitudeAt(double freqHz, double sampleRate) const noexcept
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * freqHz / sampleRate);
    const std::complex<double> z2 = z1 * z1;
    return std::abs((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2));
}

void Biquad::reset() noexcept
{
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
};

} // namespace

void Biquad::process(float* const* channels, int numChannels, int numFrames) noexcept
{
    const Section s{c_.b0, c_.b1, c_.b2, c_.a1, c_.a2};
    const int n = std::min(numChannels, kMaxChannels);
    if (n == 2) {
        // Both channels in one loop: two independent recursions keep the pipeline busy.
        float* x = channels[0];
        float* y = channels[1];
        History l = h_[0], r = h_[1];
        for (int i = 0; i < numFrames; ++i) {
            x[i] = static_cast<float>(s.step(x[i], l.x1, l.x2, l.y1, l.y2));
            y[i] = static_cast<float>(s.step(y[i], r.x1, r.x2, r.y1, r.y2));
        }
        h_[0] = l;
        h_[1] = r;
    } else if (n == 1) {
        float* x = channels[0];
        History m = h_[0];
        for (int i = 0; i < numFrames; ++i)
            x[i] = static_cast<float>(s.step(x[i], m.x1, m.x2, m.y1, m.y2));
        h_[0] = m;
    }
    for (History& h : h_) {
        h.y1 = flushTiny(h.y1);
        h.y2 = flushTiny(h.y2);
    }
}

} // namespace platform::dsp
