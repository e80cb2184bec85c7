/*
 * Checks the audio codec layer by writing known sines through the sndfile and M4A writers and
 * reading them back, both with libavformat as an outside reader and with the project's own
 * decoders, readers and probes. Helpers build planar sine data, write it in uneven blocks, read it
 * back in 1000-frame blocks and measure each channel's frequency from zero crossings. Each
 * CodecTest gets a fresh temporary folder, and its file listing shows whether any temporary or
 * half-written output was left behind. The tests cover conversion to M4A with progress reports,
 * cancelling, parallel runs, bad inputs, and paths that are no regular file. A last test compares
 * the first picture of a video with what the ffmpeg program decodes.
 */
#include "platform/audio/codec_file_factory.h"
#include "tests/support/build_paths.h"
#include "tests/support/planted_files.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <fstream>
#include <functional>
#include <future>
#include <numbers>
#include <random>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

using namespace platform::audio;
using platform::graph::AudioFileFormat;
using platform::graph::AudioFileReader;

namespace {

using Planar = std::vector<std::vector<float>>;

// One sine per channel: 1000 Hz on the first, 440 Hz on the second.
Planar sines(int channels, double rate, double seconds)
{
    // Each channel gets its own frequency, which is how the checks after decoding tell the first
    // side from the second; the 0.5 amplitude gives an RMS of 0.5/√2 ≈ 0.354, the value checked
    // after conversion.
    const double freqs[2] = {1000.0, 440.0};
    // Frames are rounded from rate times seconds, for example 48000 × 3.0 = 144000 or 44100 × 2.0
    // = 88200.
    const auto n = static_cast<std::size_t>(std::lround(rate * seconds));
    Planar out(static_cast<std::size_t>(channels), std::vector<float>(n));
    for (std::size_t c = 0; c < out.size(); ++c)
        for (std::size_t i = 0; i < n; ++i)
            out[c][i] = static_cast<float>(
                0.5 * std::sin(2.0 * std::numbers::pi * freqs[c] * static_cast<double>(i) / rate));
    return out;
}

// Writes in uneven blocks, as a recorder or a render does.
void writeAll(platform::graph::AudioFileWriter& writer, const Planar& data)
{
    // Block sizes cycle through 1, 511, 4096 and 333, 4941 frames per round, so writes start at
    // odd offsets; the last block is cut to what remains.
    const std::int64_t blocks[] = {1, 511, 4096, 333};
    const auto total = static_cast<std::int64_t>(data[0].size());
    std::vector<const float*> ptrs(data.size());
    for (std::int64_t done = 0, k = 0; done < total; ++k) {
        const std::int64_t n = std::min(blocks[k % 4], total - done);
        for (std::size_t c = 0; c < data.size(); ++c)
            ptrs[c] = data[c].data() + done;
        // A failed ASSERT here returns only from this helper, and the calling test goes on.
        ASSERT_TRUE(writer.write(ptrs.data(), n)) << writer.error();
        done += n;
    }
    // The checks that follow read the file only after close has reported success.
    ASSERT_TRUE(writer.close()) << writer.error();
}

void writeFile(const std::string& path, const Planar& data, double rate,
               SampleEncoding encoding = SampleEncoding::Float32)
{
    std::string error;
    // The channel count of the file is the number of planes passed in.
    auto writer = createSndfileWriter(path, {rate, static_cast<int>(data.size())}, encoding, error);
    ASSERT_TRUE(writer) << error;
    writeAll(*writer, data);
}

Planar readAll(AudioFileReader& reader)
{
    const auto fmt = reader.format();
    Planar out(static_cast<std::size_t>(fmt.channels));
    // One interleaved-size buffer holds 1000 frames for each channel, with channel c's slice
    // starting at c × 1000.
    std::vector<float> block(static_cast<std::size_t>(fmt.channels) * 1000);
    std::vector<float*> ptrs(out.size());
    for (;;) {
        for (std::size_t c = 0; c < out.size(); ++c)
            ptrs[c] = block.data() + c * 1000;
        const std::int64_t n = reader.read(ptrs.data(), 1000);
        EXPECT_GE(n, 0) << reader.error();
        // Zero ends the loop at the end of the file; a negative count ends it too, after the
        // EXPECT above has flagged the error.
        if (n <= 0)
            break;
        for (std::size_t c = 0; c < out.size(); ++c)
            out[c].insert(out[c].end(), ptrs[c], ptrs[c] + n);
    }
    return out;
}

// Frequency from zero crossings over the middle of the signal (skips the codec's edges).
double frequencyHz(const std::vector<float>& x, double rate)
{
    // Only the middle half is counted. Example: 144000 frames at 48 kHz gives 72000 frames (1.5
    // s), where a 1000 Hz sine crosses zero about 3000 times, and 3000 / 2 / 1.5 = 1000 Hz.
    const std::size_t from = x.size() / 4, to = x.size() * 3 / 4;
    int crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i)
        if ((x[i - 1] < 0.0f) != (x[i] < 0.0f))
            ++crossings;
    return crossings / 2.0 / (static_cast<double>(to - from) / rate);
}

struct StreamFacts
{
    // The defaults stay when the file cannot be opened, so the checks fail on values instead of
    // reading a null context.
    AVCodecID codec = AV_CODEC_ID_NONE;
    int channels = 0;
    int sampleRate = 0;
    double bitRate = 0;
    std::string container;
};

// What an independent reader (libavformat itself) says about a written file.
StreamFacts inspect(const std::string& path)
{
    StreamFacts facts;
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0)
        return facts;
    // This fills stream parameters such as the bit rate that the header alone may not give; its
    // result is ignored.
    avformat_find_stream_info(ctx, nullptr);
    facts.container = ctx->iformat->name;
    // If there are several audio streams, the facts of the last one are kept.
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVCodecParameters* p = ctx->streams[i]->codecpar;
        if (p->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        facts.codec = p->codec_id;
        facts.channels = p->ch_layout.nb_channels;
        facts.sampleRate = p->sample_rate;
        facts.bitRate = static_cast<double>(p->bit_rate);
    }
    avformat_close_input(&ctx);
    return facts;
}

class CodecTest : public ::testing::Test
{
protected:
    // Joins a name onto the temporary folder, which QTemporaryDir removes when the fixture is
    // destroyed.
    std::string path(const char* name) const { return dir_.filePath(QString::fromUtf8(name)).toStdString(); }
    // Hidden files are listed too, so a hidden temporary left by a writer makes the listing
    // comparisons fail.
    QStringList files() const { return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir dir_;
};

// One AAC frame is 1024 samples, about 21.3 ms at 48 kHz. Durations may miss by two of them, about
// 42.7 ms.
constexpr double kAacFrameSeconds = 1024.0 / 48000.0;

TEST_F(CodecTest, M4aWriterMakes48kStereoAacAt128kThatDecodesToTheSource)
{
    const Planar source = sines(2, 48000, 3.0);
    std::string error;
    auto writer = createM4aWriter(path("out.m4a"), {48000, 2}, M4aSettings{}, error);
    ASSERT_TRUE(writer) << error;
    writeAll(*writer, source);

    const StreamFacts facts = inspect(path("out.m4a"));
    EXPECT_EQ(facts.codec, AV_CODEC_ID_AAC);
    EXPECT_EQ(facts.channels, 2);
    EXPECT_EQ(facts.sampleRate, 48000);
    // A 15 % tolerance accepts a measured rate from 108800 to 147200 bit/s.
    EXPECT_NEAR(facts.bitRate, 128000, 128000 * 0.15);
    EXPECT_EQ(files(), QStringList{QStringLiteral("out.m4a")}); // no temporary left beside it

    const auto seconds = probeDurationSeconds(path("out.m4a"), error);
    ASSERT_TRUE(seconds) << error;
    EXPECT_NEAR(*seconds, 3.0, 2 * kAacFrameSeconds);

    // The same file is decoded at its own rate and resampled to 44.1 kHz, where 3 s must come to
    // about 132300 frames with both tones intact.
    for (const double rate : {48000.0, 44100.0}) {
        auto reader = openDecoder(path("out.m4a"), rate, error);
        ASSERT_TRUE(reader) << error;
        EXPECT_EQ(reader->format().channels, 2);
        EXPECT_DOUBLE_EQ(reader->format().sampleRate, rate);
        const Planar decoded = readAll(*reader);
        EXPECT_NEAR(static_cast<double>(decoded[0].size()), 3.0 * rate, 2048);
        EXPECT_NEAR(frequencyHz(decoded[0], rate), 1000.0, 5.0) << rate;
        EXPECT_NEAR(frequencyHz(decoded[1], rate), 440.0, 3.0) << rate;
    }
}

TEST_F(CodecTest, ConvertsRecorderCafToM4a)
{
    struct Case
    {
        double rate;
        int channels;
    };
    // A 44.1 kHz mono input and a 48 kHz stereo input both come out as 48 kHz stereo, as the facts
    // below require.
    for (const Case c : {Case{44100, 1}, Case{48000, 2}}) {
        SCOPED_TRACE(c.channels);
        const std::string in = path("raw.caf"), out = path("rec.m4a");
        writeFile(in, sines(c.channels, c.rate, 2.0), c.rate);
        std::vector<double> progress;
        std::string error;
        // Each progress fraction is collected. They must never go down and must end at exactly
        // 1.0.
        ASSERT_TRUE(convertToM4a(in, out, M4aSettings{}, error, [&](double f) { progress.push_back(f); }))
            << error;

        const StreamFacts facts = inspect(out);
        EXPECT_EQ(facts.codec, AV_CODEC_ID_AAC);
        EXPECT_EQ(facts.container.find("mp4") != std::string::npos, true) << facts.container;
        EXPECT_EQ(facts.channels, 2);
        EXPECT_EQ(facts.sampleRate, 48000);
        ASSERT_FALSE(progress.empty());
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        EXPECT_DOUBLE_EQ(progress.back(), 1.0);

        // With a rate of 0 the checks below expect the file's own 48 kHz.
        auto reader = openDecoder(out, 0, error);
        ASSERT_TRUE(reader) << error;
        const Planar decoded = readAll(*reader);
        EXPECT_NEAR(static_cast<double>(decoded[0].size()), 2.0 * 48000, 2048);
        EXPECT_NEAR(frequencyHz(decoded[0], 48000), 1000.0, 5.0);
        // Mono reaches both sides at full level; stereo keeps its sides apart.
        EXPECT_NEAR(frequencyHz(decoded[1], 48000), c.channels == 1 ? 1000.0 : 440.0, 5.0);
        // This is the RMS over the middle half of the second side: the sum of squares over 2 ×
        // quarter samples, averaged, then the square root. For both cases it must be near 0.354,
        // so mono is copied to each side without being halved.
        const std::size_t quarter = decoded[1].size() / 4;
        double power = 0;
        for (std::size_t i = quarter; i < 3 * quarter; ++i)
            power += decoded[1][i] * decoded[1][i];
        EXPECT_NEAR(std::sqrt(power / static_cast<double>(2 * quarter)), 0.5 / std::sqrt(2.0), 0.02);
        // Only the input and the output exist. Both are removed so the next case's listing starts
        // from an empty folder.
        EXPECT_EQ(files(), (QStringList{QStringLiteral("raw.caf"), QStringLiteral("rec.m4a")}));
        QFile::remove(QString::fromStdString(in));
        QFile::remove(QString::fromStdString(out));
    }
}

TEST_F(CodecTest, ConversionsRunSideBySide)
{
    // Recordings that end in quick succession convert at the same time on their own threads.
    writeFile(path("raw.caf"), sines(2, 48000, 2.0), 48000);
    std::string errors[3];
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&, i] {
            const std::string out = path("rec_") + std::to_string(i) + ".m4a";
            convertToM4a(path("raw.caf"), out, M4aSettings{}, errors[i]);
        });
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(errors[i], "");
        std::string error;
        const auto seconds = probeDurationSeconds(path("rec_") + std::to_string(i) + ".m4a", error);
        ASSERT_TRUE(seconds) << error;
        EXPECT_NEAR(*seconds, 2.0, 2 * kAacFrameSeconds);
    }
}

TEST_F(CodecTest, BadInputGivesErrorAndNoOutput)
{
    // Inputs are built to fail: a copy cut to half its size, 5000 filler bytes followed by text, a
    // zero-length file, a name never created, and a folder.
    writeFile(path("good.caf"), sines(2, 48000, 2.0), 48000);
    QFile::copy(QString::fromStdString(path("good.caf")), QString::fromStdString(path("cut.caf")));
    QFile cut(QString::fromStdString(path("cut.caf")));
    ASSERT_TRUE(cut.resize(cut.size() / 2));
    std::ofstream(path("garbage.caf"), std::ios::binary) << std::string(5000, '\x5a') << "not audio at all";
    std::ofstream(path("empty.caf"), std::ios::binary).flush();
    QDir(QString::fromStdString(path(""))).mkdir(QStringLiteral("folder.caf"));

    struct Case
    {
        const char* file;
        const char* message;
        const char* keyword; // of libsndfile's reading, which does not tell a cut file from a damaged one
    };
    for (const Case c : {Case{"cut.caf", "file is truncated", "truncated"},
                         Case{"garbage.caf", "not an audio file", "not an audio file"},
                         Case{"empty.caf", "file is empty", "file is empty"},
                         Case{"missing.caf", "file not found", "file not found"},
                         Case{"folder.caf", "is a folder, not an audio file", "is a folder"}}) {
        SCOPED_TRACE(c.file);
        std::string error;
        EXPECT_FALSE(convertToM4a(path(c.file), path("out.m4a"), M4aSettings{}, error));
        // The converter's message is matched exactly, path prefix included, and no output file may
        // exist after any failure.
        EXPECT_EQ(error, path(c.file) + ": " + c.message);
        EXPECT_FALSE(QFile::exists(QString::fromStdString(path("out.m4a"))));

        std::string probeError;
        EXPECT_FALSE(probeDurationSeconds(path(c.file), probeError));
        // rfind from position 0 returning 0 is a starts-with test on the path prefix.
        EXPECT_EQ(probeError.rfind(path(c.file) + ": ", 0), 0u) << probeError;
        EXPECT_NE(probeError.find(c.keyword), std::string::npos) << probeError;
        std::string readError;
        EXPECT_FALSE(CodecFileFactory().openReader(path(c.file), readError));
        EXPECT_NE(readError.find(c.keyword), std::string::npos) << readError;
    }
    // folder.caf is a directory and is not matched by QDir::Files, missing.caf never existed, and
    // out.m4a must not be there.
    EXPECT_EQ(files().size(), 4); // good, cut, garbage, empty: nothing half-written
}

// A FIFO or a device under an audio file's name (put there after a listing, or linked) never holds a reader:
// each of them refuses it before reading, where opening it would wait for a writer that never comes.
TEST_F(CodecTest, EveryReaderRefusesWhatIsNoRegularFile)
{
    struct Reader
    {
        const char* what;
        // Each entry turns success into the string "read", so one comparison with the expected
        // error covers all six readers.
        std::function<std::string(const std::string&)> read; // the error it gives
    };
    const std::vector<Reader> readers{
        {"duration probe",
         [](const std::string& p) {
             std::string error;
             return probeDurationSeconds(p, error) ? std::string("read") : error;
         }},
        {"reader of the factory",
         [](const std::string& p) {
             std::string error;
             return CodecFileFactory().openReader(p, error) ? std::string("read") : error;
         }},
        {"decoder",
         [](const std::string& p) {
             std::string error;
             return openDecoder(p, 0.0, error) ? std::string("read") : error;
         }},
        {"converter",
         [this](const std::string& p) {
             std::string error;
             return convertToM4a(p, path("out.m4a"), M4aSettings{}, error) ? std::string("read") : error;
         }},
        {"encoding probe",
         [](const std::string& p) {
             std::string error;
             return sndfileEncoding(p, error) ? std::string("read") : error;
         }},
        {"first picture",
         [](const std::string& p) {
             std::string error;
             return firstVideoFrame(p, error) ? std::string("read") : error;
         }},
    };
    const std::string fifoM4a =
        testing_support::plantFifo(QString::fromStdString(path("fifo.m4a"))).toStdString();
    const std::string fifoCaf =
        testing_support::plantFifo(QString::fromStdString(path("fifo.caf"))).toStdString();
    // zero.caf is a symbolic link to a character device, the third kind of non-regular path
    // besides the two FIFOs.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), QString::fromStdString(path("zero.caf"))));
    for (const Reader& reader : readers) {
        for (const std::string& file : {fifoM4a, fifoCaf, path("zero.caf")}) {
            SCOPED_TRACE(std::string(reader.what) + " of " + file);
            // Running the reader on its own thread lets the 60-second wait detect a reader blocked
            // on opening, instead of the test hanging.
            auto answer = std::async(std::launch::async, reader.read, file);
            if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
                // Let the reader go before failing: a writer that comes and goes ends its wait.
                ::close(::open(file.c_str(), O_WRONLY | O_NONBLOCK));
                ADD_FAILURE() << "the reader waits on it";
                // Waiting here makes sure the thread has finished before the next case starts.
                answer.wait();
                continue;
            }
            EXPECT_EQ(answer.get(), file + ": is not a regular file");
        }
    }
    // The title tag lookup also gives nothing for a FIFO.
    EXPECT_FALSE(titleTag(fifoM4a));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path("out.m4a"))));
}

// A process that dies while it records leaves the raw file as it is on disk at that moment (a copy taken
// while the writer is open): every frame written so far reads back, and it converts.
TEST_F(CodecTest, ACafCutWhileBeingWrittenKeepsWhatWasWritten)
{
    const Planar data = sines(2, 48000, 1.5);
    std::string error;
    auto writer = createSndfileWriter(path("raw.caf"), {48000, 2}, SampleEncoding::Float32, error);
    ASSERT_TRUE(writer) << error;
    // The blocks are written inline rather than through writeAll, because that helper closes the
    // writer and this test needs it still open at the copy.
    const std::int64_t blocks[] = {1, 511, 4096, 333};
    const auto total = static_cast<std::int64_t>(data[0].size());
    for (std::int64_t done = 0, k = 0; done < total; ++k) {
        const std::int64_t n = std::min(blocks[k % 4], total - done);
        const float* ptrs[] = {data[0].data() + done, data[1].data() + done};
        ASSERT_TRUE(writer->write(ptrs, n)) << writer->error();
        done += n;
    }
    ASSERT_TRUE(
        QFile::copy(QString::fromStdString(path("raw.caf")), QString::fromStdString(path("cut.caf"))));
    // The writer is closed only after the copy, so cut.caf has exactly what was on disk while
    // writing went on. All 72000 frames must read back bit for bit.
    writer.reset();

    auto reader = openSndfileReader(path("cut.caf"), error);
    ASSERT_TRUE(reader) << error;
    EXPECT_EQ(reader->lengthFrames(), total);
    EXPECT_EQ(readAll(*reader), data);
    ASSERT_TRUE(convertToM4a(path("cut.caf"), path("cut.m4a"), M4aSettings{}, error)) << error;
    const auto seconds = probeDurationSeconds(path("cut.m4a"), error);
    ASSERT_TRUE(seconds) << error;
    EXPECT_NEAR(*seconds, 1.5, 2 * kAacFrameSeconds);
}

TEST_F(CodecTest, CancelLeavesNoOutputAndKeepsAnOldFile)
{
    writeFile(path("raw.caf"), sines(2, 48000, 3.0), 48000);
    std::ofstream(path("out.m4a")) << "earlier";
    std::atomic<bool> cancel{false};
    std::string error;
    // The progress callback raises the cancel flag once the fraction passes 0.2. The conversion
    // then has to fail with the cancel message.
    EXPECT_FALSE(convertToM4a(
        path("raw.caf"), path("out.m4a"), M4aSettings{}, error, [&](double f) { cancel = f > 0.2; },
        &cancel));
    EXPECT_EQ(error, path("raw.caf") + ": conversion cancelled");
    // Only the old out.m4a and the input remain. The old file's contents are checked below to be
    // untouched.
    EXPECT_EQ(files(), (QStringList{QStringLiteral("out.m4a"), QStringLiteral("raw.caf")}));
    QFile old(QString::fromStdString(path("out.m4a")));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("earlier"));
}

TEST_F(CodecTest, SndfileRoundTripsFloatExactlyAndClipsPcm16)
{
    // A fixed seed makes the noise the same on every run. 10007 frames is no multiple of readAll's
    // 1000-frame blocks, so the last read is partial.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    Planar noise(2, std::vector<float>(10007));
    for (auto& ch : noise)
        for (auto& v : ch)
            v = dist(rng);

    // The upper-case .WAV checks that the extension is matched regardless of case.
    for (const char* name : {"a.caf", "b.WAV"}) {
        SCOPED_TRACE(name);
        writeFile(path(name), noise, 44100);
        std::string error;
        auto reader = CodecFileFactory().openReader(path(name), error);
        ASSERT_TRUE(reader) << error;
        EXPECT_DOUBLE_EQ(reader->format().sampleRate, 44100.0);
        EXPECT_EQ(reader->lengthFrames(), 10007);
        // Float samples must come back bit for bit equal, in both containers.
        EXPECT_EQ(readAll(*reader), noise);

        // Seeking to frame 5000 and reading one frame must give exactly that frame's samples on
        // both channels.
        ASSERT_TRUE(reader->seek(5000));
        float a = 0, b = 0;
        float* ptrs[2] = {&a, &b};
        ASSERT_EQ(reader->read(ptrs, 1), 1);
        EXPECT_EQ(a, noise[0][5000]);
        EXPECT_EQ(b, noise[1][5000]);

        const auto seconds = probeDurationSeconds(path(name), error);
        ASSERT_TRUE(seconds) << error;
        // The duration is the exact frame count over the rate, 10007 / 44100 s.
        EXPECT_DOUBLE_EQ(*seconds, 10007.0 / 44100.0);
    }

    // On a single channel, out-of-range values of ±1.5 written as 16-bit PCM must read back
    // clipped to ±1.0, while 0.25 survives within 1e-4.
    const Planar loud{{1.5f, -1.5f, 0.25f}};
    writeFile(path("c.wav"), loud, 48000, SampleEncoding::Pcm16);
    std::string error;
    auto reader = openSndfileReader(path("c.wav"), error);
    ASSERT_TRUE(reader) << error;
    const Planar back = readAll(*reader);
    EXPECT_NEAR(back[0][0], 1.0f, 1e-4f);
    EXPECT_NEAR(back[0][1], -1.0f, 1e-4f);
    EXPECT_NEAR(back[0][2], 0.25f, 1e-4f);
}

TEST_F(CodecTest, FactoryPicksByExtension)
{
    CodecFileFactory factory;
    std::string error;
    EXPECT_FALSE(factory.createWriter(path("x.mp3"), {48000, 2}, error));
    // An unsupported extension is refused with this exact message, which lists the types that can
    // be written.
    EXPECT_EQ(error, path("x.mp3") + ": cannot write this file type (use .caf, .wav or .m4a)");
    EXPECT_FALSE(factory.createWriter(path("nofolder/x.caf"), {48000, 2}, error));
    // A missing parent folder is only searched for in the error, since more text may follow the
    // message.
    EXPECT_NE(error.find(path("nofolder/x.caf") + ": cannot create file"), std::string::npos) << error;

    // The render writes M4A at its own rate; the decoder seeks close to the frame asked for.
    auto writer = factory.createWriter(path("r.m4a"), {44100, 2}, error);
    ASSERT_TRUE(writer) << error;
    const Planar source = sines(2, 44100, 2.0);
    writeAll(*writer, source);
    EXPECT_EQ(inspect(path("r.m4a")).sampleRate, 44100);

    auto reader = factory.openReader(path("r.m4a"), error);
    ASSERT_TRUE(reader) << error;
    // 2 s at 44.1 kHz is 88200 frames; the length reported for the AAC file may be off by up to
    // 1024.
    EXPECT_NEAR(static_cast<double>(reader->lengthFrames()), 88200, 1024);
    const Planar whole = readAll(*reader);
    ASSERT_TRUE(reader->seek(44100)) << reader->error();
    std::vector<float> left(2048), right(2048);
    float* ptrs[2] = {left.data(), right.data()};
    ASSERT_EQ(reader->read(ptrs, 2048), 2048);
    double worst = 0;
    for (std::size_t i = 0; i < left.size(); ++i)
        worst = std::max(worst, static_cast<double>(std::fabs(left[i] - whole[0][44100 + i])));
    EXPECT_LT(worst, 0.02);
}

} // namespace

namespace {

QString landscapeVideo()
{
    return testing_support::testDataDir() + QStringLiteral("/menu/landscape.mp4");
}

TEST(VideoFrameTest, TheFirstPictureOfAVideoAndNoneOfAnAudioFile)
{
    std::string error;
    const auto frame = platform::audio::firstVideoFrame(landscapeVideo().toStdString(), error);
    ASSERT_TRUE(frame) << error;
    EXPECT_EQ(frame->width, 64);
    EXPECT_EQ(frame->height, 36);
    // A 64 × 36 picture at 3 bytes per pixel is 6912 bytes of RGB.
    ASSERT_EQ(frame->rgb.size(), 64u * 36u * 3u);
    // The same picture as the ffmpeg program decodes, to within the rounding of the colour conversion.
    QProcess ffmpeg;
    // The ffmpeg program writes the first frame as raw rgb24 to standard output, giving a
    // reference of the same layout.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), landscapeVideo(),
                  QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"),
                  QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"),
                  QStringLiteral("-")});
    ASSERT_TRUE(ffmpeg.waitForFinished(20000));
    const QByteArray reference = ffmpeg.readAllStandardOutput();
    ASSERT_EQ(static_cast<std::size_t>(reference.size()), frame->rgb.size());
    int worst = 0;
    for (std::size_t i = 0; i < frame->rgb.size(); ++i)
        worst = std::max(
            worst, std::abs(static_cast<int>(frame->rgb[i]) - static_cast<int>(static_cast<unsigned char>(
                                                                  reference[static_cast<qsizetype>(i)]))));
    // Each byte may differ by at most 3 from ffmpeg's, to allow for rounding in the colour
    // conversion.
    EXPECT_LE(worst, 3);
    // A file with no video stream and a file that does not exist must both fail, each with some
    // error text.
    for (const char* name : {"/menu/audio_only.m4a", "/menu/missing.mp4"}) {
        SCOPED_TRACE(name);
        error.clear();
        EXPECT_FALSE(
            platform::audio::firstVideoFrame(testing_support::testDataDir().toStdString() + name, error));
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
