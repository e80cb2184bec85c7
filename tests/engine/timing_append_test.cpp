// Starting timelines together on a rendered graph, and joining two audio files.
#include "engine/audio_file_append.h"
#include "engine/node_timing.h"
#include "engine/timing_sync.h"
#include "platform/audio/codec_file_factory.h"
#include "platform/audio/sndfile_codec.h"
#include "platform/graph/audio_engine.h"
#include "platform/core/app_paths.h"
#include "platform/graph/settings.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_home.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace OVBasePackage;
namespace graph = platform::graph;
namespace audio = platform::audio;

namespace {

// The rate and block size for manual rendering. Each render call moves the output on by 512
// frames.
constexpr double kAppendRate = 48000.0;
constexpr int kAppendBlock = 512;

// An output node that writes zeros to both channels, giving the graph something to render.
class Silence final : public graph::Node
{
protected:
    void process(float* const* io, int n) noexcept override
    {
        for (int i = 0; i < n; ++i)
            io[0][i] = io[1][i] = 0.0f;
    }
};

// A timeline that only records what it was asked.
class Recorded final : public Timing
{
public:
    bool isStarted() const override { return startedAt.has_value(); }
    // Without a time it records a default AudioTime, so isStarted still reports true.
    void start(std::optional<graph::AudioTime> at) override { startedAt = at ? at : graph::AudioTime{}; }
    void stop() override { startedAt.reset(); }
    void setPosition(double seconds) override { position_ = seconds; }
    double position(std::optional<graph::AudioTime>) const override { return position_; }
    // Never converts a position to a time.
    std::optional<graph::AudioTime> audioTime(double) const override { return std::nullopt; }
    // Counted so a test can check that syncStart prepares each timeline once.
    void prepare() override { ++prepared; }

    std::optional<graph::AudioTime> startedAt;
    int prepared = 0;

private:
    double position_ = 0.0;
};

class TimingSyncTest : public ::testing::Test
{
protected:
    // The sample rate and buffer length are set before rendering is enabled. The engine then
    // switches to manual rendering at 48000 Hz with 512-frame blocks and is started.
    TimingSyncTest()
    {
        graph::Settings::setSampleRate(kAppendRate);
        graph::Settings::setBufferLength(graph::Settings::BufferLength::Medium);
        engine->setOutput(node);
        std::string error;
        EXPECT_TRUE(engine->enableManualRenderingMode(kAppendRate, kAppendBlock, error)) << error;
        EXPECT_TRUE(engine->start(error)) << error;
    }
    // Stops the engine, so each test ends with it halted.
    ~TimingSyncTest() override { engine->stop(); }
    // Each block renders 512 frames into scratch buffers and must report Success. After b blocks,
    // the output's last render ended at b * 512.
    void render(int blocks)
    {
        std::vector<float> l(kAppendBlock), r(kAppendBlock);
        float* out[2] = {l.data(), r.data()};
        for (int b = 0; b < blocks; ++b)
            ASSERT_EQ(engine->renderOffline(kAppendBlock, out, 2), graph::AudioEngine::RenderStatus::Success);
    }

    // Members are built before the constructor body runs, so node and engine already exist when
    // setOutput is called.
    std::shared_ptr<Silence> node = std::make_shared<Silence>();
    std::shared_ptr<graph::AudioEngine> engine = graph::AudioEngine::make();
};

TEST_F(TimingSyncTest, SyncStartStartsEveryTimelineAtOneTimeAndPosition)
{
    // After 10 blocks the last render ended at sample 5120.
    render(10);
    NodeTiming first(node), second(node);
    Recorded other;
    // first is already running when syncStart is called.
    first.start(std::nullopt); // running somewhere else: stopped and moved first
    const auto at = syncStart(*engine, {&first, &second, &other}, 2.5);
    ASSERT_TRUE(at);
    // One I/O buffer after the output's last render.
    EXPECT_EQ(at->sampleTime, 10 * kAppendBlock + graph::Settings::bufferFrames());
    for (NodeTiming* timing : {&first, &second}) {
        EXPECT_TRUE(timing->isStarted());
        // Each NodeTiming is at 2.5 s at the start time and at 3.5 s one second later.
        EXPECT_DOUBLE_EQ(timing->position(at), 2.5);
        EXPECT_DOUBLE_EQ(timing->position(at->offset(1.0)), 3.5);
    }
    // The plain timeline is prepared once, started at the same sample time and moved to 2.5 s.
    EXPECT_EQ(other.prepared, 1);
    ASSERT_TRUE(other.startedAt);
    EXPECT_EQ(other.startedAt->sampleTime, at->sampleTime);
    EXPECT_DOUBLE_EQ(other.position(std::nullopt), 2.5);
}

TEST_F(TimingSyncTest, SynchronizeFollowsTheLeaderOrStaysStopped)
{
    render(4);
    NodeTiming leader(node), follower(node);
    // The follower runs from 7 s before the leader has ever been started.
    follower.setPosition(7.0);
    follower.start(std::nullopt);
    // A stopped leader: the follower stops where it was and stays stopped.
    synchronize(*engine, follower, leader, std::nullopt);
    EXPECT_FALSE(follower.isStarted());
    leader.setPosition(1.25);
    leader.start(std::nullopt);
    render(20);
    // At a given time: the follower's position there is the leader's.
    const graph::AudioTime at{30 * kAppendBlock, kAppendRate};
    synchronize(*engine, follower, leader, at);
    EXPECT_TRUE(follower.isStarted());
    EXPECT_DOUBLE_EQ(follower.position(at), leader.position(at));
    EXPECT_DOUBLE_EQ(follower.position(at.offset(0.5)), leader.position(at.offset(0.5)));
    // Without one: one I/O buffer after the last render.
    synchronize(*engine, follower, leader, std::nullopt);
    // 12288 plus one I/O buffer duration; both timelines must agree at that time.
    const graph::AudioTime next = graph::AudioTime{24 * kAppendBlock, kAppendRate}.offset(graph::Settings::ioBufferDuration());
    EXPECT_DOUBLE_EQ(follower.position(next), leader.position(next));
}

class AppendTest : public ::testing::Test
{
protected:
    // frames of a ramp from `first` (in 16-bit steps, exact in either encoding), both channels alike.
    QString write(const QString& name, audio::SampleEncoding encoding, int frames, int first,
                  double rate = 44100.0)
    {
        // The file goes into the temporary home folder under the given name.
        const QString path = home.file(name);
        std::string error;
        auto writer = audio::createSndfileWriter(path.toStdString(), {rate, 2}, encoding, error);
        EXPECT_TRUE(writer) << error;
        std::vector<float> samples(static_cast<std::size_t>(frames));
        for (int i = 0; i < frames; ++i)
            samples[static_cast<std::size_t>(i)] = static_cast<float>((first + i) % 32768) / 32768.0f;
        const float* channels[2] = {samples.data(), samples.data()};
        // An empty file is closed without any write.
        EXPECT_TRUE(frames == 0 || writer->write(channels, frames));
        EXPECT_TRUE(writer->close());
        return path;
    }
    // Returns the left channel only, cut to the frames actually read. A file that can't be opened
    // gives an empty vector, and a negative read count gives size 0.
    static std::vector<float> read(const QString& path)
    {
        audio::CodecFileFactory files;
        std::string error;
        auto reader = files.openReader(path.toStdString(), error);
        if (!reader)
            return {};
        std::vector<float> left(static_cast<std::size_t>(reader->lengthFrames())), right(left.size());
        float* channels[2] = {left.data(), right.data()};
        left.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, reader->read(channels, reader->lengthFrames()))));
        return left;
    }

    testing_support::TempHome home;
    testing_support::ConsoleCapture console;
    audio::CodecFileFactory files;
};

TEST_F(AppendTest, TwoSixteenBitFilesJoinIntoASixteenBitFileOfBoth)
{
    // 3000 frames starting at 0, then 1000 frames starting at 5000. The joined file should hold
    // 4000 frames, jumping from 2999 to 5000 at frame 3000.
    const QString first = write(QStringLiteral("a.caf"), audio::SampleEncoding::Pcm16, 3000, 0);
    const QString second = write(QStringLiteral("b.caf"), audio::SampleEncoding::Pcm16, 1000, 5000);
    QString error;
    const QString joined = appendAudioFiles(files, first, second, QStringLiteral("joined"), error);
    ASSERT_FALSE(joined.isEmpty()) << error.toStdString();
    // The output takes the .caf extension under the requested name.
    EXPECT_EQ(QFileInfo(joined).fileName(), QStringLiteral("joined.caf"));
    std::string reason;
    EXPECT_EQ(audio::sndfileEncoding(joined.toStdString(), reason), audio::SampleEncoding::Pcm16) << reason;
    const auto samples = read(joined);
    ASSERT_EQ(samples.size(), 4000u);
    EXPECT_EQ(samples[0], 0.0f);
    EXPECT_EQ(samples[2999], 2999.0f / 32768.0f);
    EXPECT_EQ(samples[3000], 5000.0f / 32768.0f);
    EXPECT_EQ(samples[3999], 5999.0f / 32768.0f);
    // Fewer bytes than the float samples alone would take.
    EXPECT_LT(QFileInfo(joined).size(), 4000 * 2 * 4);

    // A float first file keeps float, whatever the second holds.
    const QString floats = write(QStringLiteral("f.caf"), audio::SampleEncoding::Float32, 10, 0);
    // A float first file and a 16-bit second file give 10 + 3000 = 3010 frames, stored as float.
    const QString mixed = appendAudioFiles(files, floats, first, QStringLiteral("mixed"), error);
    ASSERT_FALSE(mixed.isEmpty()) << error.toStdString();
    EXPECT_EQ(audio::sndfileEncoding(mixed.toStdString(), reason), audio::SampleEncoding::Float32);
    EXPECT_EQ(read(mixed).size(), 3010u);
}

TEST_F(AppendTest, AFileWithoutFramesOrOfAnotherFormatIsRefused)
{
    const QString full = write(QStringLiteral("full.caf"), audio::SampleEncoding::Pcm16, 100, 0);
    const QString empty = write(QStringLiteral("empty.caf"), audio::SampleEncoding::Pcm16, 0, 0);
    // The same 100 frames as full.caf, but at 48000 Hz instead of 44100.
    const QString faster = write(QStringLiteral("fast.caf"), audio::SampleEncoding::Pcm16, 100, 0, 48000.0);
    const QString missing = home.file(QStringLiteral("missing.caf"));
    const QString readFailed = QStringLiteral("AVAudioFile append process Error: Missing source or append buffer");
    const QString mismatch =
        QStringLiteral("AVAudioFile append process Error: Couldn't match source file format with appended file format");
    struct Case
    {
        const char* label;
        QString first, second;
        QString error, line;
    };
    // Empty or missing inputs fail at reading; only the rate difference reports a format mismatch.
    const Case cases[] = {
        {"empty second", full, empty, readFailed, QStringLiteral("AppendIt: failed to read buffers")},
        {"empty first", empty, full, readFailed, QStringLiteral("AppendIt: failed to read buffers")},
        {"missing second", full, missing, readFailed, QStringLiteral("AppendIt: failed to read buffers")},
        {"other rate", full, faster, mismatch,
         QStringLiteral("ERROR AVAudioFile.append: Couldn't match source file format with appended file format")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Cleared for each case, so the printed lines are exactly those of this call.
        console.clear();
        QString error;
        EXPECT_TRUE(appendAudioFiles(files, c.first, c.second, QStringLiteral("out"), error).isEmpty());
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(console.printed(), QStringList{c.line});
    }
    // No refused case leaves an output behind, which would be out.caf in the temporary folder.
    EXPECT_FALSE(QFileInfo::exists(platform::AppPaths::temporary().value_or(QString()) + QStringLiteral("/out.caf")));
}

} // namespace
