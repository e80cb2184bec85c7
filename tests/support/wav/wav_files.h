#pragma once

#include "platform/graph/audio_file.h"

namespace aur::test {

// 32-bit float WAV (format 3) for any path, whatever its extension says; enough for graph tests.
class WavFiles final : public platform::graph::AudioFileFactory
{
public:
    std::unique_ptr<platform::graph::AudioFileWriter>
    createWriter(const std::string& path, const platform::graph::AudioFileFormat& format,
                 std::string& error) override;
    std::unique_ptr<platform::graph::AudioFileReader> openReader(const std::string& path,
                                                                 std::string& error) override;
};

} // namespace aur::test
