// The engine driven by the offline device: identity, block sizes, plan swaps, recorder, taps.
#include "graph_fixture.h"

#include "platform/audio/codec_file_factory.h"
#include "platform/graph/file_player.h"
#include "platform/graph/node_recorder.h"
#include "platform/graph/tap_sink.h"
#include "platform/graph/tap_worker.h"
#include "tests/support/audio_files/stalling_files.h"
#include "tests/support/event_wait/condition_wait.h"

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace aur::test {
namespace {

namespace fs = std::filesystem;

struct TempDir
{
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "aur-graph-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path); }
    std::string file(const std::string& name) const { return (fs::path(path) / name).string(); }
    std::string path;
};

struct Rig
{
    explicit Rig(int bufferFrames = 256)
    {
        device = std::make_shared<OfflineDevice>();
        engine = AudioEngine::make(std::make_shared<DeviceHost>(device));
        Settings::setSampleRate(48000.0);
        int step = 0;
        while (Settings::frames(static_cast<Settings::BufferLength>(step)) < bufferFrames && step < 7)
            ++step;
        Settings::setBufferLength(static_cast<Settings::BufferLength>(step));
    }
    // Runs `frames` through the engine and returns the captured output.
    const std::vector<std::vector<float>>& run(std::int64_t frames)
    {
        device->setLength(frames);
        std::string error;
        EXPECT_TRUE(engine->start(error)) << error;
        EXPECT_TRUE(device->waitUntilDone(60.0));
        engine->stop();
        return device->captured();
    }
    std::shared_ptr<OfflineDevice> device;
    std::shared_ptr<AudioEngine> engine;
};

TEST(GraphEngine, IdentitySettingsReproduceTheInputExactlyWithoutDelay)
{
    TempDir dir;
    const std::string noise = dir.file("noise.wav");
    writeNoiseFile(noise, 48000, 0.5f);
    const auto input = readFile(noise);

    {
        Rig rig;
        WavFiles files;
        std::string error;
        rig.device->setReader(files.openReader(noise, error));
        ListeningChain chain(rig.engine->inputNode());
        rig.engine->setOutput(chain.output);
        const auto& out = rig.run(48000);
        ASSERT_EQ(out[0].size(), 48000u);
        EXPECT_EQ(out[0], input[0]);
        EXPECT_EQ(out[1], input[1]);
    }
    {
        Rig rig;
        rig.device->setSource({OfflineDevice::Signal::Impulse, 0, 0.75f, 1, 1000});
        ListeningChain chain(rig.engine->inputNode());
        rig.engine->setOutput(chain.output);
        const auto& out = rig.run(4800);
        for (std::size_t i = 0; i < out[0].size(); ++i)
            ASSERT_EQ(out[0][i], i == 1000 ? 0.75f : 0.0f) << i;
    }
}

TEST(GraphEngine, OutputDoesNotDependOnBlockSizeNorOnStreamingToAFile)
{
    TempDir dir;
    const std::string noise = dir.file("noise.wav");
    writeNoiseFile(noise, 24000, 0.25f);
    std::vector<std::vector<float>> reference;
    const std::vector<std::vector<int>> patterns = {{4096}, {1}, {7}, {64}, {1, 7, 64, 333, 4096}};
    for (const auto& pattern : patterns) {
        Rig rig;
        WavFiles files;
        std::string error;
        rig.device->setReader(files.openReader(noise, error));
        rig.device->setBlockSizes(pattern);
        ListeningChain chain(rig.engine->inputNode());
        chain.allActive();
        rig.engine->setOutput(chain.output);
        const auto out = rig.run(24000);
        if (reference.empty()) {
            reference = out;
            float peak = 0;
            for (float v : out[0])
                peak = std::max(peak, std::abs(v));
            EXPECT_GT(peak, 0.01f); // the chain really renders
            continue;
        }
        EXPECT_EQ(out, reference) << "first block size " << pattern[0];
    }

    // Streamed to a file in chunks instead of captured: the same samples, none lost at the chunk edges.
    Rig rig;
    WavFiles files;
    std::string error;
    const std::string streamed = dir.file("streamed.wav");
    rig.device->setReader(files.openReader(noise, error));
    rig.device->setOutputWriter(files.createWriter(streamed, {48000.0, 2}, error));
    rig.device->setBlockSizes({1, 7, 64, 333, 4096});
    ListeningChain chain(rig.engine->inputNode());
    chain.allActive();
    rig.engine->setOutput(chain.output);
    EXPECT_TRUE(rig.run(24000)[0].empty());
    EXPECT_EQ(rig.device->writeError(), "");
    const auto file = readFile(streamed);
    EXPECT_EQ(file[0], reference[0]);
    EXPECT_EQ(file[1], reference[1]);
}

TEST(GraphEngine, WithoutCaptureDeviceThereIsNoInputNode)
{
    auto device = std::make_shared<OfflineDevice>();
    device->setHasInput(false);
    auto engine = AudioEngine::make(std::make_shared<DeviceHost>(device));
    EXPECT_EQ(engine->inputNode(), nullptr);
    EXPECT_EQ(AudioEngine::make()->inputNode(), nullptr);
    std::string error;
    EXPECT_FALSE(AudioEngine::make()->start(error)); // nothing to run on
    EXPECT_FALSE(error.empty());
}

TEST(GraphEngine, OutputIsClampedAndLevelsAreMeasured)
{
    Rig rig;
    rig.device->setSource({OfflineDevice::Signal::Sine, 1000, 0.5f, 1, 0});
    ListeningChain chain(rig.engine->inputNode());
    chain.booster->setGain(200.0f);
    AmplitudeTap rms(chain.micTracker, 1024);
    AmplitudeTap peak(chain.micTracker, 1024, AmplitudeTap::StereoMode::Left,
                      AmplitudeTap::AnalysisMode::Peak);
    rig.engine->setOutput(chain.output);
    rms.start();
    peak.start();
    const auto& out = rig.run(48000);
    TapWorker::instance().pollNow();
    for (float v : out[0])
        ASSERT_LE(std::abs(v), 1.0f);
    EXPECT_NEAR(rms.amplitude(), 0.5f / std::sqrt(2.0f), 0.01f);
    EXPECT_NEAR(peak.amplitude(), 0.5f, 0.01f);
    rms.stop();
    EXPECT_EQ(rms.amplitude(), 0.0f);
}

TEST(GraphEngine, TapDeliversWholeContiguousBlocksAndIsOnePerBus)
{
    Rig rig;
    rig.device->setSource({OfflineDevice::Signal::Noise, 0, 0.5f, 3, 0});
    rig.device->setBlockSizes({100, 37});
    ListeningChain chain(rig.engine->inputNode());
    rig.engine->setOutput(chain.output);
    std::vector<std::int64_t> times;
    std::string error;
    ASSERT_TRUE(chain.booster->installTap(
        0, 512,
        [&](const TapBuffer& b) {
            EXPECT_EQ(b.numFrames, 512);
            times.push_back(b.sampleTime);
        },
        error));
    EXPECT_FALSE(chain.booster->installTap(
        0, 256, [](const TapBuffer&) {}, error));
    EXPECT_FALSE(chain.mixer->installTap(
        1, 256, [](const TapBuffer&) {}, error));
    // At the pace of a real device: the tap worker has a block's time to take each one, as in the app (at five
    // times that pace, a sanitizer build on a busy machine fell behind and lost blocks).
    rig.device->setSpeed(1.0);
    rig.run(48000);
    TapWorker::instance().pollNow();
    chain.booster->removeTap(0);
    ASSERT_EQ(times.size(), 48000u / 512u);
    for (std::size_t i = 0; i < times.size(); ++i)
        EXPECT_EQ(times[i], static_cast<std::int64_t>(i) * 512);
    EXPECT_EQ(chain.booster->lastRenderSampleTime(), 48000);
}

TEST(GraphEngine, ATapWhoseHandlerStallsCountsWhatItLosesAndNeverMislabelsABlock)
{
    // The audio thread's side driven by hand in blocks of 100 frames (taps deliver 256), frame n carrying n;
    // the handler holds the tap thread until released, so the queue overflows in the middle of a block.
    std::mutex mutex;
    std::condition_variable released;
    bool hold = true;
    std::atomic<int> calls{0};
    std::vector<std::pair<std::int64_t, bool>> blocks; // sampleTime, every frame carried its own time
    auto sink = std::make_shared<TapSink>(256, 48000.0, [&](const TapBuffer& b) {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return !hold; });
        bool labelled = b.numFrames == 256;
        for (int i = 0; i < b.numFrames; ++i)
            labelled = labelled && static_cast<std::int64_t>(b.channels[0][i]) == b.sampleTime + i;
        blocks.emplace_back(b.sampleTime, labelled);
        ++calls;
    });
    std::int64_t time = 0;
    const auto feed = [&](std::int64_t frames) {
        std::vector<float> values(100);
        for (const std::int64_t end = time + frames; time < end; time += 100) {
            for (int i = 0; i < 100; ++i)
                values[static_cast<std::size_t>(i)] = static_cast<float>(time + i);
            const float* channels[2] = {values.data(), values.data()};
            sink->consume(channels, 100, time);
        }
    };
    feed(100000); // about 2 s against a queue of 16384 frames: most of it is lost
    EXPECT_GT(sink->droppedBlocks(), 0u);
    {
        std::lock_guard lock(mutex);
        hold = false;
    }
    released.notify_all();
    TapWorker::instance().pollNow(); // the queue drained
    feed(20000);                     // heard again
    TapWorker::instance().pollNow();
    sink->detach();
    std::lock_guard lock(mutex);
    ASSERT_GT(blocks.size(), 2u);
    std::int64_t expected = 0, jumps = 0;
    for (const auto& [start, labelled] : blocks) {
        EXPECT_TRUE(labelled) << "block at " << start;
        EXPECT_GE(start, expected);
        jumps += start > expected;
        expected = start + 256;
    }
    EXPECT_GE(jumps, 1);                    // the loss shows as a jump in time
    EXPECT_GT(blocks.back().first, 100000); // audio after the stall arrived
}

TEST(GraphEngine, PlanSwapsWhileRunningKeepTheAudioGoing)
{
    Rig rig(64);
    rig.device->setSource({OfflineDevice::Signal::Sine, 440, 0.5f, 1, 0});
    rig.device->setSpeed(20.0);
    ListeningChain chain(rig.engine->inputNode());
    rig.engine->setOutput(chain.output);
    rig.device->setLength(-1);
    std::string error;
    ASSERT_TRUE(rig.engine->start(error)) << error;
    for (int i = 0; i < 200; ++i) {
        if (i % 2)
            chain.output->addInput(chain.mixer);
        else
            chain.output->removeInput(chain.mixer);
        auto extra = std::make_shared<LowPassFilter>(chain.booster);
        chain.output->addInput(extra);
        chain.output->removeInput(extra);
        // The point: every swap lands while blocks render, so the next change waits for a rendered block.
        const auto rendered = rig.device->framesRendered();
        ASSERT_TRUE(
            testing_support::waitWithoutEvents([&] { return rig.device->framesRendered() > rendered; }));
    }
    // A cycle (a mixer fed by its own output) renders without its back edge instead of failing.
    chain.silencer->addInput(chain.output);
    chain.silencer->removeInput(chain.output);
    rig.engine->stop();
    EXPECT_GT(rig.device->framesRendered(), 0);
    for (float v : rig.device->captured()[0])
        ASSERT_TRUE(std::isfinite(v));
}

TEST(FilePlayer, StreamsAFileLongerThanItsReadAheadInRealTime)
{
    TempDir dir;
    const std::string song = dir.file("song.wav");
    writeNoiseFile(song, 4 * 48000, 0.5f); // longer than the read-ahead ring
    const auto file = readFile(song);
    Rig rig(128);
    // The file is read ahead on a worker thread; instrumented builds keep pace with the device at real time.
#ifdef AUR_SANITIZE
    rig.device->setSpeed(1.0);
#else
    rig.device->setSpeed(10.0);
#endif
    auto player = std::make_shared<FilePlayer>(std::make_shared<WavFiles>());
    std::string error;
    ASSERT_TRUE(player->load(song, error)) << error;
    int completions = 0;
    player->setCompletionHandler([&] { ++completions; });
    auto output = std::make_shared<Mixer>(std::vector<std::shared_ptr<Node>>{player});
    rig.engine->setOutput(output);
    player->play(0.0, -1.0);
    const auto& out = rig.run(5 * 48000);
    TapWorker::instance().pollNow();
    // Playback may begin a block or two late (the first read-ahead); after that every frame follows.
    std::size_t start = 0;
    while (start < 4800 && std::fpclassify(out[0][start]) == FP_ZERO)
        ++start;
    ASSERT_LT(start, 4800u);
    for (std::size_t i = 0; i < file[0].size(); ++i)
        ASSERT_EQ(out[0][start + i], file[0][i]) << i;
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(player->status(), FilePlayer::Status::Stopped);
}

TEST(NodeRecorder, RecordsTheOutputAndManagesItsFiles)
{
    TempDir dir;
    auto files = std::make_shared<WavFiles>();
    std::string error;
    EXPECT_EQ(NodeRecorder::make(nullptr, dir.path, files, true, error), nullptr);
    // A folder that cannot be made is found by the writer as it makes the first file (the caller never
    // waits on the disk): said with the folder, and nothing is recorded.
    auto nowhere = NodeRecorder::make(std::make_shared<Mixer>(), "/proc/no-such/dir", files, true, error);
    ASSERT_NE(nowhere, nullptr) << error;
    ASSERT_TRUE(nowhere->reset(error)) << error;
    ASSERT_TRUE(nowhere->record(error)) << error;
    ASSERT_TRUE(testing_support::waitWithoutEvents([&] { return nowhere->fileOpened().has_value(); }, 20000));
    EXPECT_FALSE(*nowhere->fileOpened());
    EXPECT_NE(nowhere->lastError().find("/proc/no-such/dir"), std::string::npos) << nowhere->lastError();
    nowhere.reset();

    Rig rig;
    rig.device->setSource({OfflineDevice::Signal::Noise, 0, 0.5f, 9, 0});
    ListeningChain chain(rig.engine->inputNode());
    rig.engine->setOutput(chain.output);
    std::string kept;
    {
        auto recorder = NodeRecorder::make(chain.output, dir.file("recordings"), files, true, error);
        ASSERT_TRUE(recorder) << error;
        ASSERT_TRUE(recorder->reset(error)) << error;
        ASSERT_TRUE(recorder->record(error)) << error;
        EXPECT_TRUE(recorder->isRecording());
        const auto out = rig.run(24000);
        recorder->stop(); // the writer finishes the file in the background
        EXPECT_FALSE(recorder->isRecording());
        EXPECT_NEAR(recorder->recordedDuration(), 0.5, 1e-9);
        ASSERT_TRUE(recorder->audioFile());
        const auto first = *recorder->audioFile();
        ASSERT_TRUE(recorder->finishedWait(first)(std::atomic<bool>{false}));
        EXPECT_EQ(readFile(first)[0], out[0]);
        EXPECT_EQ(recorder->droppedFrames(), 0u);

        // A reset drops the file it replaces; a released file survives resets and the recorder.
        ASSERT_TRUE(recorder->reset(error));
        ASSERT_TRUE(recorder->waitUntilIdle(20000));
        EXPECT_FALSE(fs::exists(first));
        ASSERT_TRUE(recorder->record(error));
        rig.run(4800);
        recorder->stop();
        kept = *recorder->audioFile();
        recorder->releaseFile(kept);
        ASSERT_TRUE(recorder->reset(error));
        ASSERT_TRUE(recorder->waitUntilIdle(20000));
        EXPECT_TRUE(fs::exists(kept));
        EXPECT_TRUE(fs::exists(*recorder->audioFile()));
    }
    // Discarding the recorder deleted what it still owned (its writer does so once the recorder is gone).
    const auto left = [&] {
        std::vector<fs::path> paths;
        for (const auto& entry : fs::directory_iterator(dir.file("recordings")))
            paths.push_back(entry.path());
        return paths;
    };
    testing_support::waitWithoutEvents([&] { return left().size() == 1; }, 20000);
    ASSERT_EQ(left().size(), 1u);
    EXPECT_EQ(left()[0].string(), kept);
}

// The memory fills while the disk takes nothing: the recording ends at that frame. Once the disk takes audio
// again, nothing recorded later is spliced in after the gap; and the next recording on the same recorder is
// whole again.
TEST(NodeRecorder, AnOverflowEndsTheRecordingThereAndTheNextOneIsWhole)
{
    TempDir dir;
    auto disk = std::make_shared<testing_support::StallingFiles>();
    std::string error;
    Rig rig;
    rig.device->setSource({OfflineDevice::Signal::Noise, 0, 0.5f, 9, 0});
    auto output = std::make_shared<Mixer>(std::vector<std::shared_ptr<Node>>{rig.engine->inputNode()});
    rig.engine->setOutput(output);
    auto recorder = NodeRecorder::make(output, dir.file("recordings"), disk, true, error);
    ASSERT_TRUE(recorder) << error;
    ASSERT_TRUE(recorder->reset(error)) << error;
    ASSERT_TRUE(recorder->record(error)) << error;
    const std::string first = *recorder->audioFile();

    disk->hold();
    const auto capacity = static_cast<std::int64_t>(recorder->memorySeconds() * 48000.0);
    rig.run(capacity + 48000);
    ASSERT_TRUE(recorder->overflowed());
    const auto kept = std::llround(recorder->recordedDuration() * 48000.0);
    // What the memory holds, and at most the one piece (4096 frames) the writer had taken from it when the
    // disk stopped taking: whether it took one first depends on how the threads ran.
    constexpr std::int64_t kWriterPiece = 4096;
    EXPECT_GT(kept, capacity - 4800);
    EXPECT_LE(kept, capacity + kWriterPiece);

    disk->release();
    ASSERT_TRUE(
        testing_support::waitWithoutEvents([&] { return disk->framesWritten(first) == kept; }, 60000));
    rig.run(48000); // the disk takes audio again; the recording has ended at the overflow
    recorder->stop();
    ASSERT_TRUE(recorder->finishedWait(first)(std::atomic<bool>{false}));
    EXPECT_EQ(disk->framesWritten(first), kept);
    auto reader = platform::audio::CodecFileFactory().openReader(first, error);
    ASSERT_TRUE(reader) << error;
    EXPECT_EQ(reader->lengthFrames(), kept);

    ASSERT_TRUE(recorder->reset(error)) << error;
    ASSERT_TRUE(recorder->record(error)) << error;
    const std::string second = *recorder->audioFile();
    rig.run(24000);
    recorder->stop();
    ASSERT_TRUE(recorder->finishedWait(second)(std::atomic<bool>{false}));
    EXPECT_FALSE(recorder->overflowed());
    EXPECT_EQ(disk->framesWritten(second), 24000);
    EXPECT_EQ(recorder->lostSeconds(), 0.0);
}

} // namespace
} // namespace aur::test
