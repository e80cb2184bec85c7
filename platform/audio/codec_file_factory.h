#pragma once

#include "platform/audio/m4a_codec.h"
#include "platform/audio/sndfile_codec.h"
#include "platform/graph/audio_file.h"

#include <optional>
#include <string>

namespace platform::audio {

// The audio files of the app by extension: ".caf" and ".wav" through libsndfile, ".m4a" written as AAC; any
// other file FFmpeg reads can be opened for reading. Any thread except the audio thread.
class CodecFileFactory final : public graph::AudioFileFactory
{
public:
    struct Options
    {
        SampleEncoding wavEncoding = SampleEncoding::Float32; // CAF and WAV writers
        int m4aBitRate = 128000;                              // M4A writers keep the frames' rate
    };

    CodecFileFactory() = default;
    explicit CodecFileFactory(const Options& options) : options_(options) {}

    std::unique_ptr<graph::AudioFileWriter>
    createWriter(const std::string& path, const graph::AudioFileFormat& format, std::string& error) override;
    std::unique_ptr<graph::AudioFileReader> openReader(const std::string& path, std::string& error) override;
    // CAF and WAV keep creator as the file's software; M4A files do not.
    std::unique_ptr<graph::AudioFileWriter> createWriterBy(const std::string& path,
                                                           const graph::AudioFileFormat& format,
                                                           const std::string& creator,
                                                           std::string& error) override;

private:
    Options options_;
};

// A recording's duration in seconds from its headers, without decoding: CAF and WAV through libsndfile, M4A
// and the rest through the container. No value (and the reason in error) when the file cannot be read.
std::optional<double> probeDurationSeconds(const std::string& path, std::string& error);

} // namespace platform::audio
