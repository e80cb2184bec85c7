#pragma once

#include "platform/dsp/dc_blocker.h"

#include <array>
#include <cstddef>
#include <vector>

namespace platform::dsp {

// The system reverb: a fixed medium room of eight damped feedback combs and four series all-passes per
// channel (the right channel's lines are slightly longer for width). Produces the wet signal only, scaled so
// that pink noise comes out at the level it went in; the
// node mixes it with the dry signal. All combs share one write position (and all all-passes another). A pass
// of the combs has eight independent recursions; the all-passes and the DC blockers run as passes of their
// own.
class RoomReverb
{
public:
    void prepare(double sampleRate); // main thread: allocates the lines
    // audio thread: clears the tail, touching only what the lines can read
    void reset() noexcept;
    // audio thread, noexcept: wet output of a stereo input; the output may alias the input
    void process(const float* inL, const float* inR, float* outL, float* outR, int numFrames) noexcept;

private:
    static constexpr std::size_t kCombs = 8;
    static constexpr std::size_t kAllPasses = 4;
    struct Bank
    {
        std::vector<float> data; // lines back to back, `size` samples each
        std::size_t size = 0, mask = 0, write = 0;
        void prepare(std::size_t lines, std::size_t longest);
        float* line(std::size_t index) noexcept { return data.data() + index * size; }
        void clearBehindWrite(std::size_t index, std::size_t samples) noexcept;
    };
    // Per side, `size` frames holding the eight combs' samples side by side, so that the eight writes of a
    // sample are two stores of four.
    struct CombBank
    {
        std::vector<float> data;
        std::size_t size = 0, mask = 0, write = 0;
        void prepare(std::size_t longest);
        float* frames(std::size_t side) noexcept { return data.data() + side * size * kCombs; }
    };

    // One side over a block: the eight combs (their delayed samples summed into y), then the all-passes in
    // place. Lines are longer than a block, so the combs read only what earlier blocks wrote.
    void runCombs(std::size_t side, const float* x, float* y, int count) noexcept;
    void runAllPasses(std::size_t side, float* y, int count) noexcept;

    static constexpr int kMaxBlock = 512;
    CombBank combs_;
    Bank allPasses_;
    std::vector<float> mono_;
    std::array<std::array<std::size_t, kCombs>, 2> combLength_{};
    std::array<std::array<float, kCombs>, 2> combStore_{};
    std::array<std::array<std::size_t, kAllPasses>, 2> allPassLength_{};
    std::array<DcBlocker, 2> dc_;
    float feedback_ = 0.84f;
    float damp_ = 0.2f;
};

} // namespace platform::dsp
