// The node output plot over a graph rendered block by block on the test thread.
#include "engine/plot/inter_app_audio_notices.h"
#include "engine/plot/node_output_plot.h"
#include "platform/graph/audio_engine.h"
#include "platform/graph/mixer.h"
#include "platform/graph/settings.h"
#include "platform/graph/tap_worker.h"
#include "tests/support/console_capture.h"
#include "tests/support/screenshot/screenshot.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace OVBasePackage;
namespace graph = platform::graph;

namespace {

// Sample rate shared by the engine's manual rendering, the sine and the tap buffers built by hand.
constexpr double kRate = 48000.0;

// A 440 Hz sine whose frame index the test can recompute.
class Sine final : public graph::Node
{
public:
    // Gives the expected left sample for any absolute frame index, so the checks can recompute
    // what the plot should hold.
    static float at(std::int64_t n)
    {
        return 0.8f *
               static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(n) / kRate));
    }

protected:
    // The right channel is the negated left channel, so the per-sample checks on the left channel
    // tell the two channels apart.
    void process(float* const* io, int n) noexcept override
    {
        for (int i = 0; i < n; ++i, ++frame_) {
            io[0][i] = at(frame_);
            io[1][i] = -io[0][i];
        }
    }

private:
    // Counts frames across process() calls, so the sine runs on without a break from one render
    // block to the next.
    std::int64_t frame_ = 0;
};

class PlotTest : public ::testing::Test
{
protected:
    // Sets the mixer as output and renders manually in 512-frame blocks at kRate. Nothing plays
    // until render() pulls blocks.
    PlotTest()
    {
        engine->setOutput(mixer);
        std::string error;
        EXPECT_TRUE(engine->enableManualRenderingMode(kRate, 512, error));
        EXPECT_TRUE(engine->start(error));
    }
    ~PlotTest() override { engine->stop(); }
    // Each block is rendered and then the tap worker is polled, so tap callbacks arrive block by
    // block. The final processEvents() lets the queued plot updates run on this thread.
    void render(int blocks)
    {
        std::vector<float> l(512), r(512);
        float* out[2] = {l.data(), r.data()};
        for (int b = 0; b < blocks; ++b) {
            engine->renderOffline(512, out, 2);
            graph::TapWorker::instance().pollNow();
        }
        QApplication::processEvents();
    }

    std::shared_ptr<Sine> sine = std::make_shared<Sine>();
    std::shared_ptr<graph::Mixer> mixer =
        std::make_shared<graph::Mixer>(std::vector<std::shared_ptr<graph::Node>>{sine});
    std::shared_ptr<graph::AudioEngine> engine = graph::AudioEngine::make();
};

TEST_F(PlotTest, PlotsTheNewestBufferOfItsNode)
{
    NodeOutputPlot plot(sine, 1024);
    EXPECT_TRUE(plot.isConnected());
    EXPECT_TRUE(sine->hasTap());
    EXPECT_EQ(plot.plotType(), WaveformPlotView::PlotType::buffer);
    // Eight 512-frame blocks give 4096 frames, which a 1024-frame tap delivers as four buffers.
    render(8); // 4096 frames: four tap blocks, repaints merged
    ASSERT_EQ(plot.samples().size(), 1024u);
    // At most one update per tap buffer. Merged repaints may give fewer.
    EXPECT_LE(plot.updateCount(), 4);
    // The last full tap block: frames 3072 ... 4095 of the left channel.
    for (std::size_t i = 0; i < 1024; i += 61)
        ASSERT_FLOAT_EQ(plot.samples()[i], Sine::at(3072 + static_cast<std::int64_t>(i))) << i;
    plot.resize(360, 120);
    // Sizes the widget and saves its image as node_output_plot.png.
    EXPECT_TRUE(testing_support::saveScreenshot(plot, QStringLiteral("node_output_plot.png")));
}

TEST_F(PlotTest, ReadsAtMostItsBufferSizeOfTheNewestFrames)
{
    // No node, so nothing is tapped; buffers are handed straight to handleTapBuffer().
    NodeOutputPlot plot(nullptr, 1024);
    struct Case
    {
        int frames;
        std::size_t plotted;
    };
    // A block no larger than the plot is kept whole. A larger one keeps only its newest 1024
    // frames: 2048 frames give values 1024 to 2047.
    for (const Case c : {Case{256, 256}, Case{1024, 1024}, Case{2048, 1024}}) {
        SCOPED_TRACE(c.frames);
        // Exactly as large as the block: a read past its end would be caught by the sanitizers.
        std::vector<float> left(static_cast<std::size_t>(c.frames)), right(left.size());
        for (int i = 0; i < c.frames; ++i)
            left[static_cast<std::size_t>(i)] = static_cast<float>(i);
        const float* channels[2] = {left.data(), right.data()};
        plot.handleTapBuffer(graph::TapBuffer{channels, 2, c.frames, 0, kRate});
        QApplication::processEvents();
        ASSERT_EQ(plot.samples().size(), c.plotted);
        EXPECT_EQ(plot.samples().back(), static_cast<float>(c.frames - 1));
        EXPECT_EQ(plot.samples().front(), static_cast<float>(c.frames - static_cast<int>(c.plotted)));
    }
}

TEST_F(PlotTest, BufferSizesATapCannotHoldAreRefusedWithALine)
{
    // The largest size a tap holds plots; anything above is refused with a console line and never allocated
    // (100,000,000 frames asked for gigabytes; 2^28 overflowed an int inside the tap; 2^31 turned negative).
    struct Case
    {
        std::uint32_t frames;
        bool tapped;
    };
    // The expected console line and error text put kMaxTapFrames at 1048576. That exact size is
    // accepted, and one frame more is refused.
    const Case cases[] = {{1, true},
                          {static_cast<std::uint32_t>(graph::kMaxTapFrames), true},
                          {static_cast<std::uint32_t>(graph::kMaxTapFrames) + 1, false},
                          {100000000u, false},
                          {268435456u, false},
                          {2147483648u, false},
                          {4294967295u, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        // Each case gets a fresh capture, so it sees only its own console lines.
        testing_support::ConsoleCapture console;
        NodeOutputPlot plot(sine, c.frames);
        EXPECT_EQ(sine->hasTap(), c.tapped);
        // A refused size still leaves the plot connected, only without a tap.
        EXPECT_TRUE(plot.isConnected());
        if (c.tapped) {
            EXPECT_TRUE(console.printed().isEmpty());
            continue;
        }
        ASSERT_EQ(console.printed().size(), 1);
        EXPECT_EQ(console.printed()[0],
                  QStringLiteral("Node output plot: a buffer of %1 frames is more than a tap holds (at most "
                                 "1048576); nothing is drawn")
                      .arg(c.frames));
        // After a refusal, rendering must still leave the plot empty.
        render(2);
        EXPECT_TRUE(plot.samples().empty());
    }
    std::string error;
    // installTap() itself enforces the limit and reports it through the error string.
    EXPECT_FALSE(sine->installTap(0, graph::kMaxTapFrames + 1, [](const graph::TapBuffer&) {}, error));
    EXPECT_EQ(error, "tap buffer size must be at most 1048576 frames");
}

TEST_F(PlotTest, TheTapMovesWithItsNode)
{
    // The new mixer wraps the old one and becomes the output, so the sine still renders through
    // it.
    auto other = std::make_shared<graph::Mixer>(std::vector<std::shared_ptr<graph::Node>>{mixer});
    engine->setOutput(other);
    NodeOutputPlot plot(sine, 512);
    // setNode() removes the tap from the old node and installs it on the new one.
    plot.setNode(other);
    EXPECT_FALSE(sine->hasTap());
    EXPECT_TRUE(other->hasTap());
    plot.setNode(nullptr);
    EXPECT_FALSE(other->hasTap());
    EXPECT_TRUE(plot.isConnected()); // connected without a tap
    plot.resume();                   // connected: nothing new
    EXPECT_FALSE(other->hasTap());
    // The first pause disconnects the plot.
    plot.pause();
    plot.pause(); // not connected: nothing
    EXPECT_TRUE(plot.isNotConnected());
}

TEST_F(PlotTest, APlotFromALayoutDrawsOnlyOnceItHasANode)
{
    // A default-built plot is connected with a 1024-frame buffer but draws nothing until setNode()
    // gives it a node.
    NodeOutputPlot plot;
    EXPECT_TRUE(plot.isConnected());
    EXPECT_EQ(plot.bufferSize(), 1024u);
    render(4);
    EXPECT_TRUE(plot.samples().empty());
    plot.setNode(sine);
    EXPECT_TRUE(sine->hasTap());
    render(4);
    EXPECT_EQ(plot.samples().size(), 1024u);
}

TEST_F(PlotTest, InterAppNoticesReinstallTheTapAndItGoesWithThePlot)
{
    {
        // The inner scope lets the check after it see what destroying the plot does to the tap.
        NodeOutputPlot plot(sine, 256);
        std::string error;
        // The connected notice reinstalls the tap on the plot's node.
        InterAppAudioNotices::instance().post(InterAppAudioNotices::connectedName());
        EXPECT_TRUE(sine->hasTap());
        // The tap that came back is the plot's: it still draws.
        render(2);
        EXPECT_EQ(plot.samples().size(), 256u);
        // The disconnected notice leaves the tap in place.
        InterAppAudioNotices::instance().post(InterAppAudioNotices::disconnectedName());
        EXPECT_TRUE(sine->hasTap());
    }
    // Destroying the plot removes its tap from the node.
    EXPECT_FALSE(sine->hasTap());
}

} // namespace
