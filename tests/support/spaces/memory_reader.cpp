/*
 * An in-memory mono reader and a pink-noise generator for feeding known signals to the engine. The
 * reader keeps a cursor that seek sets and read advances, so it never runs past the sample count.
 */
#include "tests/support/spaces/memory_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace testing_support {

MemoryReader::MemoryReader(std::vector<float> samples, double sampleRate)
    : rate_(sampleRate), samples_(std::move(samples))
{
}

bool MemoryReader::seek(std::int64_t frame)
{
    // Seeking to exactly the length is allowed, and the next read then returns 0 frames.
    if (frame < 0 || frame > lengthFrames())
        return false;
    position_ = static_cast<std::size_t>(frame);
    return true;
}

std::int64_t MemoryReader::read(float* const* channels, std::int64_t numFrames)
{
    // Copies at most what remains, and a negative request counts as 0. With 100 samples at
    // position 90, a request for 20 yields 10.
    const std::size_t n =
        std::min(samples_.size() - position_, static_cast<std::size_t>(std::max<std::int64_t>(numFrames, 0)));
    std::memcpy(channels[0], samples_.data() + position_, n * sizeof(float));
    position_ += n;
    return static_cast<std::int64_t>(n);
}

std::vector<float> pinkNoise(std::int64_t frames, double rms, std::uint32_t seed)
{
    // White noise through a bank of one-pole filters whose sum follows 1/f within about 0.5 dB.
    std::vector<double> pink(static_cast<std::size_t>(std::max<std::int64_t>(frames, 0)));
    // A zero state stays zero under xorshift, so a zero seed is replaced by 1.
    std::uint32_t state = seed ? seed : 1;
    double b[7] = {};
    for (double& out : pink) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Maps the 32-bit state to white noise in [-1, 1).
        const double white = static_cast<double>(state) / 4294967296.0 * 2.0 - 1.0;
        b[0] = 0.99886 * b[0] + white * 0.0555179;
        b[1] = 0.99332 * b[1] + white * 0.0750759;
        b[2] = 0.96900 * b[2] + white * 0.1538520;
        b[3] = 0.86650 * b[3] + white * 0.3104856;
        b[4] = 0.55000 * b[4] + white * 0.5329522;
        b[5] = -0.7616 * b[5] - white * 0.0168980;
        out = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + white * 0.5362;
        b[6] = white * 0.115926;
    }
    std::vector<float> samples(pink.size());
    if (pink.empty())
        return samples;
    double mean = 0.0;
    for (double v : pink)
        mean += v;
    mean /= static_cast<double>(pink.size());
    double power = 0.0;
    for (double& v : pink) {
        v -= mean;
        power += v * v;
    }
    // Removing the mean and scaling by the target over the measured RMS makes the result's RMS
    // exactly rms. Silent input scales to 0 rather than dividing by zero.
    const double scale = power > 0.0 ? rms / std::sqrt(power / static_cast<double>(pink.size())) : 0.0;
    for (std::size_t i = 0; i < pink.size(); ++i)
        samples[i] = static_cast<float>(pink[i] * scale);
    return samples;
}

} // namespace testing_support
