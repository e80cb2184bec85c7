#pragma once

#include <array>

namespace platform::dsp {

// Normalised second-order section coefficients (a0 = 1).
struct BiquadCoefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    // Cookbook designs. Every argument is clamped: cut-off inside (10 Hz, 0.45 x rate), Q >= 0.01.
    // The resonance of the two pass filters is their gain at the cut-off in dB (0 dB: Q = 1).
    static BiquadCoefficients highPass(double sampleRate, double cutoffHz, double resonanceDb) noexcept;
    static BiquadCoefficients lowPass(double sampleRate, double cutoffHz, double resonanceDb) noexcept;
    // Peaking equaliser with a LINEAR gain factor (1 = flat), clamped to [0.001, 10].
    static BiquadCoefficients peaking(double sampleRate, double centreHz, double q,
                                      double linearGain) noexcept;

    // |H| at a frequency, for tests and plots.
    double magnitudeAt(double freqHz, double sampleRate) const noexcept;
};

// Stereo biquad, direct form I in double precision. The feed-forward part and the older feedback term are
// summed off the recursion, so a sample waits only on one multiply and one subtract of the previous output.
class Biquad
{
public:
    static constexpr int kMaxChannels = 2;

    void setCoefficients(const BiquadCoefficients& c) noexcept { c_ = c; }
    const BiquadCoefficients& coefficients() const noexcept { return c_; }
    void reset() noexcept;
    // audio thread, noexcept: in place, planar
    void process(float* const* channels, int numChannels, int numFrames) noexcept;

private:
    BiquadCoefficients c_;
    struct History
    {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0; // the last two inputs and outputs
    };
    std::array<History, kMaxChannels> h_{};
};

} // namespace platform::dsp
