// A recordings disk that stalls while recording: the audio waits in memory until the disk takes it, the
// main thread never waits for the disk, and a stall longer than the memory holds ends the recording as STOP
// does and says so. Also the recording that holds no audio at all.
#include "engine_rig.h"

#include "platform/core/app_paths.h"
#include "tests/support/audio_files/stalling_files.h"
#include "tests/support/disk_watch/main_thread_disk_watch.h"
#include "tests/support/main_thread_probe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace engine_test;
using namespace Aurivander;
using platform::audio::OfflineDevice;
using platform::graph::NodeRecorder;
using testing_support::MainThreadDiskWatch;
using testing_support::MainThreadProbe;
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

    // Listening to a tone in real time, frames flowing, until the device has rendered `seconds`.
    void listenInRealTime(double seconds)
    {
        OfflineDevice::Source source;
        source.signal = OfflineDevice::Signal::Sine;
        source.frequencyHz = 1000.0;
        rig.offline->setSource(source);
        rig.offline->setSpeed(1.0);
        rig.offline->setLength(-1);
        rig.load();
        rig.engine->startListening(true);
        std::string error;
        ASSERT_TRUE(rig.device->release(error)) << error;
        ASSERT_TRUE(
            waitUntil([&] { return rig.offline->framesRendered() >= std::llround(seconds * kRate); }, 20000));
        // A person takes longer to reach REC than the recorder takes to ready its memory, which it starts
        // at the graph's set-up; on a busy machine the test might not.
        ASSERT_TRUE(waitUntil([&] { return rig.engine->recorder->isMemoryReady(); }, 20000));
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
    QString detail;
    {
        // The alert comes when the memory is full, not when the disk is back: nothing on the way looks at
        // a disk.
        MainThreadDiskWatch watch;
        if (userStoppedFirst)
            rig.engine->finishRecording([] {});
        ASSERT_EQ(rig.engine->takeRecordingProblem(detail), OVAudioEngine::RecordingProblem::diskTooSlow);
        EXPECT_TRUE(watch.calls().empty()) << watch.calls().front();
    }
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

// REC and STOP as the record button does them, the first recording of a fresh engine: the recording holds
// what the device rendered from the click on REC to the click on STOP, to a tenth of a second, whatever
// the disk does meanwhile and however busy the machine is; neither click makes a file-system call on the
// main thread, and the main thread answers throughout.
struct ClickCase
{
    const char* name;
    bool stalledDisk; // the writer waits on the disk from before REC until well after STOP
    bool busyMachine; // two busy threads per core beside the test
};

class RecordingClicks : public DiskStall, public ::testing::WithParamInterface<ClickCase>
{
};

TEST_P(RecordingClicks, TheRecordingRunsFromClickToClick)
{
    const ClickCase& c = GetParam();
    std::atomic<bool> busy{c.busyMachine};
    std::vector<std::thread> load;
    for (unsigned i = 0; c.busyMachine && i < 2 * std::max(1u, std::thread::hardware_concurrency()); ++i)
        load.emplace_back([&busy] {
            volatile unsigned spin = 0;
            while (busy.load(std::memory_order_relaxed))
                spin = spin + 1;
        });
    struct StopLoad
    {
        std::atomic<bool>& busy;
        std::vector<std::thread>& threads;
        ~StopLoad()
        {
            busy.store(false);
            for (auto& t : threads)
                t.join();
        }
    } stopLoad{busy, load};

    listenInRealTime(0.3);
    if (c.stalledDisk)
        stall->hold();
    MainThreadProbe probe;
    std::optional<bool> started;
    std::vector<std::string> fileCalls;
    const std::int64_t atRec = rig.offline->framesRendered();
    {
        MainThreadDiskWatch watch;
        rig.engine->beginRecording([&](bool ok, const QString&) { started = ok; });
        fileCalls = watch.calls();
    }
    ASSERT_TRUE(waitUntil([&] { return started.has_value(); }, 20000));
    EXPECT_TRUE(*started) << "a stalled disk is no reason not to record";
    auto& recorder = *rig.engine->recorder;
    ASSERT_TRUE(waitUntil([&] { return recorder.recordedDuration() >= 1.0; }, 20000));
    raw = *recorder.audioFile();
    int completions = 0;
    const std::int64_t beforeStop = rig.offline->framesRendered();
    {
        MainThreadDiskWatch watch;
        rig.engine->finishRecording([&] { ++completions; });
        for (const auto& call : watch.calls())
            fileCalls.push_back(call);
    }
    const std::int64_t atStop = rig.offline->framesRendered();
    const double recorded = recorder.recordedDuration();
    EXPECT_TRUE(fileCalls.empty()) << fileCalls.front();
    // What is said after STOP must not reach the recording: the device goes on for a second.
    ASSERT_TRUE(
        waitUntil([&] { return rig.offline->framesRendered() >= atStop + std::llround(kRate); }, 20000));
    EXPECT_LT(probe.longestGapMs(),
              c.busyMachine ? testing_support::kLoadedAnsweringGapMs : testing_support::kAnsweringGapMs);
    if (c.stalledDisk) {
        EXPECT_GT(stall->blocked(), 0) << "the disk was held throughout";
        EXPECT_EQ(completions, 0);
        stall->release();
    }
    ASSERT_TRUE(waitUntil([&] { return completions == 1; }, 60000));
    EXPECT_GE(recorded, static_cast<double>(beforeStop - atRec) / kRate - 0.1);
    EXPECT_LE(recorded, static_cast<double>(atStop - atRec) / kRate + 0.01);
    EXPECT_EQ(stall->framesWritten(raw), std::llround(recorded * kRate)) << "the raw file ends at STOP";
    EXPECT_NEAR(durationOf(documentsFile(QStringLiteral("2031-02-03.m4a"))), recorded, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordingClicks,
                         ::testing::Values(ClickCase{"StalledDisk", true, false},
                                           ClickCase{"BusyMachine", false, true}),
                         [](const ::testing::TestParamInfo<ClickCase>& param) { return param.param.name; });

// A recordings folder that cannot be made (a link to a disk that is not plugged in) is said at REC, with
// the folder and the reason, and nothing records; once the disk is there, the next REC records.
TEST_F(DiskStall, AnUnusableRecordingsFolderIsSaidAtRecAndLookedForAgain)
{
    const QString folder = documentsFile(QStringLiteral("recordings"));
    const QString elsewhere = QDir::temp().filePath(
        QStringLiteral("aurivander-unplugged-%1").arg(QCoreApplication::applicationPid()));
    QDir(elsewhere).removeRecursively();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere + QStringLiteral("/recordings"), folder));
    listenInRealTime(0.1);

    MainThreadProbe probe;
    std::optional<bool> started;
    QString reason;
    const auto rec = [&] {
        started.reset();
        rig.engine->beginRecording([&](bool ok, const QString& why) {
            started = ok;
            reason = why;
        });
        return waitUntil([&] { return started.has_value(); }, 20000);
    };
    ASSERT_TRUE(rec());
    EXPECT_FALSE(*started);
    EXPECT_TRUE(reason.contains(folder)) << reason.toStdString();
    EXPECT_FALSE(rig.engine->recorder->isRecording());
    QString detail;
    EXPECT_EQ(rig.engine->takeRecordingProblem(detail), OVAudioEngine::RecordingProblem::none)
        << "said once, by the answer to REC";
    EXPECT_LT(probe.longestGapMs(), testing_support::kAnsweringGapMs);

    ASSERT_TRUE(QDir().mkpath(elsewhere + QStringLiteral("/recordings"))); // the disk is plugged in
    ASSERT_TRUE(rec());
    EXPECT_TRUE(*started) << reason.toStdString();
    ASSERT_TRUE(waitUntil([&] { return rig.engine->recorder->recordedDuration() >= 0.2; }, 20000));
    int completions = 0;
    rig.engine->finishRecording([&] { ++completions; });
    ASSERT_TRUE(waitUntil([&] { return completions == 1; }, 60000));
    EXPECT_GT(durationOf(documentsFile(QStringLiteral("2031-02-03.m4a"))), 0.15);
    QDir(elsewhere).removeRecursively();
}

// Quitting while the disk stalls: the engine goes at once, the process waits for the disk (and says so)
// before it ends, every recorded frame reaches the raw file, and the next start recovers the recording.
TEST_F(DiskStall, QuittingDuringAStallKeepsWhatWasRecorded)
{
    constexpr std::int64_t kFrames = static_cast<std::int64_t>(3 * kRate);
    recordOnAHeldDisk(kFrames);
    MainThreadProbe probe;
    rig.engine->shutDown(); // as the application quits
    EXPECT_LT(probe.longestGapMs(), testing_support::kAnsweringGapMs);

    std::atomic<bool> finished{false};
    std::thread ending([&] {
        OVAudioEngine::finishRecordedAudio();
        finished = true;
    });
    ASSERT_TRUE(waitUntil([&] {
        return rig.console.printed().filter(QStringLiteral("Waiting for the recordings disk")).size() == 1;
    }));
    EXPECT_FALSE(finished.load()) << "the disk still takes nothing";
    stall->release();
    ending.join();
    EXPECT_EQ(stall->framesWritten(raw), kFrames);

    rig.restart(); // the next start
    ASSERT_TRUE(
        waitUntil([&] { return rig.engine->conversionFiles().isEmpty() && rawFiles().isEmpty(); }, 60000));
    const QStringList recovered = QDir(documentsFile({})).entryList({QStringLiteral("*.m4a")}, QDir::Files);
    ASSERT_EQ(recovered.size(), 1);
    EXPECT_NEAR(durationOf(documentsFile(recovered.front())), 3.0, 0.05);
}

// A start while the recordings disk stalls: making the engine and loading its graph make no file-system call
// on that disk from the main thread, and the window keeps answering. A recording begun before the disk
// answers is this run's own and stays out of the recovery; once the disk answers, what the earlier run left
// is converted as before.
TEST_F(DiskStall, AStartOnAStalledDiskAnswersAndRecoversOnceTheDiskIsBack)
{
    rig.listenToTone();
    rig.record(0.5);
    rig.engine.reset(); // the earlier run ends during a recording
    ASSERT_EQ(rawFiles().size(), 1);
    const QString left = rawFiles().front();
    const double leftSeconds = durationOf(documentsFile(QStringLiteral("recordings/") + left));
    ASSERT_GE(leftSeconds, 0.5);

    HeldRecovery held;
    MainThreadProbe probe;
    std::vector<std::string> calls;
    {
        MainThreadDiskWatch watch;
        rig.restart(false);
        rig.load(); // the frames flow already
        rig.engine->startListening(true);
        ASSERT_TRUE(waitUntil([&] { return held.reached(); }, 20000));
        calls = watch.calls();
    }
    const std::string documents = platform::AppPaths::documentsPath().toStdString();
    for (const std::string& call : calls)
        EXPECT_EQ(call.find(documents), std::string::npos) << call;
    EXPECT_LT(probe.longestGapMs(), testing_support::kAnsweringGapMs);
    EXPECT_TRUE(rig.engine->isRecovering());

    rig.record(0.3);
    const QString ours = QFileInfo(QString::fromStdString(*rig.engine->recorder->audioFile())).fileName();
    ASSERT_TRUE(waitUntil([&] { return rig.engine->recorder->fileOpened().value_or(false); }, 20000));
    ASSERT_EQ(rawFiles().size(), 2) << "the recording's file is on the disk when the recovery looks";
    held.release();
    ASSERT_TRUE(waitUntil([&] { return !rig.engine->isRecovering(); }, 20000));
    EXPECT_EQ(rig.engine->conversionFiles().size(), 1);
    ASSERT_TRUE(waitUntil([&] { return rig.engine->conversionFiles().isEmpty(); }, 20000));
    const QStringList recovered = QDir(documentsFile({})).entryList({QStringLiteral("*.m4a")}, QDir::Files);
    ASSERT_EQ(recovered.size(), 1);
    EXPECT_NEAR(durationOf(documentsFile(recovered.front())), leftSeconds, 0.05);
    EXPECT_EQ(rawFiles(), QStringList{ours});
    EXPECT_TRUE(rig.engine->recorder->isRecording());

    // The recording goes on and ends as any does.
    const double seconds = rig.engine->recorder->recordedDuration();
    int completions = 0;
    rig.engine->finishRecording([&] { ++completions; });
    ASSERT_TRUE(waitUntil([&] { return completions == 1; }, 20000));
    EXPECT_EQ(QDir(documentsFile({})).entryList({QStringLiteral("*.m4a")}, QDir::Files).size(), 2);
    EXPECT_TRUE(rawFiles().isEmpty());
    EXPECT_GE(seconds, 0.3);
}
