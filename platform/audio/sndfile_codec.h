#pragma once

#include "platform/graph/audio_file.h"

#include <memory>
#include <optional>
#include <string>

namespace platform::audio {

// CAF and WAV files through libsndfile; the container follows the extension (".caf" or ".wav", any case).
// Any thread except the audio thread; nothing is thrown, failures come back as text naming the file.

// How a file stores its samples (frames always travel as float).
enum class SampleEncoding { Float32, Pcm16, Pcm24, Pcm32, Float64 };

// The integer encodings clip samples outside [-1, 1] instead of wrapping. A creator, when given, is kept as
// the file's software.
std::unique_ptr<graph::AudioFileWriter> createSndfileWriter(const std::string& path,
                                                            const graph::AudioFileFormat& format,
                                                            SampleEncoding encoding, std::string& error,
                                                            const std::string& creator = {});

std::unique_ptr<graph::AudioFileReader> openSndfileReader(const std::string& path, std::string& error);

// How the CAF or WAV file at path stores its samples; none (and the reason) when it cannot be read or uses
// an encoding outside SampleEncoding.
std::optional<SampleEncoding> sndfileEncoding(const std::string& path, std::string& error);

// Frame count over sample rate, from the header.
std::optional<double> sndfileDurationSeconds(const std::string& path, std::string& error);

// True when the extension of path names a container this adapter handles.
bool isSndfileContainer(const std::string& path);

} // namespace platform::audio
