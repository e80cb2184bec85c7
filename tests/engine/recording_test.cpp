// Recording end to end: the recorder on the output, the dated name, the M4A conversion and its fallback.
#include "engine_rig.h"

#include "platform/audio/codec_file_factory.h"
#include "platform/core/app_paths.h"
#include "platform/graph/settings.h"
#include "tests/support/conversions/scripted_converter.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

using namespace engine_test;
using namespace Aurivander;
using platform::AppPaths;
using testing_support::ScriptedConverter;

namespace {

struct StreamFacts
{
    AVCodecID codec = AV_CODEC_ID_NONE;
    int channels = 0;
    int sampleRate = 0;
    double bitRate = 0;
};

StreamFacts inspect(const QString& path)
{
    StreamFacts facts;
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, path.toStdString().c_str(), nullptr, nullptr) < 0)
        return facts;
    avformat_find_stream_info(ctx, nullptr);
    if (ctx->nb_streams > 0) {
        const AVCodecParameters* p = ctx->streams[0]->codecpar;
        facts = {p->codec_id, p->ch_layout.nb_channels, p->sample_rate, static_cast<double>(p->bit_rate)};
    }
    avformat_close_input(&ctx);
    return facts;
}

class RecordingEnd : public ::testing::Test
{
protected:
    explicit RecordingEnd(OVAudioEngine::Converter converter = {}) : rig(std::move(converter)) {}

    bool has(AudioEngineEvent event) const
    {
        return std::find(rig.events.begin(), rig.events.end(), event) != rig.events.end();
    }

    Rig rig;
};

// The script outlives the engine that converts with it: a base made before RecordingEnd's rig.
struct WithScript
{
    explicit WithScript(std::vector<ScriptedConverter::Step> steps) : script(std::move(steps)) {}
    ScriptedConverter script;
};

// Every conversion fails, leaving a partial output as a failed encoder may.
class FailingConversion : private WithScript, public RecordingEnd
{
protected:
    FailingConversion()
        : WithScript(std::vector<ScriptedConverter::Step>(8, ScriptedConverter::Step::Fail)),
          RecordingEnd(script.converter())
    {
    }
};

// The conversion is held half-way until released, then goes on for real.
class HeldConversion : protected WithScript, public RecordingEnd
{
protected:
    HeldConversion() : WithScript({ScriptedConverter::Step::HoldMidway}), RecordingEnd(script.converter()) {}
    ~HeldConversion() override { script.release(); } // a failed check never leaves a conversion held
};

// The rig's device with the count of captured audio the sound server lost set by the test, so that the
// engine's side is held to the count alone (the device's own detection has its test on the real servers).
// Counts the engine's looks at it.
class InputLosingDevice final : public platform::audio::AudioDevice
{
public:
    explicit InputLosingDevice(std::shared_ptr<platform::audio::AudioDevice> inner) : inner_(std::move(inner)) {}
    std::atomic<std::uint64_t> lost{0};
    mutable std::atomic<int> looks{0};

    std::string backendName() const override { return inner_->backendName(); }
    std::vector<platform::audio::DeviceInfo> inputDevices() override { return inner_->inputDevices(); }
    std::vector<platform::audio::DeviceInfo> outputDevices() override { return inner_->outputDevices(); }
    bool open(const platform::audio::OpenRequest& request, platform::audio::AudioCallback* callback,
              std::string& error) override
    {
        return inner_->open(request, callback, error);
    }
    bool start(std::string& error) override { return inner_->start(error); }
    void stop() override { inner_->stop(); }
    void close() override { inner_->close(); }
    bool isOpen() const override { return inner_->isOpen(); }
    bool isRunning() const override { return inner_->isRunning(); }
    platform::audio::GrantedFormat granted() const override { return inner_->granted(); }
    std::uint64_t xrunCount() const override { return inner_->xrunCount(); }
    std::uint64_t lostInputCount() const override
    {
        looks.fetch_add(1);
        return lost.load();
    }
    bool deviceLost() const override { return inner_->deviceLost(); }
    platform::audio::DeviceNotice takeNotice() override { return inner_->takeNotice(); }

private:
    std::shared_ptr<platform::audio::AudioDevice> inner_;
};

} // namespace

// Captured audio the sound server lost is said while a recording runs, with how often it happened so far
// (the recording has a gap there); while only listening nothing is recorded, and nothing said.
TEST(LostInput, IsSaidWhileRecording)
{
    Rig rig;
    auto device = std::make_shared<InputLosingDevice>(rig.device);
    rig.engine = std::make_unique<OVAudioEngine>(
        OVAudioEngine::Parts{device, rig.session, {}, {}, rig.dispatcher, recordingTime});
    rig.listenToTone();
    const QString said = QStringLiteral("The sound server lost captured audio while recording");
    const auto saidLines = [&] { return rig.console.printed().filter(said); };
    // Two looks of the engine after each change: the first may have begun before it.
    const auto looked = [&] {
        const int from = device->looks.load();
        return waitUntil([&] { return device->looks.load() >= from + 2; }, 10000);
    };

    device->lost = 1;
    ASSERT_TRUE(looked());
    EXPECT_TRUE(saidLines().isEmpty()) << "listening only";

    rig.record(0.2);
    device->lost = 3;
    ASSERT_TRUE(waitUntil([&] { return !saidLines().isEmpty(); }, 10000));
    ASSERT_TRUE(looked());
    EXPECT_EQ(saidLines(), QStringList{said + QStringLiteral(" (3 times so far)")});

    rig.engine->finishRecording([] {});
    device->lost = 4;
    ASSERT_TRUE(looked());
    EXPECT_EQ(saidLines().size(), 1) << "the recording has ended";
    rig.engine->stopListening(true);
}

TEST_F(RecordingEnd, StopListeningWhileRecordingConvertsToM4aThenStops)
{
    rig.spy();
    rig.listenToTone();
    rig.record(2.0);
    const QString name = QStringLiteral("2031-02-03.m4a");
    rig.engine->stopListening(true);
    const double recorded = rig.engine->recorder->recordedDuration();
    EXPECT_EQ(rig.engine->conversionFiles(), QStringList{name});
    EXPECT_TRUE(rig.engine->isListening()) << "listening ends only once the recording is safe";
    ASSERT_TRUE(waitUntil([&] { return has(AudioEngineEvent::stopEngine); }, 20000));
    EXPECT_TRUE(rig.engine->conversionFiles().isEmpty());
    EXPECT_FALSE(rig.engine->isListening());
    EXPECT_EQ(rig.events, (std::vector<AudioEngineEvent>{
                              AudioEngineEvent::startEngine, AudioEngineEvent::startRecording,
                              AudioEngineEvent::stopRecording, AudioEngineEvent::conversionCompleted,
                              AudioEngineEvent::stopEngine}));

    const StreamFacts facts = inspect(documentsFile(name));
    EXPECT_EQ(facts.codec, AV_CODEC_ID_AAC);
    EXPECT_EQ(facts.channels, 2);
    EXPECT_EQ(facts.sampleRate, 48000);
    EXPECT_NEAR(facts.bitRate, 128000.0, 128000.0 * 0.15);
    EXPECT_NEAR(durationOf(documentsFile(name)), recorded, 0.05);
    EXPECT_TRUE(rawFiles().isEmpty()) << "the raw file outlived its conversion";
    EXPECT_TRUE(rig.console.printed().contains(QStringLiteral("Error:  -")));
    EXPECT_TRUE(rig.console.logged().contains(QStringLiteral("Converter finished")));
}

TEST_F(RecordingEnd, TheRecordButtonKeepsListeningAndNamesTheNextRecordingOn)
{
    rig.listenToTone(44100.0); // the raw file at 44.1 kHz, the M4A at 48 kHz
    const QString base = QStringLiteral("2031-02-03");
    QFile(documentsFile(base + QStringLiteral(".m4a"))).open(QIODevice::WriteOnly);
    int completions = 0;
    rig.record(1.0);
    rig.engine->finishRecording([&] { ++completions; });
    const double recorded = rig.engine->recorder->recordedDuration();
    const QString name = QStringLiteral("2031-02-03_1.m4a");
    // The conversion finds the name taken by the file on the disk (off the main thread) and is listed
    // under the next one from then on.
    EXPECT_TRUE(waitUntil([&] { return rig.engine->conversionFiles() == QStringList{name}; }, 20000))
        << rig.engine->conversionFiles().join(QLatin1Char(' ')).toStdString();
    ASSERT_TRUE(waitUntil([&] { return completions == 1; }, 20000));
    EXPECT_TRUE(rig.engine->isListening());
    EXPECT_EQ(inspect(documentsFile(name)).sampleRate, 48000);
    EXPECT_NEAR(durationOf(documentsFile(name)), recorded, 0.05);
}

TEST_F(RecordingEnd, EndingWithoutARecordedFileStillCompletes)
{
    int completions = 0;
    rig.spy();
    rig.engine->convertRecording(QStringLiteral("a.m4a"), [&] { ++completions; }); // no graph, no recorder
    rig.listenToTone();
    rig.engine->convertRecording(QStringLiteral("b.m4a"), [&] { ++completions; }); // a recorder, no file
    ASSERT_TRUE(waitUntil([&] { return completions == 2; }));
    testing_support::drainEvents();
    EXPECT_EQ(rig.events, (std::vector<AudioEngineEvent>{AudioEngineEvent::startEngine,
                                                         AudioEngineEvent::stopRecording}));
    EXPECT_TRUE(rig.engine->conversionFiles().isEmpty());
}

TEST_F(FailingConversion, TheRawAudioSurvivesAsCaf)
{
    rig.listenToTone();
    rig.record(0.5);
    const QString base = QStringLiteral("2031-02-03");
    rig.engine->stopListening(false);
    const double recorded = rig.engine->recorder->recordedDuration();
    ASSERT_TRUE(waitUntil([&] { return !rig.engine->isListening(); }, 20000));
    EXPECT_FALSE(QFile::exists(documentsFile(base + QStringLiteral(".m4a"))));
    EXPECT_NEAR(durationOf(documentsFile(base + QStringLiteral(".caf"))), recorded, 1e-3);
    EXPECT_TRUE(rawFiles().isEmpty());
    EXPECT_TRUE(rig.console.printed().contains(QStringLiteral("Error:  injected failure")));

    // The next recording of the day does not take the name of the kept one.
    EXPECT_EQ(rig.engine->uniqueFileName(base, 0, QStringLiteral("m4a")), base + QStringLiteral("_1.m4a"));
}

TEST_F(FailingConversion, AnExistingCafOfTheSameNameLosesNothing)
{
    QFile existing(documentsFile(QStringLiteral("taken.caf")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep");
    existing.close();
    rig.listenToTone();
    rig.record(0.5);
    int completions = 0;
    rig.engine->convertRecording(QStringLiteral("taken.m4a"), [&] { ++completions; });
    ASSERT_TRUE(waitUntil([&] { return completions == 1; }, 20000));
    QFile kept(documentsFile(QStringLiteral("taken.caf")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep"));
    // The copy takes the next free name in place of failing.
    EXPECT_GT(durationOf(documentsFile(QStringLiteral("taken_1.caf"))), 0.4);
    EXPECT_TRUE(rawFiles().isEmpty());
}

TEST_F(HeldConversion, ARebuildDuringAConversionLosesNothing)
{
    rig.listenToTone();
    rig.record(1.0);
    int completions = 0;
    const QString name = QStringLiteral("2031-02-03.m4a");
    rig.engine->finishRecording([&] { ++completions; });
    const double recorded = rig.engine->recorder->recordedDuration();

    // A route change with a new rate tears the graph down and discards the recorder.
    const auto manager = rig.engine->manager;
    rig.session->setInputSampleRate(44100.0);
    rig.session->postRouteChange(platform::audio::RouteChangeReason::NewDeviceAvailable);
    ASSERT_TRUE(waitUntil([&] { return rig.engine->manager != manager && rig.engine->isLoaded; }));
    EXPECT_EQ(rig.engine->conversionFiles(), QStringList{name});

    script.release();
    ASSERT_TRUE(waitUntil([&] { return completions == 1; }, 20000));
    EXPECT_NEAR(durationOf(documentsFile(name)), recorded, 0.05);
    EXPECT_TRUE(rig.engine->conversionFiles().isEmpty());
}

// A new input rate while recording: the recording is ended and converted, listening goes on over the new
// graph until the conversion has ended, then stops.
TEST_F(RecordingEnd, ARouteChangeWhileRecordingEndsTheRecordingThenListening)
{
    rig.listenToTone();
    rig.record(0.5);
    rig.spy();
    const QString name = QStringLiteral("2031-02-03.m4a");
    rig.session->setInputSampleRate(44100.0);
    rig.session->postRouteChange(platform::audio::RouteChangeReason::NewDeviceAvailable);
    ASSERT_TRUE(waitUntil([&] { return has(AudioEngineEvent::routingChanged); }));
    EXPECT_TRUE(rig.engine->isListening() || has(AudioEngineEvent::conversionCompleted));
    ASSERT_TRUE(waitUntil([&] { return has(AudioEngineEvent::stopEngine); }, 20000));
    EXPECT_FALSE(rig.engine->isListening());
    EXPECT_EQ(rig.events, (std::vector<AudioEngineEvent>{
                              AudioEngineEvent::stopRecording, AudioEngineEvent::routingChanged,
                              AudioEngineEvent::conversionCompleted, AudioEngineEvent::stopEngine}));
    EXPECT_GT(durationOf(documentsFile(name)), 0.4);
}
