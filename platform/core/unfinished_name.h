#pragma once

#include <string>
#include <string_view>

namespace platform {

// Files the app writes before they are complete carry a name no file of the user's has: "." + the final
// name + "." + six random letters or digits + ".aurivander-part", beside the final file (a move into place
// stays on one file system). Only names of that form are ever removed as unfinished work of the app. Plain
// C++ (no Qt), so that the codecs name their part files the same way. Any thread.
inline constexpr std::string_view kUnfinishedSuffix = ".aurivander-part";

// A mkstemps()/mkostemps() pattern for a file on its way to finalPath; the suffix is kUnfinishedSuffix.
// A long final name is shortened in the pattern, so the unfinished name stays within 255 bytes.
inline std::string unfinishedPattern(const std::string& finalPath)
{
    const auto slash = finalPath.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : finalPath.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);
    constexpr std::size_t kMaxKept = 255 - 1 - 7 - kUnfinishedSuffix.size();
    if (name.size() > kMaxKept)
        name.resize(kMaxKept);
    return folder + "." + name + ".XXXXXX" + std::string(kUnfinishedSuffix);
}

// Whether a folder entry's name is of the form unfinishedPattern() makes.
inline bool isUnfinishedName(std::string_view name)
{
    if (name.size() < 1 + 1 + 7 + kUnfinishedSuffix.size() || name.front() != '.' ||
        name.substr(name.size() - kUnfinishedSuffix.size()) != kUnfinishedSuffix)
        return false;
    const std::string_view random = name.substr(name.size() - kUnfinishedSuffix.size() - 7, 7);
    if (random.front() != '.')
        return false;
    for (const char c : random.substr(1))
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

} // namespace platform
