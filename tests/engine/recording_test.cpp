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

} // namespace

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
    EXPECT_EQ(rig.engine->conversionFiles(), QStringList{name});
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
