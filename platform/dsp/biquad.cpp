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
    z_ = {};
}

void Biquad::process(float* const* channels, int numChannels, int numFrames) noexcept
{
    const double b0 = c_.b0, b1 = c_.b1, b2 = c_.b2, a1 = c_.a1, a2 = c_.a2;
    if (numChannels >= 2) {
        // Both channels in one loop: two independent recursions keep the pipeline busy.
        float* x = channels[0];
        float* y = channels[1];
        double l1 = z_[0][0], l2 = z_[0][1], r1 = z_[1][0], r2 = z_[1][1];
        for (int i = 0; i < numFrames; ++i) {
            const double inL = x[i], inR = y[i];
            const double outL = b0 * inL + l1;
            const double outR = b0 * inR + r1;
            l1 = b1 * inL - a1 * outL + l2;
            r1 = b1 * inR - a1 * outR + r2;
            l2 = b2 * inL - a2 * outL;
            r2 = b2 * inR - a2 * outR;
            x[i] = static_cast<float>(outL);
            y[i] = static_cast<float>(outR);
        }
        z_[0] = {flushTiny(l1), flushTiny(l2)};
        z_[1] = {flushTiny(r1), flushTiny(r2)};
        return;
    }
    if (numChannels == 1) {
        float* x = channels[0];
        double z1 = z_[0][0], z2 = z_[0][1];
        for (int i = 0; i < numFrames; ++i) {
            const double in = x[i];
            const double out = b0 * in + z1;
            z1 = b1 * in - a1 * out + z2;
            z2 = b2 * in - a2 * out;
            x[i] = static_cast<float>(out);
        }
        z_[0] = {flushTiny(z1), flushTiny(z2)};
    }
}

} // namespace platform::dsp
