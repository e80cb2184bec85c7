#pragma once

#include "platform/graph/audio_file.h"

#include <cstdint>
#include <vector>

namespace testing_support {

// A mono "file" held in memory, for feeding made-up signals through the offline device.
class MemoryReader final : public platform::graph::AudioFileReader
{
public:
    explicit MemoryReader(std::vector<float> samples, double sampleRate = 48000.0);

    platform::graph::AudioFileFormat format() const override { return {rate_, 1}; }
    std::int64_t lengthFrames() const override { return static_cast<std::int64_t>(samples_.size()); }
    bool seek(std::int64_t frame) override;
    std::int64_t read(float* const* channels, std::int64_t numFrames) override;
    std::string error() const override { return {}; }

private:
    double rate_;
    std::vector<float> samples_;
    std::size_t position_ = 0;
};

// Pink noise (-3 dB per octave from about 10 Hz up), without DC, scaled to an exact RMS level.
std::vector<float> pinkNoise(std::int64_t frames, double rms, std::uint32_t seed = 7);

} // namespace testing_support
