#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform::graph {

// Audio files as the graph sees them: planar 32-bit float frames. The graph never names a file library; the
// composition root hands it factories backed by platform/audio. Not for the audio thread: the recorder writes
// from its writer thread and the file player reads ahead on a worker.

struct AudioFileFormat
{
    double sampleRate = 48000.0;
    int channels = 2;
};

class AudioFileWriter
{
public:
    virtual ~AudioFileWriter() = default;
    // Appends numFrames frames, one pointer per channel. False (with the reason in error()) on failure.
    virtual bool write(const float* const* channels, std::int64_t numFrames) = 0;
    // Finishes the file (headers, sizes). Idempotent.
    virtual bool close() = 0;
    virtual std::string error() const = 0;
    // Whether the last failure was the file system refusing more data (full, over quota, over the size
    // limit), which more room would mend.
    virtual bool outOfSpace() const { return false; }
};

class AudioFileReader
{
public:
    virtual ~AudioFileReader() = default;
    virtual AudioFileFormat format() const = 0;
    virtual std::int64_t lengthFrames() const = 0;
    virtual bool seek(std::int64_t frame) = 0;
    // Reads up to numFrames frames into the channel pointers; returns frames read, 0 at the end, -1 on error.
    virtual std::int64_t read(float* const* channels, std::int64_t numFrames) = 0;
    virtual std::string error() const = 0;
};

// Makes writers and readers for paths; "caf" and "wav" at least. Errors come back as null plus text.
class AudioFileFactory
{
public:
    virtual ~AudioFileFactory() = default;
    virtual std::unique_ptr<AudioFileWriter>
    createWriter(const std::string& path, const AudioFileFormat& format, std::string& error) = 0;
    virtual std::unique_ptr<AudioFileReader> openReader(const std::string& path, std::string& error) = 0;
    // A writer that keeps creator (the program making the file) in the file's information where the
    // container has a place for it; factories without such a place make a plain writer.
    virtual std::unique_ptr<AudioFileWriter> createWriterBy(const std::string& path,
                                                            const AudioFileFormat& format,
                                                            const std::string& creator, std::string& error)
    {
        (void)creator;
        return createWriter(path, format, error);
    }
};

} // namespace platform::graph
