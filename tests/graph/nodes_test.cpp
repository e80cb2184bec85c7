// Nodes in manual (offline) rendering: smoothing, dry when stopped, file player, render to file, converter.
#include "graph_fixture.h"

#include "platform/graph/file_player.h"
#include "platform/graph/format_converter.h"
#include "platform/graph/tap_worker.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

namespace aur::test {
namespace {

namespace fs = std::filesystem;

// Builds a path in the system temp folder with the process id in the name, so test runs that
// happen at the same time do not share files.
std::string tempPath(const std::string& name)
{
    return (fs::temp_directory_path() / ("aur-nodes-" + std::to_string(::getpid()) + "-" + name)).string();
}

// A step to the booster's top, or a request past it (held at 200x), ramps without a click.
TEST(GraphNodes, AGainStepOf200DoesNotClick)
{
    // Each case gives a starting gain, the gain asked for, and the gain the fader must report. The
    // second case asks for 500 from silence and expects the value held at 200.
    const struct
    {
        float from, request, reached;
    } cases[] = {{1.0f, 200.0f, 200.0f}, {0.0f, 500.0f, 200.0f}};
    for (const auto& c : cases) {
        const float amplitude = 0.004f;
        auto source = TestSource::sine(1000.0, amplitude);
        auto fader = std::make_shared<Fader>(source, c.from);
        auto engine = AudioEngine::make();
        engine->setOutput(fader);
        // 4800 frames in blocks of 64 settle the fader at its starting gain, so only the change
        // made next is measured.
        auto before = renderManual(*engine, 4800, 64);
        fader->setGain(c.request);
        // gain() reports the held target at once, even though the output still ramps towards it.
        EXPECT_EQ(fader->gain(), c.reached);
        auto after = renderManual(*engine, 9600, 64);
        // Channel 0 of both renders is joined, so the sample pair where the change lands is
        // checked too.
        std::vector<float> y = before[0];
        y.insert(y.end(), after[0].begin(), after[0].end());
        // The largest step a 1 kHz sine at the final level takes between samples, plus the ramp's own slope.
        const float finalAmp = amplitude * c.reached;
        // A sine A·sin(ωt) moves by at most about A·ω/fs per sample. For the first case:
        // 2π·1000/48000 ≈ 0.1309, times finalAmp 0.004·200 = 0.8 gives ≈ 0.1047, and the 10%
        // margin gives ≈ 0.115.
        const float limit = 1.1f * (2.0f * 3.14159265f * 1000.0f / 48000.0f * finalAmp);
        float worst = 0;
        for (std::size_t i = 1; i < y.size(); ++i)
            worst = std::max(worst, std::abs(y[i] - y[i - 1]));
        EXPECT_LT(worst, limit) << c.request;
        float peakEnd = 0;
        // The last 480 samples are 10 ms, which is ten periods of 1 kHz, so their peak is the
        // settled amplitude.
        for (std::size_t i = y.size() - 480; i < y.size(); ++i)
            peakEnd = std::max(peakEnd, std::abs(y[i]));
        EXPECT_NEAR(peakEnd, finalAmp, 0.01f) << c.request;
    }
}

// Controls moved while a sine plays: filter parameters glide and a start or bypass cross-fades, so the output
// never steps between samples by more than the sine's own slope at the highest level it reaches allows;
// once the move has settled the level is that of the filter's design.
TEST(GraphNodes, FiltersMovedWhileASinePlaysNeverStepFasterThanTheSine)
{
    constexpr double kHz = 1000.0;
    constexpr float kAmplitude = 0.2f;
    // plus12 ≈ 3.981 and minus12 ≈ 0.2512 are linear gains of ±12 dB.
    const float plus12 = std::pow(10.0f, 12.0f / 20.0f), minus12 = 1.0f / plus12;
    struct Case
    {
        const char* what;
        std::function<std::shared_ptr<EffectNode>(std::shared_ptr<Node>)> make;
        // Receives step numbers 1 to 9, so the odd branch of each move is the last one applied.
        std::function<void(EffectNode&, int)> move; // the move's n-th step
        double highestGain;                         // the largest |H| at kHz along the way
        // A value of 0 means the settled level is not checked. The Q and high-pass cases end with
        // no finalGain to compare against.
        double finalGain;                           // |H| at kHz where the moves end
    };
    // Each cast depends on the case's make building that exact node type.
    const auto band = [](EffectNode& n) -> PeakingEqualizer& { return static_cast<PeakingEqualizer&>(n); };
    const auto pass = [](EffectNode& n) -> ResonantFilter& { return static_cast<ResonantFilter&>(n); };
    const Case cases[] = {
        {"band gain swept +-12 dB",
         [](auto in) {
             return std::make_shared<PeakingEqualizer>(
                 in, PeakingEqualizer::Settings{.centreHz = 1000.0f, .q = 0.8f});
         },
         [&](EffectNode& n, int step) { band(n).setGain(step % 2 ? plus12 : minus12); }, plus12, plus12},
        {"band centre jumping across the tone",
         [&](auto in) {
             return std::make_shared<PeakingEqualizer>(
                 in, PeakingEqualizer::Settings{.centreHz = 250.0f, .gain = plus12, .q = 2.0f});
         },
         [&](EffectNode& n, int step) { band(n).setCenterFrequency(step % 2 ? 1000.0f : 250.0f); }, plus12,
         plus12},
        {"band Q from wide to narrow",
         [&](auto in) {
             return std::make_shared<PeakingEqualizer>(
                 in, PeakingEqualizer::Settings{.centreHz = 1400.0f, .gain = plus12, .q = 0.3f});
         },
         [&](EffectNode& n, int step) { band(n).setQ(step % 2 ? 8.0f : 0.3f); }, plus12, 0.0},
        {"band started and bypassed at +12 dB",
         [&](auto in) {
             auto eq = std::make_shared<PeakingEqualizer>(
                 in, PeakingEqualizer::Settings{.centreHz = 1000.0f, .gain = plus12, .q = 0.8f});
             eq->bypass();
             return eq;
         },
         [](EffectNode& n, int step) { step % 2 ? n.start() : n.bypass(); }, plus12, plus12},
        {"high-pass cut-off swept through the tone",
         [](auto in) {
             return std::make_shared<HighPassFilter>(
                 in, HighPassFilter::Settings{.cutoffHz = 20.0f, .resonanceDb = 6.0f});
         },
         [&](EffectNode& n, int step) { pass(n).setCutoffFrequency(step % 2 ? 3000.0f : 20.0f); }, 2.0, 0.0},
    };
    for (const Case& c : cases) {
        auto source = TestSource::sine(kHz, kAmplitude);
        auto node = c.make(source);
        auto engine = AudioEngine::make();
        engine->setOutput(node);
        std::vector<float> y = renderManual(*engine, 4800, 64)[0];
        // Each move renders 336 frames (7 ms at 48 kHz) before the next one, so the moves overlap
        // the glides.
        for (int step = 1; step <= 9; ++step) { // a move every 7 ms, quicker than a glide
            c.move(*node, step);
            const auto part = renderManual(*engine, 336, 64)[0];
            y.insert(y.end(), part.begin(), part.end());
        }
        // 9600 frames (200 ms) after the last move let the glides and cross-fades finish.
        const auto settled = renderManual(*engine, 9600, 64)[0];
        y.insert(y.end(), settled.begin(), settled.end());
        // Example for the first case: 2π·1000/48000 ≈ 0.1309, times 0.2 ≈ 0.02618, times 3.981 ≈
        // 0.1042, times 1.15 ≈ 0.120. The high-pass case with highestGain 2.0 gives ≈ 0.060.
        const double limit = 1.15 * 2.0 * 3.14159265358979323846 * kHz / 48000.0 * kAmplitude * c.highestGain;
        double worst = 0;
        for (std::size_t i = 1; i < y.size(); ++i)
            worst = std::max(worst, static_cast<double>(std::abs(y[i] - y[i - 1])));
        EXPECT_LT(worst, limit) << c.what;
        double peak = 0;
        // The final 4800 samples (100 ms) are measured only after all movement is over.
        for (std::size_t i = y.size() - 4800; i < y.size(); ++i)
            peak = std::max(peak, static_cast<double>(std::abs(y[i])));
        if (c.finalGain > 0) {
            // The comparison is in dB within 0.1 dB. It is skipped when finalGain is 0 because
            // log10(0) is undefined.
            EXPECT_NEAR(20 * std::log10(peak / kAmplitude), 20 * std::log10(c.finalGain), 0.1) << c.what;
        }
    }
}

// The source runs through four reverbs in a chain. Every one is made to run first, then each is
// stopped or bypassed, and the output must match the bare source sample for sample.
TEST(GraphNodes, StoppedOrBypassedReverbsAreExactlyDry)
{
    auto source = TestSource::noise(0.5f);
    auto room = std::make_shared<SystemReverb>(source, 1.0f);
    auto unit = std::make_shared<Reverb2Unit>(room);
    auto costello = std::make_shared<CostelloReverb>(unit, 0.99f, 20000.0f);
    auto flat = std::make_shared<FlatFrequencyResponseReverb>(costello, 10.0f, 0.05f);
    auto engine = AudioEngine::make();
    engine->setOutput(flat);
    // The unit's mix is raised before rendering, so its wet path feeds the tail too.
    unit->setParameter(Reverb2Unit::DryWetMix, 100.0f);
    auto wet = renderManual(*engine, 48000, 512); // every reverb runs and builds a tail
    for (float v : wet[0])
        ASSERT_TRUE(std::isfinite(v));

    // Dry reference: the same source alone, continued from the same point.
    auto reference = TestSource::noise(0.5f);
    auto refEngine = AudioEngine::make();
    refEngine->setOutput(reference);
    // The reference engine renders the same 48000 frames, so its source reaches the same point.
    // The exact comparison below requires two noise sources made alike to give identical samples.
    renderManual(*refEngine, 48000, 512);

    room->stop();
    unit->setParameter(Reverb2Unit::DryWetMix, 0.0f); // the Reverb2 node's stop
    costello->bypass();
    flat->bypass();
    // Both engines render and discard the same 4800 frames, which keeps them in step while the mix
    // ramps down.
    auto ramp = renderManual(*engine, 4800, 512); // the unit's mix ramps to 0 over 20 ms
    auto refRamp = renderManual(*refEngine, 4800, 512);
    auto dry = renderManual(*engine, 9600, 512);
    auto expected = renderManual(*refEngine, 9600, 512);
    // The comparison is whole-vector equality, so any leftover tail sample fails it, however
    // small.
    EXPECT_EQ(dry, expected);
    EXPECT_TRUE(costello->isBypassed());
    EXPECT_FALSE(room->isStarted());
}

TEST(GraphNodes, FilePlayerPlaysTheScheduledRangeAndCompletesOnce)
{
    const std::string path = tempPath("player.wav");
    // 24000 frames is the 0.5 s duration checked below.
    writeNoiseFile(path, 24000, 0.5f);
    const auto file = readFile(path);
    auto player = std::make_shared<FilePlayer>(std::make_shared<WavFiles>());
    std::string error;
    // A failed load on a missing file must not stop the next load from working.
    EXPECT_FALSE(player->load(tempPath("missing.wav"), error));
    ASSERT_TRUE(player->load(path, error)) << error;
    EXPECT_DOUBLE_EQ(player->duration(), 0.5);
    int completions = 0, handled = 0;
    // The completion handler is counted apart from play()'s callback. Both must fire exactly once.
    player->setCompletionHandler([&] { ++handled; });
    auto engine = AudioEngine::make();
    engine->setOutput(player);

    // The range 0.1 to 0.3 s is frames 4800 to 14400, which is 9600 frames.
    player->play(0.1, 0.3, [&] { ++completions; });
    EXPECT_EQ(player->status(), FilePlayer::Status::Playing);
    // With blocks of 1000, the range's end at frame 9600 falls inside a block, so the player must
    // stop mid-block.
    auto out = renderManual(*engine, 19200, 1000);
    // Completions are counted only after the worker is polled here.
    TapWorker::instance().pollNow();
    for (int i = 0; i < 9600; ++i)
        ASSERT_EQ(out[0][static_cast<std::size_t>(i)], file[0][static_cast<std::size_t>(4800 + i)]) << i;
    for (std::size_t i = 9600; i < out[0].size(); ++i)
        ASSERT_EQ(out[0][i], 0.0f);
    EXPECT_EQ(player->status(), FilePlayer::Status::Stopped);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(handled, 1);

    // Stopping part-way calls nothing; the edit start time is where play() begins.
    player->setEditStartTime(0.25);
    player->play();
    // 2400 frames is 0.05 s, which moves the time from the 0.25 edit start to 0.3.
    renderManual(*engine, 2400, 512);
    EXPECT_NEAR(player->currentTime(), 0.3, 1e-9);
    player->stop();
    renderManual(*engine, 2400, 512);
    TapWorker::instance().pollNow();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(handled, 1);
    // After stop() the current time returns to the edit start.
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.25);

    // A new request part-way through skips what was read ahead for the old one.
    player->play(0.0, -1.0);
    renderManual(*engine, 4800, 512);
    // 0.4 to 0.45 s is file frames 19200 to 21600. Blocks of 333 place the switch mid-block, and
    // channel 1 is checked this time.
    player->play(0.4, 0.45);
    out = renderManual(*engine, 4800, 333);
    for (int i = 0; i < 2400; ++i)
        ASSERT_EQ(out[1][static_cast<std::size_t>(i)], file[1][static_cast<std::size_t>(19200 + i)]) << i;
    EXPECT_EQ(out[1][2400], 0.0f);
    fs::remove(path);
}

// Records the frame count of every write call and always reports success, so the test can see how
// a render was split into blocks.
class CountingWriter final : public AudioFileWriter
{
public:
    bool write(const float* const*, std::int64_t n) override
    {
        blocks.push_back(n);
        return true;
    }
    bool close() override { return true; }
    std::string error() const override { return {}; }
    std::vector<std::int64_t> blocks;
};

// 10 s at 48 kHz is 480000 frames. 480000 / 4096 gives 117 full blocks (479232 frames) plus a last
// block of 768, which makes 118 writes.
TEST(GraphNodes, RenderToFileWritesTheExactLengthInBlocks)
{
    auto engine = AudioEngine::make();
    engine->setOutput(TestSource::sine(440, 0.5f));
    CountingWriter writer;
    std::vector<double> progress;
    int prerenders = 0;
    std::string error;
    ASSERT_TRUE(engine->renderToFile(
        writer, {48000.0, 2}, 4096, 10.0, [&] { ++prerenders; }, [&](double p) { progress.push_back(p); },
        error))
        << error;
    EXPECT_EQ(prerenders, 1);
    ASSERT_EQ(writer.blocks.size(), 118u);
    EXPECT_EQ(writer.blocks.back(), 768);
    EXPECT_EQ(progress.back(), 1.0);
    // The render leaves the engine out of manual rendering mode when it finishes.
    EXPECT_FALSE(engine->isInManualRenderingMode());

    CountingWriter empty;
    // A zero duration succeeds and writes nothing. A negative one fails and must fill in the error
    // text.
    EXPECT_TRUE(engine->renderToFile(empty, {48000.0, 2}, 4096, 0.0, {}, {}, error));
    EXPECT_TRUE(empty.blocks.empty());
    EXPECT_FALSE(engine->renderToFile(empty, {48000.0, 2}, 4096, -1.0, {}, {}, error));
    EXPECT_FALSE(error.empty());
}

TEST(GraphNodes, FormatConverterChangesRateAndKeepsLength)
{
    const std::string in = tempPath("in.wav"), out = tempPath("out.wav");
    // 44100 frames at 44100 Hz is one second, so at 48 kHz about 48000 frames are expected, within
    // 2.
    writeNoiseFile(in, 44100, 0.5f, 44100.0);
    {
        // The output path already holds a file, so the first conversion, with default options,
        // must replace it.
        std::ofstream(out) << "old";
    }
    FormatConverter::Options options;
    options.format = "wav";
    options.sampleRate = 48000.0;
    std::promise<std::optional<std::string>> done;
    FormatConverter::make(in, out, options, std::make_shared<WavFiles>())->start([&](auto error) {
        done.set_value(error);
    });
    // An empty optional from the callback means the conversion succeeded.
    EXPECT_EQ(done.get_future().get(), std::nullopt);
    WavFiles files;
    std::string error;
    auto reader = files.openReader(out, error);
    ASSERT_TRUE(reader) << error;
    EXPECT_EQ(reader->format().sampleRate, 48000.0);
    EXPECT_NEAR(static_cast<double>(reader->lengthFrames()), 48000.0, 2.0);

    // With eraseFile off, the existing output makes the same conversion end with an error.
    options.eraseFile = false;
    std::promise<std::optional<std::string>> refused;
    FormatConverter::make(in, out, options, std::make_shared<WavFiles>())->start([&](auto e) {
        refused.set_value(e);
    });
    EXPECT_NE(refused.get_future().get(), std::nullopt);
    fs::remove(in);
    fs::remove(out);
}

} // namespace
} // namespace aur::test
