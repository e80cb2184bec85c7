#pragma once

#include <optional>
#include <string>

namespace platform::audio {

// Why a path cannot be an audio file before any library looks at it: "file not found", "is a folder, not an
// audio file" or "file is empty"; nothing when it is a non-empty file. Any thread.
std::optional<std::string> fileProblem(const std::string& path);

// The extension of the last path component in lower case, without the dot; empty when there is none.
std::string lowerExtension(const std::string& path);

} // namespace platform::audio
