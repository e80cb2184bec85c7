#pragma once

#include "platform/graph/audio_file.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::audio {

// Everything FFmpeg does for the app: M4A (AAC in the iPod flavour of MP4) encoding, decoding of any file
// FFmpeg reads, and container duration probes. All functions run on any thread except the audio thread, throw
// nothing, and report failures as text that names the file and what went wrong.

struct M4aSettings
{
    int sampleRate = 48000;
    int bitRate = 128000;
    int channels = 2;
};

// Called with the fraction done, 0..1, on the converting thread.
using ProgressFn = std::function<void(double fraction)>;

// Converts inputPath (any format FFmpeg reads, e.g. a raw CAF recording) to an M4A file at outputPath,
// resampled to settings.sampleRate. The output is written under a temporary name in the same folder and
// renamed into place (replacing an existing file) only on success: a failed or cancelled conversion leaves no
// file behind. Setting *cancel makes the conversion end soon with an error.
bool convertToM4a(const std::string& inputPath, const std::string& outputPath, const M4aSettings& settings,
                  std::string& error, const ProgressFn& progress = {},
                  const std::atomic<bool>* cancel = nullptr);

// A streaming M4A writer fed with planar float frames of the given format (the offline render). Frames are
// resampled to settings.sampleRate (0 keeps the input's rate). The file appears at path (replacing an
// existing one) when close() or the destructor finishes it; a writer that failed leaves nothing.
std::unique_ptr<graph::AudioFileWriter> createM4aWriter(const std::string& path,
                                                        const graph::AudioFileFormat& input,
                                                        const M4aSettings& settings, std::string& error);

// Decodes any file FFmpeg reads into planar float, resampled to outputRate (0 keeps the file's rate), with
// the file's channel count. Seeking is accurate to a few frames.
std::unique_ptr<graph::AudioFileReader> openDecoder(const std::string& path, double outputRate,
                                                    std::string& error);

// The "title" tag of a file (container or audio stream metadata); nothing when it has none or cannot be read.
std::optional<std::string> titleTag(const std::string& path);

// The length the player plays, read by the player's own reader (openDecoder): nothing, with the reason, when
// the player cannot open the file; 0 when it can but the file does not say how long it is.
std::optional<double> playableSeconds(const std::string& path, std::string& error);

// The duration the container declares, read from the headers without decoding.
std::optional<double> containerDurationSeconds(const std::string& path, std::string& error);

// The first picture of a file's first video track as 8-bit RGB rows (width x height x 3 bytes), as coded
// (the track's turn is not applied). Nothing, with the reason, when the file has no picture that can be read.
struct VideoFrame
{
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};
std::optional<VideoFrame> firstVideoFrame(const std::string& path, std::string& error);

} // namespace platform::audio
