#pragma once

// Helpers the benchmark programs share.
#include "platform/audio/m4a_codec.h"
#include "platform/audio/sndfile_codec.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <random>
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

// Runs a shell command; a failure ends the benchmark.
inline void run(const std::string& command)
{
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

// A speech-like test signal: a few drifting tones over low noise, different on each side.
inline void writeSource(const std::string& path, double rate, double lengthSeconds)
{
    std::string error;
    auto writer = platform::audio::createSndfileWriter(path, {rate, 2},
                                                       platform::audio::SampleEncoding::Float32, error);
    if (!writer) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    std::mt19937 rng(1);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    const auto total = static_cast<std::int64_t>(rate * lengthSeconds);
    constexpr std::int64_t block = 4800;
    std::vector<float> left(block), right(block);
    const float* ptrs[2] = {left.data(), right.data()};
    for (std::int64_t done = 0; done < total; done += block) {
        for (std::int64_t i = 0; i < block; ++i) {
            const double t = static_cast<double>(done + i) / rate;
            const double f = 220.0 + 80.0 * std::sin(2 * std::numbers::pi * 0.3 * t);
            left[static_cast<std::size_t>(i)] =
                static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * f * t)) + noise(rng);
            right[static_cast<std::size_t>(i)] =
                static_cast<float>(0.2 * std::sin(2 * std::numbers::pi * 1.5 * f * t)) + noise(rng);
        }
        if (!writer->write(ptrs, std::min(block, total - done))) {
            std::fprintf(stderr, "%s\n", writer->error().c_str());
            std::exit(1);
        }
    }
    writer->close();
}

} // namespace bench
