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
using bench::run;
using bench::seconds;
using bench::writeSource;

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
