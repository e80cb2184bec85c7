// The clip recorder on a node of a graph rendered block by block on the test thread.
#include "engine/clip_recorder.h"
#include "platform/audio/codec_file_factory.h"
#include "platform/graph/audio_engine.h"
#include "platform/graph/settings.h"
#include "platform/graph/tap_worker.h"
#include "tests/support/event_wait/condition_wait.h"
#include "tests/support/temp_home.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>

using namespace OVBasePackage;
namespace graph = platform::graph;

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// Frame n (engine sample time) carries ((n mod 65536) - 32768) / 32768: exact in 16-bit PCM.
float sawValue(std::int64_t n)
{
    return static_cast<float>((n % 65536) - 32768) / 32768.0f;
}

class SawSource final : public graph::Node
{
protected:
    void process(float* const* io, int n) noexcept override
    {
        for (int i = 0; i < n; ++i, ++frame_)
            io[0][i] = io[1][i] = sawValue(frame_);
    }

private:
    std::int64_t frame_ = 0;
};

// What a clip completion saw, copied while its file still existed.
struct Outcome
{
    std::optional<ClipRecording> clip;
    std::optional<ClipFailure> failure;
    std::vector<float> samples;
    bool fileGoneAfter = false;
};

class ClipRecorderTest : public ::testing::Test
{
protected:
    ClipRecorderTest()
    {
        graph::Settings::setSampleRate(kRate);
        graph::Settings::setBufferLength(graph::Settings::BufferLength::Medium);
        engine->setOutput(source);
        std::string error;
        EXPECT_TRUE(engine->enableManualRenderingMode(kRate, kBlock, error)) << error;
    }
    ~ClipRecorderTest() override
    {
        recorder.reset();
        engine->stop();
    }
    void startEngine()
    {
        std::string error;
        ASSERT_TRUE(engine->start(error)) << error;
        render(1); // the node has a last render time from here
    }
    void render(int blocks)
    {
        for (int b = 0; b < blocks; ++b) {
            renderWithoutPolling(1);
            graph::TapWorker::instance().pollNow();
        }
    }
    // The audio thread's part alone: what is rendered waits in the tap's queue. A completion may call it
    // (on the tap worker's thread or inside the test thread's poll); the lock keeps one render at a time.
    void renderWithoutPolling(int blocks)
    {
        std::vector<float> l(kBlock), r(kBlock);
        float* out[2] = {l.data(), r.data()};
        for (int b = 0; b < blocks; ++b) {
            std::lock_guard lock(renderMutex);
            ASSERT_EQ(engine->renderOffline(kBlock, out, 2), graph::AudioEngine::RenderStatus::Success);
        }
    }
    static int blocksOf(double seconds) { return static_cast<int>(seconds * kRate / kBlock); }
    // Asks for a clip whose completion records its outcome into `outcome`.
    std::optional<ClipRecordingError> record(double time, double duration, Outcome& outcome)
    {
        return recorder->recordClip(
            time, duration, nullptr, [this, &outcome](const ClipRecordingResult& result) {
                std::lock_guard lock(mutex);
                if (const auto* clip = std::get_if<ClipRecording>(&result)) {
                    outcome.clip = *clip;
                    platform::audio::CodecFileFactory files;
                    std::string error;
                    auto reader = files.openReader(clip->url.toStdString(), error);
                    if (reader) {
                        outcome.samples.resize(static_cast<std::size_t>(reader->lengthFrames()));
                        std::vector<float> right(outcome.samples.size());
                        float* channels[2] = {outcome.samples.data(), right.data()};
                        reader->read(channels, reader->lengthFrames());
                    }
                } else {
                    outcome.failure = std::get<ClipFailure>(result);
                }
                ++completions;
            });
    }
    std::int64_t baseSampleTime() const { return recorder->audioTime(0.0)->sampleTime; }

    testing_support::TempHome home;
    std::shared_ptr<graph::AudioEngine> engine = graph::AudioEngine::make();
    std::shared_ptr<SawSource> source = std::make_shared<SawSource>();
    platform::ManualQueue queue;
    std::unique_ptr<ClipRecorder> recorder = std::make_unique<ClipRecorder>(source, nullptr, &queue);
    std::mutex mutex;
    std::mutex renderMutex;
    std::atomic<int> completions{0};
};

TEST_F(ClipRecorderTest, AClipFromOneSecondForTwoHoldsExactlyThoseFrames)
{
    startEngine();
    recorder->start();
    ASSERT_TRUE(recorder->isStarted());
    // Position 0 lies one I/O buffer after the node's last render.
    const std::int64_t base = baseSampleTime();
    EXPECT_EQ(base, kBlock + graph::Settings::bufferFrames());
    Outcome outcome;
    ASSERT_FALSE(record(1.0, 2.0, outcome));
    EXPECT_TRUE(recorder->isRecording());
    render(static_cast<int>(3.2 * kRate / kBlock));
    ASSERT_EQ(completions.load(), 1);
    EXPECT_FALSE(recorder->isRecording());
    ASSERT_TRUE(outcome.clip) << outcome.failure->description.toStdString();
    EXPECT_DOUBLE_EQ(outcome.clip->startTime, 1.0);
    EXPECT_DOUBLE_EQ(outcome.clip->duration, 2.0);
    ASSERT_EQ(outcome.samples.size(), 96000u);
    EXPECT_EQ(outcome.samples.front(), sawValue(base + 48000));
    EXPECT_EQ(outcome.samples[12345], sawValue(base + 48000 + 12345));
    EXPECT_EQ(outcome.samples.back(), sawValue(base + 143999));
    EXPECT_FALSE(QFile::exists(outcome.clip->url)); // gone once the completion returned
}

TEST_F(ClipRecorderTest, AClipWhoseStartHasPassedBeginsAtTheNextBlock)
{
    startEngine();
    recorder->start();
    render(static_cast<int>(0.5 * kRate / kBlock));
    const double requested = 0.2;
    const double now = recorder->currentTime();
    Outcome outcome;
    ASSERT_FALSE(record(requested, 1.0, outcome));
    render(static_cast<int>(1.0 * kRate / kBlock));
    ASSERT_TRUE(outcome.clip);
    EXPECT_GT(outcome.clip->startTime, requested);
    EXPECT_LT(outcome.clip->startTime, now + 2 * 256.0 / kRate);
    EXPECT_NEAR(outcome.clip->duration, 1.2 - outcome.clip->startTime, 1.0 / kRate);
}

TEST_F(ClipRecorderTest, InvalidParametersAddNothing)
{
    startEngine();
    recorder->setPosition(2.0);
    struct Case
    {
        double time, duration;
    };
    const Case cases[] = {{-0.1, 1.0}, {0.0, 0.0}, {1.0, -1.0},    {0.5, 1.5},
                          {1.0, 0.5},  {NAN, 1.0}, {1.0, INFINITY}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.time << " for " << c.duration);
        Outcome outcome;
        EXPECT_EQ(record(c.time, c.duration, outcome), ClipRecordingError::invalidParameters);
    }
    EXPECT_FALSE(recorder->isRecording());
    Outcome fine;
    EXPECT_FALSE(record(1.5, 1.0, fine)); // ends after the position: accepted
    EXPECT_EQ(localizedDescription(ClipRecordingError::invalidParameters),
              QStringLiteral("Invalid Parameters"));
}

TEST_F(ClipRecorderTest, StopRecordingWithoutPendingClipsCompletesAtOnce)
{
    startEngine();
    int calls = 0;
    recorder->stopRecording(std::nullopt, [&] { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(queue.size(), 0u);
}

TEST_F(ClipRecorderTest, StopRecordingWithClipsCompletesOnceOnTheQueueAfterEveryClip)
{
    startEngine();
    recorder->start();
    Outcome first, second;
    ASSERT_FALSE(record(0.0, 10.0, first));
    ASSERT_FALSE(record(0.1, 10.0, second));
    render(static_cast<int>(0.5 * kRate / kBlock));
    int calls = 0;
    recorder->stopRecording(0.75, [&] {
        EXPECT_EQ(completions.load(), 2);
        ++calls;
    });
    render(static_cast<int>(0.5 * kRate / kBlock));
    EXPECT_EQ(completions.load(), 2);
    EXPECT_EQ(calls, 0); // not on the tap thread: queued
    EXPECT_EQ(queue.drain(), 1);
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(first.clip && second.clip);
    EXPECT_DOUBLE_EQ(first.clip->duration, 0.75);
    EXPECT_DOUBLE_EQ(second.clip->duration, 0.65);
}

TEST_F(ClipRecorderTest, StopFinishesEveryPendingClipAndCallsItsCompletionPerClip)
{
    startEngine();
    int calls = 0;
    recorder->stop([&] { ++calls; }); // not started: nothing
    EXPECT_EQ(calls, 0);
    recorder->start();
    Outcome heard, silent;
    ASSERT_FALSE(record(0.0, 10.0, heard));
    ASSERT_FALSE(record(9.0, 1.0, silent)); // gets no audio before the stop
    render(static_cast<int>(0.25 * kRate / kBlock));
    recorder->stop([&] { ++calls; });
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(recorder->isStarted());
    ASSERT_TRUE(heard.clip);
    EXPECT_GT(heard.clip->duration, 0.2);
    ASSERT_TRUE(silent.failure);
    EXPECT_EQ(silent.failure->code, ClipRecordingError::clipIsEmpty);
    EXPECT_EQ(silent.failure->description, QStringLiteral("Clip is empty"));
}

TEST_F(ClipRecorderTest, StartingAfterAClipsEndFailsItWithATimingError)
{
    startEngine();
    recorder->setPosition(5.0);
    recorder->stopRecording(5.0, nullptr);
    Outcome late;
    ASSERT_FALSE(record(5.5, 1.0, late));
    recorder->stopRecording(4.9, nullptr); // its end moves before the position
    recorder->start();
    ASSERT_TRUE(late.failure);
    EXPECT_EQ(late.failure->code, ClipRecordingError::timingError);
}

TEST_F(ClipRecorderTest, AudioLostWhileACompletionHoldsTheTapEndsItsClipsWithAnError)
{
    startEngine();
    recorder->start();
    const std::int64_t base = baseSampleTime();
    // The first clip's completion holds the tap thread while 8 s are rendered, more than the tap's queue
    // (about 5.5 s) holds: the audio from about 6 s to 8.5 s never reaches the recorder.
    std::atomic<bool> stalled{false};
    ASSERT_FALSE(recorder->recordClip(0.0, 0.5, nullptr, [&](const ClipRecordingResult&) {
        renderWithoutPolling(blocksOf(8.0));
        stalled = true;
        ++completions;
    }));
    Outcome queued, spanning, lost, after;
    ASSERT_FALSE(record(1.0, 1.0, queued));    // waited in the queue: whole
    ASSERT_FALSE(record(0.2, 10.0, spanning)); // runs across the loss
    ASSERT_FALSE(record(6.5, 1.0, lost));      // inside the loss, its end block too
    ASSERT_FALSE(record(9.0, 1.0, after));     // begins after it: whole
    render(blocksOf(0.6));
    ASSERT_TRUE(stalled.load());
    render(blocksOf(3.0));
    ASSERT_TRUE(testing_support::waitWithoutEvents([&] { return completions.load() == 5; }));
    EXPECT_FALSE(recorder->isRecording()); // nothing waits for ever
    EXPECT_GT(source->tapDroppedBlocks(), 0u);

    ASSERT_TRUE(queued.clip);
    EXPECT_DOUBLE_EQ(queued.clip->duration, 1.0);
    ASSERT_EQ(queued.samples.size(), 48000u);
    EXPECT_EQ(queued.samples.front(), sawValue(base + 48000));
    EXPECT_EQ(queued.samples.back(), sawValue(base + 95999));
    ASSERT_TRUE(after.clip);
    ASSERT_EQ(after.samples.size(), 48000u);
    EXPECT_EQ(after.samples.front(), sawValue(base + 9 * 48000));
    EXPECT_EQ(after.samples.back(), sawValue(base + 10 * 48000 - 1));
    for (const Outcome* failed : {&spanning, &lost}) {
        ASSERT_TRUE(failed->failure);
        EXPECT_FALSE(failed->failure->code);
        EXPECT_TRUE(failed->failure->description.startsWith(QStringLiteral("Audio was lost: ")))
            << failed->failure->description.toStdString();
    }
}

TEST_F(ClipRecorderTest, AnEndAlreadyPassedCompletesAtOnceWithWhatWasRecorded)
{
    startEngine();
    recorder->start();
    Outcome running, notYet;
    ASSERT_FALSE(record(0.0, 10.0, running));
    ASSERT_FALSE(record(5.0, 1.0, notYet));
    render(blocksOf(1.0));
    int calls = 0;
    recorder->stopRecording(0.3, [&] { ++calls; });
    // Both clips completed in the call; the completion is queued without another block rendered.
    EXPECT_EQ(completions.load(), 2);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(queue.drain(), 1);
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(running.clip);
    EXPECT_GT(running.clip->duration, 0.5); // what the tap had written by then
    EXPECT_DOUBLE_EQ(static_cast<double>(running.samples.size()) / kRate, running.clip->duration);
    ASSERT_TRUE(notYet.failure);
    EXPECT_EQ(notYet.failure->code, ClipRecordingError::clipIsEmpty);

    // Without a completion, a clip whose end moved behind the tap ends at the next block.
    Outcome moved;
    ASSERT_FALSE(record(recorder->currentTime(), 10.0, moved));
    render(blocksOf(0.5));
    recorder->stopRecording(0.1, nullptr);
    render(1);
    EXPECT_EQ(completions.load(), 3);
    ASSERT_TRUE(moved.clip);
    EXPECT_GT(moved.clip->duration, 0.3);
}

TEST_F(ClipRecorderTest, TheTapGoesWithTheRecorder)
{
    EXPECT_TRUE(source->hasTap());
    recorder.reset();
    EXPECT_FALSE(source->hasTap());
}

} // namespace
