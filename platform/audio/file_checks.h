#pragma once

#include <optional>
#include <string>

namespace platform::audio {

// Why a path cannot be an audio file before any library looks at it: "file not found", "is a folder, not an
// audio file" or "file is empty"; nothing when it is a non-empty file. Any thread.
std::optional<std::string> fileProblem(const std::string& path);

// Opens path for reading when it is a regular file (following links): the check is made on the opened
// descriptor, and the open never blocks (a FIFO or a device under an audio file's name would stop the reader
// for good). The descriptor (close-on-exec, blocking reads), or -1 with the reason in error. Any thread.
int openRegularForReading(const std::string& path, std::string& error);

// The extension of the last path component in lower case, without the dot; empty when there is none.
std::string lowerExtension(const std::string& path);

} // namespace platform::audio
