// Rendering a ten-minute file through the playback chain to M4A at -3 dB, against ffmpeg transcoding the same
// file with a volume filter at the same bit rate, in the same run. Prints `ratio render_vs_ffmpeg peer/ours`.
#include "bench/bench_support.h"
#include "engine/playback_engine.h"
#include "platform/core/console.h"

#include <QCoreApplication>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using bench::run;
using bench::seconds;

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
    bench::writeSource(in, 48000, 600);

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
                                "' -af volume=0.81 -c:a aac -b:a 256k -ar 48000 '" +
                                (dir / "peer.m4a").string() + "'");
                        }));
    }
    std::printf("render of 10 min to m4a: ours %.2f s, ffmpeg %.2f s\n", ours, peer);
    std::printf("ratio render_vs_ffmpeg %.3f\n", peer / ours);
    fs::remove_all(dir);
    return 0;
}
