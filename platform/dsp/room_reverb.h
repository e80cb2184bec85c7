#pragma once

#include "platform/dsp/dc_blocker.h"
#include "platform/dsp/delay_line.h"

#include <array>

namespace platform::dsp {

// The system reverb: a fixed medium room of eight damped feedback combs and four series all-passes per
// channel (the right channel's lines are slightly longer for width). Produces the wet signal only; the
// node mixes it with the dry signal.
class RoomReverb
{
public:
    void prepare(double sampleRate); // main thread: allocates the lines
    void reset() noexcept;
    // audio thread, noexcept: wet output of a stereo input
    void process(const float* inL, const float* inR, float* outL, float* outR, int numFrames) noexcept;

private:
    static constexpr int kCombs = 8;
    static constexpr int kAllPasses = 4;
    struct Channel
    {
        std::array<DelayLine, kCombs> combs;
        std::array<std::size_t, kCombs> combLength{};
        std::array<float, kCombs> combStore{};
        std::array<DelayLine, kAllPasses> allPasses;
        std::array<std::size_t, kAllPasses> allPassLength{};
        DcBlocker dc;
    };
    float processChannel(Channel& c, float in) noexcept;

    std::array<Channel, 2> channels_;
    float feedback_ = 0.84f;
    float damp_ = 0.2f;
};

} // namespace platform::dsp
