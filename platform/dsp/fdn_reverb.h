#pragma once

#include "platform/dsp/dc_blocker.h"
#include "platform/dsp/delay_line.h"
#include "platform/dsp/octave_bands.h"
#include "platform/dsp/smoother.h"

#include <array>

namespace platform::dsp {

// The second-generation reverb: an eight-line feedback delay network with a lossless Householder
// junction. Line lengths lie between the minimum and maximum delay (spread evenly on a log scale, then
// shifted at random within their slot when more than one reflection pattern is asked for); a one-pole
// filter in each loop sets its gain at 0 Hz and at Nyquist so that the network decays by 60 dB in the two
// decay times. The kernel mixes dry and wet itself, at constant power (MixGains), and scales the wet signal
// so that pink noise comes out at the level it went in, whatever the decay times: a longer decay keeps more
// energy in the loops, so the wet gain falls with it. A settled mix of 0 passes the input bit for bit.
class FdnReverb
{
public:
    struct Parameters
    {
        double dryWetMixPercent = 100.0; // 0 to 100
        double gainDb = 0.0;             // -20 to 20, on the wet signal
        double minDelaySeconds = 0.008;  // 0.0001 to 1
        double maxDelaySeconds = 0.05;   // 0.0001 to 1
        double decayAt0HzSeconds = 1.0;  // 0.001 to 20
        double decayAtNyquistSeconds = 0.5;
        double randomizeReflections = 1.0; // 1 to 1000
        bool operator==(const Parameters&) const = default;
    };
    static constexpr int kLines = 8;

    void prepare(double sampleRate); // main thread
    // audio thread: clears the tail, touching only what the lines can read
    void reset() noexcept;
    // audio thread: clamps every value; cheap when nothing changed
    void setParameters(const Parameters& p) noexcept;
    // audio thread: whether p would give the network other lines or decays (a mix or gain would not)
    bool reshapes(const Parameters& p) const noexcept;
    // audio thread: whether the lines may hold a tail (not settled at a dry mix and cleared)
    bool holdsTail() const noexcept { return !idle_; }
    const Parameters& parameters() const noexcept { return params_; }
    std::array<double, kLines> lineSeconds() const noexcept;
    // The wet gain that brings pink noise back to its own level (before the gain parameter).
    double wetCalibration() const noexcept { return calibration_; }
    // audio thread, noexcept: in place, stereo
    void process(float* left, float* right, int numFrames) noexcept;

private:
    struct Line
    {
        DelayLine delay;
        std::size_t length = 1;
        float b0 = 0.0f, a1 = 0.0f, state = 0.0f;
    };
    static Parameters clamped(const Parameters& requested) noexcept;
    static bool sameLines(const Parameters& a, const Parameters& b) noexcept;
    void updateLines() noexcept;
    void updateTargets() noexcept;

    double sampleRate_ = 48000.0;
    Parameters params_;
    std::array<Line, kLines> lines_;
    OctaveBands bands_;
    double calibration_ = 1.0;
    Smoother dry_, wet_;
    bool idle_ = false; // the mix sits at dry and the lines are clear
    std::array<DcBlocker, 2> dc_;
};

} // namespace platform::dsp
