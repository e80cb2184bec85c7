#include "platform/audio/codec_file_factory.h"

#include <algorithm>
#include <cctype>

namespace platform::audio {

namespace {

bool hasExtension(const std::string& path, const char* ext)
{
    const auto dot = path.find_last_of('.');
    const auto slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    std::string own = path.substr(dot + 1);
    std::transform(own.begin(), own.end(), own.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return own == ext;
}

} // namespace

std::unique_ptr<graph::AudioFileWriter> CodecFileFactory::createWriter(const std::string& path,
                                                                       const graph::AudioFileFormat& format,
                                                                       std::string& error)
{
    if (hasExtension(path, "m4a")) {
        M4aSettings settings;
        settings.sampleRate = 0; // the frames' own rate
        settings.bitRate = options_.m4aBitRate;
        return createM4aWriter(path, format, settings, error);
    }
    if (isSndfileContainer(path))
        return createSndfileWriter(path, format, options_.wavEncoding, error);
    error = path + ": cannot write this file type (use .caf, .wav or .m4a)";
    return nullptr;
}

std::unique_ptr<graph::AudioFileReader> CodecFileFactory::openReader(const std::string& path, std::string& error)
{
    if (isSndfileContainer(path))
        return openSndfileReader(path, error);
    return openDecoder(path, 0.0, error);
}

std::optional<double> probeDurationSeconds(const std::string& path, std::string& error)
{
    if (isSndfileContainer(path))
        return sndfileDurationSeconds(path, error);
    return containerDurationSeconds(path, error);
}

} // namespace platform::audio
