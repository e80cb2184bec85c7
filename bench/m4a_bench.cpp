// Converting a ten-minute raw recording to M4A, and probing the durations of a folder of recordings, each
// measured against the ffmpeg tools doing the same in the same run. Prints `ratio NAME peer/ours`.
#include "bench/bench_support.h"
#include "platform/audio/codec_file_factory.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace platform::audio;
using bench::seconds;

namespace {

void run(const std::string& command)
{
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

// A speech-like test signal: a few drifting tones over low noise, different on each side.
void writeSource(const std::string& path, double rate, double lengthSeconds)
{
    std::string error;
    auto writer = createSndfileWriter(path, {rate, 2}, SampleEncoding::Float32, error);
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

} // namespace

int main()
{
    char pattern[] = "/tmp/bench_m4a.XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const fs::path dir(pattern);
    const std::string in = (dir / "in.caf").string();
    writeSource(in, 48000, 600);

    // Conversion: best of two runs each, interleaved so both see the same machine load.
    double ours = 1e30, peer = 1e30;
    for (int round = 0; round < 2; ++round) {
        ours = std::min(ours, seconds([&] {
                            std::string error;
                            if (!convertToM4a(in, (dir / "ours.m4a").string(), M4aSettings{}, error)) {
                                std::fprintf(stderr, "%s\n", error.c_str());
                                std::exit(1);
                            }
                        }));
        peer = std::min(peer, seconds([&] {
                            run("ffmpeg -nostdin -v error -y -i '" + in + "' -c:a aac -b:a 128k -ar 48000 '" +
                                (dir / "peer.m4a").string() + "'");
                        }));
    }
    std::printf("m4a conversion of 10 min: ours %.2f s, ffmpeg %.2f s\n", ours, peer);
    std::printf("ratio m4a_vs_ffmpeg %.3f\n", peer / ours);

    // Probes: 200 short recordings of different lengths.
    const std::vector<std::string> files = bench::writeRecordings(dir.string(), 200);
    if (files.empty())
        return 1;
    double probeOurs = 1e30;
    for (int round = 0; round < 3; ++round) {
        probeOurs = std::min(probeOurs, seconds([&] {
                                 for (const auto& f : files) {
                                     std::string error;
                                     if (!probeDurationSeconds(f, error)) {
                                         std::fprintf(stderr, "%s\n", error.c_str());
                                         std::exit(1);
                                     }
                                 }
                             }));
    }
    const double probePeer = seconds([&] {
        for (const auto& f : files)
            run("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + f + "' >/dev/null");
    });
    std::printf("duration probes of 200 m4a files: ours %.4f s, ffprobe %.3f s\n", probeOurs, probePeer);
    std::printf("ratio probe_vs_ffprobe %.1f\n", probePeer / probeOurs);

    fs::remove_all(dir);
    return 0;
}
