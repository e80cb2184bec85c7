#include "platform/audio/file_checks.h"

#include <algorithm>
#include <cctype>
#include <sys/stat.h>

namespace platform::audio {

std::optional<std::string> fileProblem(const std::string& path)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0)
        return "file not found";
    if (S_ISDIR(st.st_mode))
        return "is a folder, not an audio file";
    if (st.st_size == 0)
        return "file is empty";
    return std::nullopt;
}

std::string lowerExtension(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

} // namespace platform::audio
