#include "tests/support/audio_files/audio_files.h"

#include "platform/audio/codec_file_factory.h"
#include "platform/audio/m4a_codec.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace testing_support {

namespace {

bool writeAll(platform::graph::AudioFileWriter& writer, const std::vector<float>& samples)
{
    const float* channel = samples.data();
    return writer.write(&channel, static_cast<std::int64_t>(samples.size())) && writer.close();
}

} // namespace

bool writeRamp(const QString& path, double sampleRate, long frames)
{
    platform::audio::CodecFileFactory files;
    std::string error;
    auto writer = files.createWriter(path.toStdString(), {sampleRate, 1}, error);
    if (!writer)
        return false;
    std::vector<float> samples(static_cast<std::size_t>(frames));
    for (long i = 0; i < frames; ++i)
        samples[static_cast<std::size_t>(i)] = ramp(i, frames);
    return writeAll(*writer, samples);
}

bool writeM4aTone(const QString& path, double sampleRate, double frequencyHz, double seconds)
{
    platform::audio::M4aSettings settings;
    settings.sampleRate = static_cast<int>(sampleRate);
    settings.channels = 1;
    std::string error;
    auto writer = platform::audio::createM4aWriter(path.toStdString(), {sampleRate, 1}, settings, error);
    if (!writer)
        return false;
    std::vector<float> samples(static_cast<std::size_t>(std::llround(seconds * sampleRate)));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * frequencyHz *
                                                        static_cast<double>(i) / sampleRate));
    return writeAll(*writer, samples);
}

} // namespace testing_support
