// Real-time safety: no allocation or release inside the render callback, with every node active, a tap,
// the level meter and the recorder running, a file playing, and parameters changing meanwhile.
#include "graph_fixture.h"

#include "platform/graph/file_player.h"
#include "platform/graph/node_recorder.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>

namespace {
thread_local bool tInRender = false;
std::atomic<int> gAllocationsInRender{0};
std::atomic<int> gReleasesInRender{0};
} // namespace

void* operator new(std::size_t size)
{
    if (tInRender)
        gAllocationsInRender.fetch_add(1);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void operator delete(void* p) noexcept
{
    if (p && tInRender)
        gReleasesInRender.fetch_add(1);
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    operator delete(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    operator delete(p);
}

namespace aur::test {
namespace {

namespace fs = std::filesystem;
using platform::audio::AudioCallback;
using platform::audio::AudioDevice;

// Wraps a device so that its callback runs inside the allocation guard.
class GuardedDevice final : public AudioDevice, private AudioCallback
{
public:
    explicit GuardedDevice(std::shared_ptr<OfflineDevice> inner) : inner_(std::move(inner)) {}
    std::string backendName() const override { return inner_->backendName(); }
    std::vector<platform::audio::DeviceInfo> inputDevices() override { return inner_->inputDevices(); }
    std::vector<platform::audio::DeviceInfo> outputDevices() override { return inner_->outputDevices(); }
    bool open(const platform::audio::OpenRequest& r, AudioCallback* cb, std::string& error) override
    {
        callback_ = cb;
        return inner_->open(r, this, error);
    }
    bool start(std::string& error) override { return inner_->start(error); }
    void stop() override { inner_->stop(); }
    void close() override { inner_->close(); }
    bool isOpen() const override { return inner_->isOpen(); }
    bool isRunning() const override { return inner_->isRunning(); }
    platform::audio::GrantedFormat granted() const override { return inner_->granted(); }
    std::uint64_t xrunCount() const override { return 0; }
    bool deviceLost() const override { return false; }

private:
    void process(const float* const* in, int nIn, float* const* out, int nOut, int n) noexcept override
    {
        tInRender = true;
        callback_->process(in, nIn, out, nOut, n);
        tInRender = false;
    }
    std::shared_ptr<OfflineDevice> inner_;
    AudioCallback* callback_ = nullptr;
};

TEST(RealTimeSafety, TheRenderCallbackNeverAllocatesOrFrees)
{
    // The hook itself works.
    tInRender = true;
    ::operator delete(::operator new(16)); // a direct call is never elided
    tInRender = false;
    ASSERT_EQ(gAllocationsInRender.exchange(0), 1);
    ASSERT_EQ(gReleasesInRender.exchange(0), 1);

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

    EXPECT_EQ(gAllocationsInRender.load(), 0);
    EXPECT_EQ(gReleasesInRender.load(), 0);
    EXPECT_GT(recorder->recordedDuration(), 0.9);
    EXPECT_GT(tracker.amplitude(), 0.0f);
    chain.booster->removeTap(0);
    EXPECT_GT(tapBlocks, 100);
    recorder.reset();
    fs::remove_all(dir);
}

} // namespace
} // namespace aur::test
