#include "platform/dsp/room_reverb.h"

#include "platform/dsp/denormals.h"

#include <cmath>

namespace platform::dsp {

namespace {
// Mutually prime line lengths in samples at 44.1 kHz, scaled to the running rate.
constexpr std::array<int, 8> kCombTuning{1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr std::array<int, 4> kAllPassTuning{556, 441, 341, 225};
constexpr int kStereoSpread = 23;
constexpr float kInputGain = 0.015f;
constexpr float kAllPassFeedback = 0.5f;
} // namespace

void RoomReverb::prepare(double sampleRate)
{
    const double scale = sampleRate / 44100.0;
    for (std::size_t side = 0; side < channels_.size(); ++side) {
        Channel& c = channels_[side];
        const int spread = side == 0 ? 0 : kStereoSpread;
        for (std::size_t i = 0; i < kCombs; ++i) {
            c.combLength[i] = static_cast<std::size_t>(std::lround((kCombTuning[i] + spread) * scale));
            c.combs[i].prepare(c.combLength[i]);
        }
        for (std::size_t i = 0; i < kAllPasses; ++i) {
            c.allPassLength[i] = static_cast<std::size_t>(std::lround((kAllPassTuning[i] + spread) * scale));
            c.allPasses[i].prepare(c.allPassLength[i]);
        }
        c.dc.prepare(sampleRate);
    }
    reset();
}

void RoomReverb::reset() noexcept
{
    for (Channel& c : channels_) {
        for (auto& line : c.combs)
            line.reset();
        for (auto& line : c.allPasses)
            line.reset();
        c.combStore.fill(0.0f);
        c.dc.reset();
    }
}

float RoomReverb::processChannel(Channel& c, float in) noexcept
{
    float out = 0.0f;
    for (std::size_t i = 0; i < kCombs; ++i) {
        const float delayed = c.combs[i].tap(c.combLength[i]);
        c.combStore[i] = flushTiny(delayed * (1.0f - damp_) + c.combStore[i] * damp_);
        c.combs[i].push(in + c.combStore[i] * feedback_);
        out += delayed;
    }
    for (std::size_t i = 0; i < kAllPasses; ++i) {
        const float delayed = c.allPasses[i].tap(c.allPassLength[i]);
        c.allPasses[i].push(flushTiny(out + delayed * kAllPassFeedback));
        out = delayed - out;
    }
    return c.dc.process(out);
}

void RoomReverb::process(const float* inL, const float* inR, float* outL, float* outR, int numFrames) noexcept
{
    ScopedNoDenormals noDenormals;
    for (int i = 0; i < numFrames; ++i) {
        const float in = (inL[i] + inR[i]) * kInputGain;
        // Written after both reads, so the output may alias the input.
        const float l = processChannel(channels_[0], in);
        const float r = processChannel(channels_[1], in);
        outL[i] = l * 0.5f;
        outR[i] = r * 0.5f;
    }
}

} // namespace platform::dsp
