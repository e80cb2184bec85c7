// Rendering a ten-minute file through the playback chain to M4A at -3 dB, against ffmpeg transcoding the same
// file with a volume filter at the same bit rate, in the same run. Prints `ratio render_vs_ffmpeg peer/ours`.
#include "bench/bench_support.h"
#include "engine/playback_engine.h"
#include "platform/core/console.h"
#include "platform/audio/sndfile_codec.h"

#include <QCoreApplication>
#include <QUrl>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using bench::seconds;

namespace {

void run(const std::string& command)
{
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

// Music-like material: a few drifting tones over low noise, different on each side.
void writeSource(const std::string& path, double rate, double lengthSeconds)
{
    std::string error;
    auto writer = platform::audio::createSndfileWriter(path, {rate, 2}, platform::audio::SampleEncoding::Float32,
                                                       error);
    if (!writer) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    const auto total = static_cast<std::int64_t>(rate * lengthSeconds);
    constexpr std::int64_t block = 4800;
    std::vector<float> left(block), right(block);
    const float* ptrs[2] = {left.data(), right.data()};
    for (std::int64_t done = 0; done < total; done += block) {
        for (std::int64_t i = 0; i < block; ++i) {
            const double t = static_cast<double>(done + i) / rate;
            const double f = 330.0 + 110.0 * std::sin(2 * std::numbers::pi * 0.2 * t);
            left[static_cast<std::size_t>(i)] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * f * t)) + noise(rng);
            right[static_cast<std::size_t>(i)] =
                static_cast<float>(0.25 * std::sin(2 * std::numbers::pi * 1.25 * f * t)) + noise(rng);
        }
        if (!writer->write(ptrs, std::min(block, total - done))) {
            std::fprintf(stderr, "%s\n", writer->error().c_str());
            std::exit(1);
        }
    }
    writer->close();
}

} // namespace

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/bench_render.XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const fs::path dir(pattern);
    // The render writes into the app's private temporary folder: keep it inside this run's folder.
    setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    QCoreApplication app(argc, argv);
    // The render prints one progress line per block; kept off the benchmark's report.
    platform::Console::setSink([](platform::Console::Kind, const QString&) {});
    const std::string in = (dir / "in.wav").string();
    writeSource(in, 48000, 600);

    OVBasePackage::OVAudioEngine engine({});
    engine.setup();
    if (!engine.load(QUrl::fromLocalFile(QString::fromStdString(in))))
        return 1;
    OVBasePackage::OVExportConfiguration configuration;
    configuration.audioFormat = OVBasePackage::OVExportAudioFormat::m4a;
    configuration.duck3DB = true;

    // Best of two runs each, interleaved so both see the same machine load.
    double ours = 1e30, peer = 1e30;
    for (int round = 0; round < 2; ++round) {
        ours = std::min(ours, seconds([&] {
                            if (!engine.renderFile(configuration, QStringLiteral("bench"), 0.0)) {
                                std::fprintf(stderr, "render failed\n");
                                std::exit(1);
                            }
                        }));
        peer = std::min(peer, seconds([&] {
                            run("ffmpeg -nostdin -v error -y -i '" + in +
                                "' -af volume=0.81 -c:a aac -b:a 256k -ar 48000 '" + (dir / "peer.m4a").string() + "'");
                        }));
    }
    std::printf("render of 10 min to m4a: ours %.2f s, ffmpeg %.2f s\n", ours, peer);
    std::printf("ratio render_vs_ffmpeg %.3f\n", peer / ours);
    fs::remove_all(dir);
    return 0;
}
