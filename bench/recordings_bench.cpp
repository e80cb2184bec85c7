// The recordings store and the recordings list over large libraries, each beside a peer in the same run:
// - 200 recordings listed with their durations against running ffprobe for the same durations
//   (`ratio list_vs_ffprobe peer/ours`);
// - 10,000 recordings: the store's listing (first and again, when the durations are known) against `ls -l`
//   over the same folder (`ratio list_vs_ls`), the list screen from its construction to its first painted
//   rows offscreen (`list open 10000 SECONDS`), until every row has its duration, and the memory it takes.
#include "bench/bench_support.h"
#include "engine/ov_audio_engine.h"
#include "engine/recording_conversions.h"
#include "engine/recordings_manager.h"
#include "platform/audio/codec_file_factory.h"
#include "platform/audio/m4a_codec.h"
#include "platform/core/app_paths.h"
#include "platform/core/console.h"
#include "platform/core/main_queue.h"
#include "platform/graph/node_recorder.h"
#include "screens/list_view_controller.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include <unistd.h>

using namespace Aurivander;

using bench::seconds;

namespace {

constexpr int kLargeLibrary = 10000;

// Resident memory of this process in megabytes.
double residentMegabytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// Notes when a widget has been painted.
class PaintSeen : public QObject
{
public:
    bool seen = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            seen = true;
        return QObject::eventFilter(watched, event);
    }
};

void compareWithFfprobe()
{
    const std::vector<std::string> files =
        bench::writeRecordings(platform::AppPaths::documents().toStdString(), 200);
    if (files.empty())
        std::exit(1);
    double ours = 1e30;
    for (int round = 0; round < 3; ++round)
        ours = std::min(
            ours, seconds([] {
                // A fresh store each round: every duration is read, none remembered.
                if (RecordingsManager(nullptr, std::make_shared<RecordingDurations>()).recordings().size() !=
                    200)
                    std::exit(1);
            }));
    const double peer = seconds([&] {
        for (const auto& f : files)
            bench::run("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + f + "' >/dev/null");
    });
    std::printf("listing 200 m4a recordings: ours %.4f s, ffprobe %.3f s\n", ours, peer);
    std::printf("ratio list_vs_ffprobe %.1f\n", peer / ours);
    for (const auto& f : files)
        std::filesystem::remove(f);
}

void largeLibrary()
{
    const std::string folder = platform::AppPaths::documents().toStdString();
    const std::vector<std::string> model = bench::writeRecordings(folder, 1);
    if (model.empty())
        std::exit(1);
    for (int i = 1; i < kLargeLibrary; ++i)
        std::filesystem::copy_file(model.front(), folder + "/rec_" + std::to_string(i) + ".m4a");

    RecordingsManager& store = RecordingsManager::shared();
    const double first = seconds([&] {
        if (store.recordings().size() != kLargeLibrary)
            std::exit(1);
    });
    double again = 1e30;
    for (int round = 0; round < 3; ++round)
        again = std::min(again, seconds([&] { (void)store.recordings(); }));
    double ls = 1e30;
    for (int round = 0; round < 3; ++round)
        ls = std::min(ls, seconds([&] { bench::run("ls -l '" + folder + "' >/dev/null"); }));
    std::printf("listing %d recordings: first %.3f s, again %.3f s, ls -l %.3f s\n", kLargeLibrary, first,
                again, ls);
    std::printf("ratio list_vs_ls %.2f\n", ls / again);
}

// The start-up's look for what an interrupted run left, in a documents folder of 10,000 recordings: with
// no raw file left (the usual start) and with one.
void startupScan()
{
    // A raw folder of its own: the shared engine holds the app's one.
    const QString rawFolder = platform::AppPaths::library() + QStringLiteral("/raw");
    QDir().mkpath(rawFolder);
    platform::ManualQueue queue;
    const auto scan = [&] {
        RecordingConversions conversions(
            [](const QString&, const QString&, QString&, const std::atomic<bool>&) { return true; }, queue,
            {});
        return seconds([&] { conversions.recoverInterrupted(rawFolder); });
    };
    const double clean = scan();
    {
        // A raw file as the recorder leaves it (its mark in it), a second of silence.
        std::string error;
        auto writer = platform::audio::CodecFileFactory().createWriterBy(
            (rawFolder + QStringLiteral("/left.caf")).toStdString(), {48000.0, 2},
            platform::graph::NodeRecorder::fileMark("left.caf"), error);
        std::vector<float> silence(48000, 0.0f);
        const float* channels[] = {silence.data(), silence.data()};
        if (!writer || !writer->write(channels, 48000) || !writer->close())
            std::exit(1);
    }
    const double left = scan();
    queue.drain();
    std::printf("startup scan %d recordings: %.4f s with no raw file left, %.4f s with one\n", kLargeLibrary,
                clean, left);
}

// The list screen over a library none of whose durations are known yet (its first opening after the app
// started).
void listScreen()
{
    // The app shows its main screen before the list: the fonts and the style are loaded by then.
    {
        QLabel shown(QStringLiteral("Recordings"));
        PaintSeen painted;
        shown.installEventFilter(&painted);
        shown.show();
        while (!painted.seen)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    RecordingsManager::shared().durations()->clear();
    const double rssBefore = residentMegabytes();
    QElapsedTimer clock;
    clock.start();
    auto* list = new ListViewController(OVAudioEngine::shared());
    list->resize(390, 844);
    PaintSeen painted;
    list->beginAppearance(true, false);
    list->show();
    list->table->viewport()->installEventFilter(&painted);
    while (!painted.seen)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    QApplication::processEvents(); // the paint itself ends
    const double open = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    list->endAppearance(true, false);
    const double rssOpen = residentMegabytes();
    std::printf("list open %d %.3f\n", kLargeLibrary, open);
    while (!list->allDurationsKnown() && clock.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    const double filled = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    const double rssFilled = residentMegabytes();
    std::printf("list durations %d %.3f\n", kLargeLibrary, filled);
    std::printf("list rss growth %d rows: %.1f MB open, %.1f MB with durations\n", kLargeLibrary,
                rssOpen - rssBefore, rssFilled - rssBefore);
    std::printf("rss_growth_mb list_10000 %.1f\n", rssFilled - rssBefore);
    delete list;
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::Console::setSink([](platform::Console::Kind, const QString&) {});
    OVAudioEngine::setSharedParts({});

    compareWithFfprobe();
    largeLibrary();
    startupScan();
    listScreen();
    return 0;
}
