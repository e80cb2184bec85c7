// Listing 200 recordings with their durations: RecordingsManager::recordings() against running ffprobe for
// the durations of the same files, in the same run. Prints `ratio list_vs_ffprobe peer/ours`.
#include "bench/bench_support.h"
#include "engine/ov_audio_engine.h"
#include "engine/recordings_manager.h"
#include "platform/audio/m4a_codec.h"
#include "platform/core/app_paths.h"
#include "platform/core/console.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace Aurivander;

using bench::seconds;

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    QCoreApplication app(argc, argv);
    platform::Console::setSink([](platform::Console::Kind, const QString&) {});
    OVAudioEngine::setSharedParts({});

    const std::vector<std::string> files =
        bench::writeRecordings(platform::AppPaths::documents().toStdString(), 200);
    if (files.empty())
        return 1;

    double ours = 1e30;
    for (int round = 0; round < 3; ++round)
        ours = std::min(ours, seconds([] {
                            if (RecordingsManager::shared().recordings().size() != 200)
                                std::exit(1);
                        }));
    const double peer = seconds([&] {
        for (const auto& f : files) {
            const std::string command =
                "ffprobe -v error -show_entries format=duration -of csv=p=0 '" + f + "' >/dev/null";
            if (std::system(command.c_str()) != 0)
                std::exit(1);
        }
    });
    std::printf("listing 200 m4a recordings: ours %.4f s, ffprobe %.3f s\n", ours, peer);
    std::printf("ratio list_vs_ffprobe %.1f\n", peer / ours);
    return 0;
}
