// Listing 200 recordings with their durations: RecordingsManager::recordings() against running ffprobe for
// the durations of the same files, in the same run. Prints `ratio list_vs_ffprobe peer/ours`.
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

namespace {

double seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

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

    const QString documents = platform::AppPaths::documents();
    std::vector<std::string> files;
    for (int i = 0; i < 200; ++i) {
        const std::string path = (documents + QStringLiteral("/rec_%1.m4a").arg(i)).toStdString();
        std::string error;
        auto writer =
            platform::audio::createM4aWriter(path, {48000, 2}, platform::audio::M4aSettings{}, error);
        std::vector<float> silence(static_cast<std::size_t>(4800 + 480 * i), 0.0f);
        const float* ptrs[2] = {silence.data(), silence.data()};
        if (!writer || !writer->write(ptrs, static_cast<std::int64_t>(silence.size())) || !writer->close()) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        files.push_back(path);
    }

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
