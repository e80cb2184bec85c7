// Real-time safety: no allocation or release inside the render callback, with every node active, a tap,
// the level meter and the recorder running, a file playing, and parameters changing meanwhile.
#include "graph_fixture.h"

#include "platform/graph/file_player.h"
#include "platform/graph/node_recorder.h"
#include "tests/support/alloc_guard/alloc_guard.h"

#include <filesystem>

namespace aur::test {
namespace {

namespace fs = std::filesystem;
using testing_support::GuardedDevice;

TEST(RealTimeSafety, TheRenderCallbackNeverAllocatesOrFrees)
{
    // The hook itself works.
    testing_support::setInRender(true);
    ::operator delete(::operator new(16)); // a direct call is never elided
    testing_support::setInRender(false);
    ASSERT_EQ(testing_support::allocationsInRender(), 1);
    ASSERT_EQ(testing_support::releasesInRender(), 1);
    testing_support::resetRenderCounts();

    const auto dir = fs::temp_directory_path() / ("aur-rt-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string song = (dir / "song.wav").string();
    writeNoiseFile(song, 48000, 0.3f);

    auto offline = std::make_shared<OfflineDevice>();
    offline->setSource({OfflineDevice::Signal::Noise, 0, 0.5f, 5, 0});
    offline->setBlockSizes({64, 1, 333, 4096, 7});
    offline->setSpeed(8.0); // real enough for the recorder's writer and the tap worker
    offline->setLength(48000);
    auto engine = AudioEngine::make(std::make_shared<DeviceHost>(std::make_shared<GuardedDevice>(offline)));

    auto files = std::make_shared<WavFiles>();
    auto player = std::make_shared<FilePlayer>(files);
    std::string error;
    ASSERT_TRUE(player->load(song, error)) << error;
    ListeningChain chain(engine->inputNode());
    chain.allActive();
    chain.output->addInput(player);
    AmplitudeTap tracker(chain.micTracker, 1024, AmplitudeTap::StereoMode::Center,
                         AmplitudeTap::AnalysisMode::Peak);
    tracker.start();
    int tapBlocks = 0;
    ASSERT_TRUE(chain.booster->installTap(
        0, 256, [&](const TapBuffer&) { ++tapBlocks; }, error));
    auto recorder = NodeRecorder::make(chain.output, (dir / "rec").string(), files, true, error);
    ASSERT_TRUE(recorder) << error;
    ASSERT_TRUE(recorder->record(error)) << error;
    engine->setOutput(chain.output);
    player->play(0.0, -1.0);

    ASSERT_TRUE(engine->start(error)) << error;
    // Parameter changes and a plan swap while the audio runs.
    for (int i = 0; i < 50 && !offline->waitUntilDone(0.002); ++i) {
        chain.booster->setGain(static_cast<float>(1 + i % 7));
        chain.bands[2]->setGain(static_cast<float>(i % 5) + 0.5f);
        chain.costello->setCutoffFrequency(static_cast<float>(500 + 100 * i));
        chain.reverb2->setParameter(Reverb2Unit::MaxDelayTime, 0.02f + 0.001f * static_cast<float>(i));
        if (i == 10)
            chain.output->removeInput(player);
    }
    ASSERT_TRUE(offline->waitUntilDone(60.0));
    engine->stop();
    recorder->stop();

    EXPECT_EQ(testing_support::allocationsInRender(), 0);
    EXPECT_EQ(testing_support::releasesInRender(), 0);
    EXPECT_GT(recorder->recordedDuration(), 0.9);
    EXPECT_GT(tracker.amplitude(), 0.0f);
    chain.booster->removeTap(0);
    EXPECT_GT(tapBlocks, 100);
    EXPECT_TRUE(recorder->shutDown(20000)); // its writer is done with the folder before it goes
    recorder.reset();
    fs::remove_all(dir);
}

} // namespace
} // namespace aur::test
