#pragma once

#include <array>

namespace platform::dsp {

// The shape of a high- or low-pass filter. The resonance is the gain at the cut-off in dB (0 dB: Q = 1).
struct PassShape
{
    double cutoffHz = 1000.0;
    double resonanceDb = 0.0;

    // The shape a fraction t of the way to `to`: the cut-off moves evenly in octaves, the resonance in dB.
    PassShape towards(const PassShape& to, double t) const noexcept;
};

// The shape of a peaking equaliser; the gain is a LINEAR factor (1 = flat).
struct PeakingShape
{
    double centreHz = 1000.0;
    double q = 0.707;
    double linearGain = 1.0;

    // The shape a fraction t of the way to `to`: centre, Q and gain each move evenly on a log scale (octaves,
    // bandwidth ratios, dB).
    PeakingShape towards(const PeakingShape& to, double t) const noexcept;
};

// Normalised second-order section coefficients (a0 = 1).
struct BiquadCoefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    // Cookbook designs, each from a named shape (write `{.cutoffHz = ..., .resonanceDb = ...}`, so no two
    // values can trade places unnoticed). Every value is clamped: cut-off and centre inside
    // (10 Hz, 0.45 x rate), Q in [0.01, 100], resonance in [-20, 40] dB, gain in [0.001, 10].
    static BiquadCoefficients highPass(double sampleRate, const PassShape& shape) noexcept;
    static BiquadCoefficients lowPass(double sampleRate, const PassShape& shape) noexcept;
    static BiquadCoefficients peaking(double sampleRate, const PeakingShape& shape) noexcept;

    // |H| at a frequency, for tests and plots.
    double magnitudeAt(double freqHz, double sampleRate) const noexcept;
};

// Stereo biquad, direct form I in double precision. The feed-forward part and the older feedback term are
// summed off the recursion, so a sample waits only on one multiply and one subtract of the previous output.
// New coefficients can glide: they move in equal steps, one per sample, from the ones in use to the new
// ones. Every point on the way is a stable filter (the stable (a1, a2) form a triangle, and a line between
// two points of a triangle stays inside it), and direct form I keeps only past inputs and outputs, which
// a coefficient change does not rescale, so a glide never clicks.
class Biquad
{
public:
    static constexpr int kMaxChannels = 2;

    // Jumps to c at once (before the first block, or after a reset).
    void setCoefficients(const BiquadCoefficients& c) noexcept;
    // Glides to c over `samples` samples (at least one).
    void glideTo(const BiquadCoefficients& c, int samples) noexcept;
    const BiquadCoefficients& coefficients() const noexcept { return c_; }
    const BiquadCoefficients& target() const noexcept { return target_; }
    bool isGliding() const noexcept { return glideLeft_ > 0; }
    void reset() noexcept;
    // audio thread, noexcept: in place, planar
    void process(float* const* channels, int numChannels, int numFrames) noexcept;

private:
    BiquadCoefficients c_, target_, step_;
    int glideLeft_ = 0;
    struct History
    {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0; // the last two inputs and outputs
    };
    std::array<History, kMaxChannels> h_{};
};

} // namespace platform::dsp
