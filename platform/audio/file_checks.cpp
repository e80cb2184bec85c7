/*
 * Checks on a path before an audio library reads it: a stat-based reason it cannot be an audio
 * file, a non-blocking open that accepts only regular files, and the lower-cased extension of the
 * last path component.
 */
#include "platform/audio/file_checks.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

int openRegularForReading(const std::string& path, std::string& error)
{
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; O_NOCTTY keeps a terminal
    // from becoming the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error =
            errno == ENOENT ? "file not found" : std::string("cannot open (") + std::strerror(errno) + ")";
        return -1;
    }
    struct stat st
    {
    };
    // When fstat fails, st stays zeroed, so S_ISDIR is false and the reason becomes "is not a
    // regular file".
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? "is a folder, not an audio file" : "is not a regular file";
        ::close(fd);
        return -1;
    }
    // Blocking mode is restored for reads; if F_GETFL fails, the descriptor is returned still
    // non-blocking.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

std::string lowerExtension(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "/a.b/c" gives "" and "x/Song.WAV" gives
    // "wav". A trailing dot gives "".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

} // namespace platform::audio
