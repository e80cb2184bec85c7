#pragma once

#include "platform/audio/audio_device.h"

#include <atomic>
#include <cmath>

namespace audio_test {

// A device callback that writes an impulse once the stream has settled (half a second in at 48 kHz) and
// counts the frames until input 0 hears it again; it also keeps the loudest input sample. A server that
// misses a deadline on a loaded machine can drop the frame the impulse was in, so until one is heard another
// follows every half second (a round trip is measured from the latest, and must be shorter than that).
// Header-only, so the benchmarks can use it without the test libraries.
class RoundTrip final : public platform::audio::AudioCallback
{
public:
    static constexpr long kEmitFrame = 24000;
    static constexpr long kRepeatFrames = 24000;

    float impulse = 0.9f;
    std::atomic<long> emittedAt{-1};
    std::atomic<long> heardAt{-1}; // frames after the impulse; -1 until heard
    std::atomic<float> loudest{0.0f};

    void process(const float* const* input, int numIn, float* const* output, int numOut,
                 int numFrames) noexcept override
    {
        for (int i = 0; i < numFrames; ++i) {
            const long frame = position_ + i;
            if (numIn > 0) {
                const float a = std::fabs(input[0][i]);
                if (a > loudest.load(std::memory_order_relaxed))
                    loudest.store(a, std::memory_order_relaxed);
                if (emittedAt.load() >= 0 && heardAt.load() < 0 && a > 0.3f)
                    heardAt.store(frame - emittedAt.load());
            }
            float value = 0.0f;
            if (frame >= kEmitFrame && (frame - kEmitFrame) % kRepeatFrames == 0 && heardAt.load() < 0) {
                value = impulse;
                emittedAt.store(frame);
            }
            for (int c = 0; c < numOut; ++c)
                output[c][i] = value;
        }
        position_ += numFrames;
    }

private:
    long position_ = 0;
};

} // namespace audio_test
