/*
 * Chooses the codec for a file by its path. M4A writers go to the AAC encoder, and CAF and WAV
 * paths go to libsndfile for both writing and reading. Reading any other file goes through the
 * decoder, and so does measuring its duration, through the container. createWriterBy() differs
 * from createWriter() only on libsndfile paths, where it passes the creator on.
 */
#include "platform/audio/codec_file_factory.h"

#include "platform/audio/file_checks.h"

namespace platform::audio {

std::unique_ptr<graph::AudioFileWriter> CodecFileFactory::createWriter(const std::string& path,
                                                                       const graph::AudioFileFormat& format,
                                                                       std::string& error)
{
    // The extension test comes first, so an .m4a path is never handed to libsndfile.
    if (lowerExtension(path) == "m4a") {
        M4aSettings settings;
        settings.sampleRate = 0; // the frames' own rate
        settings.bitRate = options_.m4aBitRate;
        return createM4aWriter(path, format, settings, error);
    }
    if (isSndfileContainer(path))
        return createSndfileWriter(path, format, options_.wavEncoding, error);
    // For writing, every other extension fails: no writer, with the reason in error.
    error = path + ": cannot write this file type (use .caf, .wav or .m4a)";
    return nullptr;
}

std::unique_ptr<graph::AudioFileWriter> CodecFileFactory::createWriterBy(const std::string& path,
                                                                         const graph::AudioFileFormat& format,
                                                                         const std::string& creator,
                                                                         std::string& error)
{
    if (isSndfileContainer(path))
        return createSndfileWriter(path, format, options_.wavEncoding, error, creator);
    // M4A and unknown paths fall back to createWriter(), which drops the creator.
    return createWriter(path, format, error);
}

std::unique_ptr<graph::AudioFileReader> CodecFileFactory::openReader(const std::string& path,
                                                                     std::string& error)
{
    if (isSndfileContainer(path))
        return openSndfileReader(path, error);
    // Anything other than CAF or WAV goes to the decoder, so a reader can open files that no
    // writer here makes.
    return openDecoder(path, 0.0, error);
}

std::optional<double> probeDurationSeconds(const std::string& path, std::string& error)
{
    // Only headers are read on either path; the reason for a missing value is left in error by the
    // callee.
    if (isSndfileContainer(path))
        return sndfileDurationSeconds(path, error);
    return containerDurationSeconds(path, error);
}

} // namespace platform::audio
