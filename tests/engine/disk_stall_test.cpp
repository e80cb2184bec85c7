// A recordings disk that stalls while recording: the audio waits in memory until the disk takes it, the
// main thread never waits for the disk, and a stall longer than the memory holds ends the recording as STOP
// does and says so. Also the recording that holds no audio at all.
#include "engine_rig.h"

#include "tests/support/audio_files/stalling_files.h"

#include <QDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace engine_test;
using namespace Aurivander;
using platform::audio::OfflineDevice;
using platform::graph::NodeRecorder;
using testing_support::StallingFiles;

namespace {

class DiskStall : public ::testing::Test
{
protected:
    DiskStall()
    {
        rig.files = stall;
        rig.restart();
        rig.spy();
    }
    ~DiskStall() override { stall->release(); } // a failed check never leaves the writer blocked

    // Listening to a tone while the recorder records `frames` frames of it, as fast as the machine renders,
    // with the disk held from the start: the writer takes nothing meanwhile.
    void recordOnAHeldDisk(std::int64_t frames)
    {
        OfflineDevice::Source source;
        source.signal = OfflineDevice::Signal::Sine;
        source.frequencyHz = 1000.0;
        rig.offline->setSource(source);
        rig.offline->setSpeed(0.0);
        rig.offline->setLength(frames);
        rig.load();
        rig.engine->startListening(true);
        stall->hold();
        std::string error;
        ASSERT_TRUE(rig.engine->recorder->reset(error)) << error;
        ASSERT_TRUE(rig.engine->recorder->record(error)) << error;
        raw = *rig.engine->recorder->audioFile();
        ASSERT_TRUE(rig.device->release(error)) << error;
        ASSERT_TRUE(rig.offline->waitUntilDone(600.0));
        ASSERT_GT(stall->blocked(), 0) << "the writer waits on the held disk";
        EXPECT_EQ(stall->framesWritten(raw), 0);
    }

    bool has(AudioEngineEvent event) const
    {
        return std::find(rig.events.begin(), rig.events.end(), event) != rig.events.end();
    }

    // An event queued on the main thread now; true once it has run.
    std::shared_ptr<bool> queueMainThreadEvent()
    {
        auto ran = std::make_shared<bool>(false);
        QTimer::singleShot(0, &context, [ran] { *ran = true; });
        return ran;
    }

    std::shared_ptr<StallingFiles> stall = std::make_shared<StallingFiles>();
    Rig rig;
    QObject context;
    std::string raw;
};

} // namespace

// Ten seconds of audio while the disk takes nothing: STOP answers at once, and once the disk is back every
// frame reaches the recording.
TEST_F(DiskStall, TenSecondsOfAStalledDiskLoseNoFrame)
{
    constexpr std::int64_t kFrames = static_cast<std::int64_t>(10 * kRate);
    recordOnAHeldDisk(kFrames);
    auto& recorder = *rig.engine->recorder;
    EXPECT_DOUBLE_EQ(recorder.recordedDuration(), 10.0) << "the label counts what waits in memory";
    QString detail;
    EXPECT_EQ(rig.engine->takeRecordingProblem(detail), OVAudioEngine::RecordingProblem::none);

    int completions = 0;
    const auto answered = queueMainThreadEvent();
    rig.engine->finishRecording([&] { ++completions; }); // STOP, with the disk still held
    ASSERT_TRUE(waitUntil([&] { return *answered && has(AudioEngineEvent::stopRecording); }));
    EXPECT_GT(stall->blocked(), 0) << "still held: nothing above waited for the disk";
    EXPECT_EQ(rig.engine->conversionFiles(), QStringList{QStringLiteral("2031-02-03.m4a")});
    EXPECT_EQ(completions, 0);

    stall->release();
    ASSERT_TRUE(waitUntil([&] { return completions == 1; }, 60000));
    EXPECT_EQ(stall->framesWritten(raw), kFrames);
    EXPECT_EQ(recorder.droppedFrames(), 0u);
    EXPECT_EQ(recorder.lostSeconds(), 0.0);
    EXPECT_NEAR(durationOf(documentsFile(QStringLiteral("2031-02-03.m4a"))), 10.0, 0.05);
    EXPECT_TRUE(rawFiles().isEmpty());
    EXPECT_EQ(rig.engine->takeRecordingProblem(detail), OVAudioEngine::RecordingProblem::none);
}

// A stall longer than the memory holds: the recording ends where the memory filled, as STOP ends it (or
// as the user's STOP ended it first), and says once how much was not recorded; every frame it held reaches
// the recording once the disk is back.
class DiskStallPastTheMemory : public DiskStall, public ::testing::WithParamInterface<bool>
{
};

TEST_P(DiskStallPastTheMemory, EndsTheRecordingAndSaysSo)
{
    const bool userStoppedFirst = GetParam();
    rig.load();
    const double held = rig.engine->recorder->memorySeconds();
    ASSERT_GE(held, NodeRecorder::kMemorySeconds);
    const auto capacity = static_cast<std::int64_t>(held * kRate);
    constexpr std::int64_t kBeyond = static_cast<std::int64_t>(2 * kRate);
    recordOnAHeldDisk(capacity + kBeyond);
    auto& recorder = *rig.engine->recorder;
    EXPECT_TRUE(recorder.overflowed());
    const double recorded = recorder.recordedDuration();
    EXPECT_GT(recorded, held - 0.1); // the memory full, but for the last block that did not fit

    const auto answered = queueMainThreadEvent();
    if (userStoppedFirst)
        rig.engine->finishRecording([] {});
    QString detail;
    ASSERT_EQ(rig.engine->takeRecordingProblem(detail), OVAudioEngine::RecordingProblem::diskTooSlow);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_NEAR(detail.toDouble(), held + 2.0 - recorded, 0.01) << detail.toStdString();
    EXPECT_TRUE(rig.console.printed().contains(
        QStringLiteral(
            "Recording stopped: the recordings disk took no audio for %1 s; the last %2 s were not "
            "recorded, everything before is kept")
            .arg(QString::number(held, 'f', 0), detail)))
        << rig.console.printed().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(rig.engine->takeRecordingProblem(detail), OVAudioEngine::RecordingProblem::none) << "said once";
    ASSERT_TRUE(waitUntil([&] { return *answered && has(AudioEngineEvent::stopRecording); }));
    EXPECT_GT(stall->blocked(), 0) << "still held: nothing above waited for the disk";
    EXPECT_EQ(rig.engine->conversionFiles(), QStringList{QStringLiteral("2031-02-03.m4a")});
    EXPECT_TRUE(rig.engine->isListening()) << "listening goes on";

    stall->release();
    ASSERT_TRUE(waitUntil([&] { return rig.engine->conversionFiles().isEmpty(); }, 300000));
    EXPECT_EQ(stall->framesWritten(raw), std::llround(recorded * kRate)) << "nothing held is lost";
    EXPECT_NEAR(durationOf(documentsFile(QStringLiteral("2031-02-03.m4a"))), recorded, 0.05);
    EXPECT_TRUE(rawFiles().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(EndedBy, DiskStallPastTheMemory, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? std::string("TheUsersStop") : std::string("ThePoll");
                         });

// REC and STOP at once, before any audio reached the recorder: nothing is kept, and the end still runs its
// course (stopRecording, the caller's completion).
TEST_F(DiskStall, ARecordingWithNoAudioIsNotKept)
{
    rig.load(); // the device held: no frame flows
    rig.engine->startListening(true);
    std::string error;
    ASSERT_TRUE(rig.engine->recorder->reset(error)) << error;
    ASSERT_TRUE(rig.engine->recorder->record(error)) << error;
    int completions = 0;
    rig.engine->finishRecording([&] { ++completions; });
    ASSERT_TRUE(waitUntil([&] { return completions == 1 && has(AudioEngineEvent::stopRecording); }));
    EXPECT_TRUE(rig.engine->conversionFiles().isEmpty());
    EXPECT_FALSE(has(AudioEngineEvent::conversionCompleted));
    EXPECT_TRUE(rig.console.printed().contains(QStringLiteral("The recording holds no audio; nothing kept")));
    ASSERT_TRUE(rig.engine->recorder->waitUntilIdle(20000));
    EXPECT_TRUE(rawFiles().isEmpty());
    EXPECT_TRUE(QDir(documentsFile({})).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(rig.engine->runningConversions().empty());
    EXPECT_TRUE(rig.engine->waitingRecordings().empty());
}
