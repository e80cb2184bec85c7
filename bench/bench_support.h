#pragma once

// Helpers the benchmark programs share.
#include "platform/audio/m4a_codec.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace bench {

// Wall-clock seconds a piece of work takes.
inline double seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// `count` short M4A recordings of different lengths (0.1 s + 10 ms × i of silence) in folder, named
// rec_<i>.m4a; their paths, or none when one cannot be written.
inline std::vector<std::string> writeRecordings(const std::string& folder, int count)
{
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        const std::string path = folder + "/rec_" + std::to_string(i) + ".m4a";
        std::string error;
        auto writer =
            platform::audio::createM4aWriter(path, {48000, 2}, platform::audio::M4aSettings{}, error);
        std::vector<float> silence(static_cast<std::size_t>(4800 + 480 * i), 0.0f);
        const float* ptrs[2] = {silence.data(), silence.data()};
        if (!writer || !writer->write(ptrs, static_cast<std::int64_t>(silence.size())) || !writer->close()) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return {};
        }
        files.push_back(path);
    }
    return files;
}

} // namespace bench
