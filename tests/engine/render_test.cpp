// The playback engine's offline render into files of the private temporary folder.
#include "playback_rig.h"

#include "platform/audio/codec_file_factory.h"
#include "platform/core/app_paths.h"
#include "tests/support/child_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>

using namespace playback_test;
using OVBasePackage::OVExportAudioFormat;
using OVBasePackage::OVExportConfiguration;

namespace {

// The header fields readWavHeader reports. All three stay 0 when the file can't be opened, doesn't
// start with RIFF or has no "fmt " chunk, and no row in FormatTable expects those values.
struct WavHeader
{
    int formatTag = 0; // 1 integer PCM, 3 IEEE float
    int bits = 0;
    int channels = 0;
};

// Reads the "fmt " chunk of a RIFF WAV file (WAVE_FORMAT_EXTENSIBLE reports its sub-format's tag).
WavHeader readWavHeader(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Only the first 4096 bytes are searched, so the "fmt " chunk must begin within them for the
    // offsets below to fall inside the header.
    const QByteArray data = file.read(4096);
    // Reads a little-endian 16-bit field: the low byte is at `at` and the high byte at `at + 1`.
    const auto u16 = [&](qsizetype at) {
        return static_cast<int>(static_cast<unsigned char>(data[at]) |
                                static_cast<unsigned char>(data[at + 1]) << 8);
    };
    const qsizetype fmt = data.indexOf("fmt ");
    if (!data.startsWith("RIFF") || fmt < 0)
        return {};
    // Offsets count from the chunk id. After the 4-byte id and the 4-byte size, the format tag is
    // at +8, the channel count at +10 and the bits per sample at +22. The brace order follows the
    // field order: tag, bits, channels.
    WavHeader header{u16(fmt + 8), u16(fmt + 22), u16(fmt + 10)};
    // With WAVE_FORMAT_EXTENSIBLE the real tag is the first two bytes of the sub-format GUID at
    // +32, so a float WAV written that way still reports 3.
    if (header.formatTag == 0xFFFE)
        header.formatTag = u16(fmt + 32);
    return header;
}

// Asks ffprobe for each stream's codec_name as bare CSV values. With a single stream the trimmed
// output is just the name, such as "aac", and FormatTable compares it as a whole.
QString probeCodec(const QString& path)
{
    testing_support::ChildProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                 QStringLiteral("stream=codec_name"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), path},
                true);
    // Waits at most 20000 ms before the output is taken.
    probe.waitForFinished(20000);
    return probe.output().trimmed();
}

// The codecs, with every file failing as it is finished (a disk that fills as the last bytes go).
class UnclosableFiles final : public platform::graph::AudioFileFactory
{
public:
    // Hands out the real codec writer wrapped, so that writing behaves normally and only closing
    // reports failure.
    std::unique_ptr<platform::graph::AudioFileWriter>
    createWriter(const std::string& path, const platform::graph::AudioFileFormat& format,
                 std::string& error) override
    {
        class Writer final : public platform::graph::AudioFileWriter
        {
        public:
            explicit Writer(std::unique_ptr<platform::graph::AudioFileWriter> inner)
                : inner_(std::move(inner))
            {
            }
            bool write(const float* const* channels, std::int64_t numFrames) override
            {
                return inner_->write(channels, numFrames);
            }
            bool close() override
            {
                // The inner writer is still closed, so the file exists on disk with all its data.
                // Only the returned result says the close failed, and that is the case the test
                // expects the engine to discard.
                inner_->close();
                return false;
            }
            // A fixed text, so the engine sees a disk-full reason whatever the inner writer says.
            std::string error() const override { return "No space left on device"; }

        private:
            std::unique_ptr<platform::graph::AudioFileWriter> inner_;
        };
        auto inner = codecs_.createWriter(path, format, error);
        // Counted even when the codecs fail to create a writer. The test expects exactly one call
        // for one render.
        ++writers;
        // On failure null is returned, with `error` as the codecs set it.
        return inner ? std::make_unique<Writer>(std::move(inner)) : nullptr;
    }
    std::unique_ptr<platform::graph::AudioFileReader> openReader(const std::string& path,
                                                                 std::string& error) override
    {
        // Reading is not wrapped, so files open as the plain codecs open them.
        return codecs_.openReader(path, error);
    }

    // Read by ARenderWhoseFileFailsToCloseIsNotKept to show that the engine wrote through this
    // factory.
    int writers = 0;

private:
    platform::audio::CodecFileFactory codecs_;
};

// Only the audio format and the 3 dB duck flag are set; every other setting keeps its default.
OVExportConfiguration configured(OVExportAudioFormat format, bool duck = false)
{
    OVExportConfiguration configuration;
    configuration.audioFormat = format;
    configuration.duck3DB = duck;
    return configuration;
}

class RenderTest : public ::testing::Test
{
protected:
    // setup has to run before load. The ramp is written into the rig's home folder at kRate, and
    // its path is kept in `ramp`.
    void loadRamp(std::int64_t frames)
    {
        rig.engine->setup();
        ramp = writeRamp(rig.home.file(QStringLiteral("ramp.wav")), frames, kRate);
        ASSERT_TRUE(rig.engine->load(QUrl::fromLocalFile(ramp)));
    }
    // Hidden and system entries are listed too, so a leftover file whose name starts with a dot
    // still shows up.
    QStringList temporaryFiles() const
    {
        return QDir(platform::AppPaths::temporary().value_or(QString()))
            .entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
    // Keeps every printed line that contains "Render progress: ", in the order it was printed.
    QStringList progressLines() const
    {
        return rig.console.printed().filter(QStringLiteral("Render progress: "));
    }

    PlaybackRig rig{1.0};
    QString ramp;
};

TEST_F(RenderTest, TenSecondsAt48kRenderIn118BlocksEndingAtOne)
{
    // 10 s at 48000 Hz is 480000 frames. At 4096 frames per block that is 117 full blocks plus one
    // block of 768 frames, hence 118 progress lines.
    loadRamp(10 * 48000);
    const auto rendered =
        rig.engine->renderFile(configured(OVExportAudioFormat::mp3), QStringLiteral("ten"), 0.0);
    ASSERT_TRUE(rendered);
    EXPECT_EQ(rendered->path,
              platform::AppPaths::temporary().value_or(QString()) + QStringLiteral("/ten.wav"));
    EXPECT_EQ(rendered->file->lengthFrames(), 480000);
    const QStringList progress = progressLines();
    ASSERT_EQ(progress.size(), 118);
    EXPECT_EQ(progress.last(), QStringLiteral("Render progress: 1.0"));
    // The 117th line comes after 117 full blocks: 117 * 4096 / 480000 = 0.9984, formatted with
    // platform::formatNumber.
    EXPECT_EQ(progress[116],
              QStringLiteral("Render progress: ") + platform::formatNumber(117.0 * 4096 / 480000));
    // The whole file, in order, bit for bit (float output, every gain at 1).
    const auto out = readLeft(rendered->path);
    ASSERT_EQ(out.size(), 480000u);
    // Every 997th sample is compared. The last index the stride reaches is 479557, so the final
    // sample is checked on its own below.
    for (std::size_t i = 0; i < out.size(); i += 997)
        ASSERT_EQ(out[i], rampValue(static_cast<std::int64_t>(i))) << i;
    EXPECT_EQ(out.back(), rampValue(479999));
    // After the render the graph rests and the player is at the start.
    EXPECT_FALSE(rig.engine->engine->isRunning());
    // The render leaves the player back at time 0, not at the end of the file.
    EXPECT_DOUBLE_EQ(rig.engine->playbackTime, 0.0);
    // Only the output itself remains in the temporary folder.
    EXPECT_EQ(temporaryFiles(), QStringList{QStringLiteral("ten.wav")});
}

TEST_F(RenderTest, DuckMultipliesBy081AndRestoresTheGains)
{
    loadRamp(48000);
    rig.engine->preGainBooster->setLeftGain(1.0f);
    rig.engine->preGainBooster->setRightGain(2.0f);
    const auto rendered =
        rig.engine->renderFile(configured(OVExportAudioFormat::mp3, true), QStringLiteral("duck"), 0.0);
    ASSERT_TRUE(rendered);
    std::vector<float> left(48000), right(48000);
    float* channels[2] = {left.data(), right.data()};
    // Reads through the file handle the render returned, both channels at once.
    ASSERT_EQ(rendered->file->read(channels, 48000), 48000);
    for (std::size_t i = 0; i < left.size(); i += 101) {
        const float source = rampValue(static_cast<std::int64_t>(i));
        ASSERT_FLOAT_EQ(left[i], source * 0.81f) << i;
        ASSERT_FLOAT_EQ(right[i], source * 1.62f) << i;
    }
    // The booster's own gains are back at their values from before the render.
    EXPECT_FLOAT_EQ(rig.engine->preGainBooster->leftGain(), 1.0f);
    EXPECT_FLOAT_EQ(rig.engine->preGainBooster->rightGain(), 2.0f);
}

TEST_F(RenderTest, AFailedRenderRestoresTheGainsAndLeavesNoFile)
{
    loadRamp(4800);
    rig.engine->preGainBooster->setLeftGain(0.5f);
    rig.engine->preGainBooster->setRightGain(1.5f);
    // A negative length fails inside the offline render, after the output was created.
    EXPECT_FALSE(
        rig.engine->renderFile(configured(OVExportAudioFormat::wav, true), QStringLiteral("gone"), -5.0));
    // Even after a failed render the ducked gains are undone: 0.5 and 1.5 come back, not 0.405 and
    // 1.215.
    EXPECT_FLOAT_EQ(rig.engine->preGainBooster->leftGain(), 0.5f);
    EXPECT_FLOAT_EQ(rig.engine->preGainBooster->rightGain(), 1.5f);
    // The output that was created before the failure is removed; the message names whatever was
    // left.
    EXPECT_TRUE(temporaryFiles().isEmpty()) << temporaryFiles().join(QLatin1Char(' ')).toStdString();
}

// A file that fails as it is finished holds no whole render: none is handed on, and nothing is left.
TEST_F(RenderTest, ARenderWhoseFileFailsToCloseIsNotKept)
{
    const auto files = std::make_shared<UnclosableFiles>();
    // The engine is rebuilt on the rig's offline and session parts, with UnclosableFiles as the
    // file factory it writes through.
    rig.engine = std::make_unique<OVBasePackage::OVAudioEngine>(
        OVBasePackage::OVAudioEngine::Parts{rig.offline, rig.session, {}, nullptr, files});
    // loadRamp runs after the rebuild, so setup and load reach the new engine.
    loadRamp(4800);
    // Every write succeeds but close reports failure, so no render is returned.
    EXPECT_FALSE(rig.engine->renderFile(configured(OVExportAudioFormat::wav), QStringLiteral("full"), 0.0));
    EXPECT_EQ(files->writers, 1) << "the render writes through the files it was given";
    // The file that the inner writer did close is removed as well.
    EXPECT_TRUE(temporaryFiles().isEmpty()) << temporaryFiles().join(QLatin1Char(' ')).toStdString();
}

TEST_F(RenderTest, FormatTable)
{
    loadRamp(4800);
    struct Case
    {
        OVExportAudioFormat format;
        const char* file;
        int formatTag, bits; // for WAV files
        const char* codec;
    };
    // All three renders use the same name. The wav and mp3 rows both land on out.wav, so the
    // second replaces the first.
    const Case cases[] = {
        {OVExportAudioFormat::wav, "out.wav", 1, 16, "pcm_s16le"}, // "16-bit float" is written as 16-bit PCM
        {OVExportAudioFormat::mp3, "out.wav", 3, 32, "pcm_f32le"}, // no MP3 encoder: a float WAV
        {OVExportAudioFormat::m4a, "out.m4a", 0, 0, "aac"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto rendered = rig.engine->renderFile(configured(c.format), QStringLiteral("out"), 0.0);
        ASSERT_TRUE(rendered);
        EXPECT_EQ(QFileInfo(rendered->path).fileName(), QLatin1String(c.file));
        EXPECT_EQ(QFileInfo(rendered->path).absolutePath(),
                  platform::AppPaths::temporary().value_or(QString()));
        // A formatTag of 0 marks the non-WAV row, whose header checks are skipped.
        if (c.formatTag) {
            const WavHeader header = readWavHeader(rendered->path);
            EXPECT_EQ(header.formatTag, c.formatTag);
            EXPECT_EQ(header.bits, c.bits);
            EXPECT_EQ(header.channels, 2);
            // 4800 frames, as loaded by loadRamp, with no extra duration.
            EXPECT_EQ(rendered->file->lengthFrames(), 4800);
        }
        EXPECT_EQ(probeCodec(rendered->path), QLatin1String(c.codec));
        // The sample rate is 48000 Hz for every format, the m4a included.
        EXPECT_DOUBLE_EQ(rendered->file->format().sampleRate, 48000.0);
    }
}

TEST_F(RenderTest, UnsafeNamesAreRefusedBeforeAnythingIsWritten)
{
    loadRamp(480);
    // The names are: empty, the parent folder, a path that climbs out, a subfolder, a
    // 300-character name and a name with an embedded NUL. Each one must be refused.
    const QString names[] = {QString(),
                             QStringLiteral(".."),
                             QStringLiteral("../escape"),
                             QStringLiteral("a/b"),
                             QString(300, QLatin1Char('x')),
                             QStringLiteral("nul") + QChar(0)};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(rig.engine->renderFile(configured(OVExportAudioFormat::wav), name, 0.0));
    }
    // Refusal comes before any output is created, so the temporary folder stays empty.
    EXPECT_TRUE(temporaryFiles().isEmpty());
    // Nor does "../escape" produce a file in the rig's home folder.
    EXPECT_FALSE(QFile::exists(rig.home.file(QStringLiteral("escape.wav"))));
}

TEST_F(RenderTest, ALinkAtTheTargetIsReplacedNotFollowed)
{
    loadRamp(480);
    const QString outside = rig.home.file(QStringLiteral("precious.txt"));
    {
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    const QString target =
        platform::AppPaths::temporary().value_or(QString()) + QStringLiteral("/linked.wav");
    // A symbolic link at the exact path the render will write, pointing at the outside file.
    ASSERT_TRUE(QFile::link(outside, target));
    const auto rendered =
        rig.engine->renderFile(configured(OVExportAudioFormat::wav), QStringLiteral("linked"), 0.0);
    ASSERT_TRUE(rendered);
    // The render replaced the link with its own file instead of writing through it.
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    QFile file(outside);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The outside file still holds exactly its original bytes.
    EXPECT_EQ(file.readAll(), QByteArray("keep me"));
}

TEST_F(RenderTest, WithoutAPlayerOnlyTheExtraDurationRenders)
{
    struct Case
    {
        double extra;
        std::int64_t frames;
    };
    // No loadRamp here, so nothing is loaded. An extra 0 s renders 0 frames, and 0.5 s renders 0.5
    // * 48000 = 24000 frames.
    for (const Case c : {Case{0.0, 0}, Case{0.5, 24000}}) {
        SCOPED_TRACE(c.extra);
        const auto rendered =
            rig.engine->renderFile(configured(OVExportAudioFormat::mp3), QStringLiteral("empty"), c.extra);
        ASSERT_TRUE(rendered);
        EXPECT_EQ(rendered->file->lengthFrames(), c.frames);
    }
}

TEST_F(RenderTest, PlaysLiveAgainAfterReactivate)
{
    loadRamp(4800);
    ASSERT_TRUE(rig.engine->renderFile(configured(OVExportAudioFormat::mp3), QStringLiteral("first"), 0.0));
    // The spy is attached before reactivate, so the playbackCompleted event of this play is
    // counted.
    rig.spy();
    rig.engine->reactivate();
    rig.engine->play();
    ASSERT_TRUE(
        waitUntil([&] { return rig.count(OVBasePackage::OVAudioEngineEvent::playbackCompleted) == 1; },
                  kPlaybackWaitMs));
    const auto& out = rig.stopAndCapture();
    std::vector<float> played;
    // Zero samples, the silence before and after playback, are dropped. What remains should be the
    // 4800 ramp samples if live playback works again after the render.
    for (float v : out)
        if (std::fpclassify(v) != FP_ZERO)
            played.push_back(v);
    ASSERT_EQ(played.size(), 4800u);
    EXPECT_EQ(played.front(), rampValue(0));
    EXPECT_EQ(played.back(), rampValue(4799));
}

} // namespace
