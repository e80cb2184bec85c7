#pragma once

#include <cstdint>
#include <vector>

namespace platform::dsp {

// Streaming sample-rate conversion at any ratio by windowed-sinc interpolation (Kaiser window, 16 zero
// crossings each side, widened when converting down so the cut-off follows the lower Nyquist). Input is
// pushed in pieces of any size, output pulled as far as the input so far determines it, so a stream split
// anywhere gives the same samples. prepare() allocates; push(), pull() and reset() only compute.
class Resampler
{
public:
    // Allocates for pieces of up to maxPushFrames input frames.
    void prepare(double inputRate, double outputRate, int channels, int maxPushFrames);
    // Starts a new stream. The next output frame lies `position` input frames after the first frame pushed
    // next (a reader that seeks a little early passes the distance, so the output starts with real history
    // instead of silence); what lies before that first frame counts as silence.
    void reset(double position = 0.0) noexcept;
    // Input frames per output frame.
    double step() const noexcept { return step_; }
    // Input frames the interpolation looks ahead and behind.
    int support() const noexcept { return support_; }
    // Appends up to numFrames frames (one pointer per channel); returns how many fitted.
    int push(const float* const* input, int numFrames) noexcept;
    // Writes up to maxFrames output frames; returns how many the input pushed so far allowed.
    int pull(float* const* output, int maxFrames) noexcept;

private:
    double step_ = 1.0;
    double cutoff_ = 1.0; // of the input's Nyquist
    int support_ = 16;
    int channels_ = 0;
    std::vector<float> table_; // the kernel over |x| / support_ in [0, 1]
    std::vector<std::vector<float>> buffer_;
    std::vector<float> weights_;
    int filled_ = 0;
    // The read position is computed afresh from whole counts, so it does not depend on how the input was
    // split: start + produced x step, less the frames dropped from the front of buffer_.
    double start_ = 0.0;
    std::int64_t produced_ = 0;
    std::int64_t dropped_ = 0;
    double position() const noexcept
    {
        return start_ + static_cast<double>(produced_) * step_ - static_cast<double>(dropped_);
    }
};

} // namespace platform::dsp
