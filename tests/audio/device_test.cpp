#include "platform/audio/device_factory.h"
#include "platform/audio/pulse_device.h"
#include "platform/audio/rtaudio_device.h"
#include "server_test_support.h"
#include "tests/support/audio_servers/round_trip.h"

#include <jack/jack.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using namespace platform::audio;
using audio_test::installed;

namespace {

constexpr double kRate = 48000.0;

// Counts what flows and writes a constant (or copies input 0) to every output.
class Counter final : public AudioCallback
{
public:
    std::atomic<long> frames{0};
    std::atomic<int> calls{0};
    std::atomic<int> largestBlock{0};
    std::atomic<int> inputsSeen{0};
    float outValue = 0.0f;
    bool passThrough = false;

    void process(const float* const* input, int numIn, float* const* output, int numOut,
                 int numFrames) noexcept override
    {
        for (int c = 0; c < numOut; ++c)
            for (int i = 0; i < numFrames; ++i)
                output[c][i] = passThrough && numIn > 0 ? input[0][i] : outValue;
        inputsSeen.store(numIn);
        frames.fetch_add(numFrames);
        calls.fetch_add(1);
        if (numFrames > largestBlock.load())
            largestBlock.store(numFrames);
    }
};

// Runs the device for seconds and checks the frames that flowed against the clock.
void runFor(AudioDevice& device, Counter& counter, double seconds)
{
    std::string error;
    ASSERT_TRUE(device.start(error)) << error;
    const auto begin = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const long flowed = counter.frames.load();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    device.stop();
    const long afterStop = counter.frames.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(counter.frames.load(), afterStop) << "the callback ran after stop() returned";
    const double expected = elapsed * device.granted().sampleRate;
    EXPECT_NEAR(static_cast<double>(flowed), expected, expected * 0.1)
        << device.backendName() << ": " << flowed << " frames in " << elapsed << " s";
    EXPECT_FALSE(device.deviceLost());
}

// A raw JACK client that only counts the server's xruns: the driver's own misses, which every client sees.
class XrunPeer
{
public:
    XrunPeer()
    {
        client_ = jack_client_open("aur-xrun-peer", JackNoStartServer, nullptr);
        if (client_) {
            jack_set_xrun_callback(
                client_,
                [](void* self) {
                    ++static_cast<XrunPeer*>(self)->xruns;
                    return 0;
                },
                this);
            jack_activate(client_);
        }
    }
    ~XrunPeer()
    {
        if (client_)
            jack_client_close(client_);
    }
    bool ok() const { return client_ != nullptr; }
    std::atomic<int> xruns{0};

private:
    jack_client_t* client_ = nullptr;
};

#define REQUIRE_JACK()                                                                                       \
    if (!installed("jackd"))                                                                                 \
        GTEST_SKIP() << "jackd is not installed (package jackd2): JACK device not tested";                   \
    ASSERT_TRUE(RtAudioDevice::jackServerRunning()) << "the private JACK server is not running"

#define REQUIRE_PULSE()                                                                                      \
    if (!installed("pulseaudio"))                                                                            \
        GTEST_SKIP() << "pulseaudio is not installed: PulseAudio device not tested";                         \
    ASSERT_TRUE(PulseDevice::serverRunning()) << "the private PulseAudio server is not running"

} // namespace

TEST(JackDevice, DuplexRunsAtSixtyFourFramesWithoutOwnXruns)
{
    REQUIRE_JACK();
    XrunPeer peer;
    ASSERT_TRUE(peer.ok());
    RtAudioDevice device(RtAudioDevice::Api::Jack);
    Counter counter;
    std::string error;
    ASSERT_TRUE(device.open({kRate, 64, 1, 2, {}, {}}, &counter, error)) << error;
    const GrantedFormat granted = device.granted();
    EXPECT_DOUBLE_EQ(granted.sampleRate, kRate);
    EXPECT_EQ(granted.bufferFrames, 64);
    EXPECT_EQ(granted.inputChannels, 1);
    EXPECT_EQ(granted.outputChannels, 2);
    EXPECT_GT(granted.outputLatencySeconds, 0.0);
    runFor(device, counter, 2.0);
    EXPECT_EQ(counter.largestBlock.load(), 64);
    EXPECT_EQ(counter.inputsSeen.load(), 1);
    // The dummy driver misses deadlines on a loaded machine, and every client hears of those; the device must
    // add none of its own.
    EXPECT_LE(device.xrunCount(), static_cast<std::uint64_t>(peer.xruns.load()));
    std::printf("jack: %d frames a block, %llu xruns (server-wide: %d)\n", granted.bufferFrames,
                static_cast<unsigned long long>(device.xrunCount()), peer.xruns.load());
    device.close();
    EXPECT_FALSE(device.isOpen());
}

namespace {

// Two raw JACK clients around whatever sits between them: the source writes an impulse every tenth of a
// second and notes the server's frame time of it, the sink notes how many frames after the latest one it
// arrives. Both clocks are the server's.
struct ImpulseProbe
{
    jack_client_t* source = nullptr;
    jack_client_t* sink = nullptr;
    jack_port_t* out = nullptr;
    jack_port_t* in = nullptr;
    std::atomic<bool> armed{false};
    std::atomic<long long> emitted{-100000}; // frame time of the latest impulse
    std::atomic<long long> arrived{-1};      // fewest frames from an impulse to its arrival
    std::atomic<long long> lastHeard{-1};    // frame time of the latest impulse heard
    std::atomic<int> heard{0};
    std::atomic<float> loudest{0.0f};

    bool open()
    {
        source = jack_client_open("aur-source", JackNoStartServer, nullptr);
        sink = jack_client_open("aur-sink", JackNoStartServer, nullptr);
        if (!source || !sink)
            return false;
        out = jack_port_register(source, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        in = jack_port_register(sink, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(source, &ImpulseProbe::sendImpulse, this);
        jack_set_process_callback(sink, &ImpulseProbe::listen, this);
        return jack_activate(source) == 0 && jack_activate(sink) == 0;
    }

    ~ImpulseProbe()
    {
        if (source)
            jack_client_close(source);
        if (sink)
            jack_client_close(sink);
    }

    // Fires, waits up to five seconds for three impulses, and returns the fewest frames between writing and
    // hearing (-1: never heard). While the server is still ordering the graph after new connections (slow on
    // a loaded machine), an impulse can arrive a cycle or two late; never early.
    long long measure()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // connections settle
        armed.store(true);
        for (int i = 0; i < 500 && heard.load() < 3; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return arrived.load();
    }

    // Every tenth of a second, so that an impulse sent before a new connection took effect is not the last.
    static int sendImpulse(jack_nframes_t n, void* arg)
    {
        auto* p = static_cast<ImpulseProbe*>(arg);
        auto* buf = static_cast<float*>(jack_port_get_buffer(p->out, n));
        std::fill_n(buf, n, 0.0f);
        const auto now = static_cast<long long>(jack_last_frame_time(p->source));
        if (p->armed.load() && now + 17 - p->emitted.load() >= 4800) {
            buf[17] = 0.8f;
            p->emitted.store(now + 17);
        }
        return 0;
    }

    static int listen(jack_nframes_t n, void* arg)
    {
        auto* p = static_cast<ImpulseProbe*>(arg);
        const auto* buf = static_cast<const float*>(jack_port_get_buffer(p->in, n));
        for (jack_nframes_t i = 0; i < n; ++i) {
            if (std::fabs(buf[i]) > p->loudest.load())
                p->loudest.store(std::fabs(buf[i]));
            const long long latest = p->emitted.load();
            if (buf[i] > 0.4f && latest >= 0 && p->lastHeard.load() != latest) {
                p->lastHeard.store(latest);
                const long long frames = static_cast<long long>(jack_last_frame_time(p->sink)) + i - latest;
                if (p->arrived.load() < 0 || frames < p->arrived.load())
                    p->arrived.store(frames);
                p->heard.fetch_add(1);
            }
        }
        return 0;
    }
};

} // namespace

TEST(JackDevice, TheGraphAddsNoFramesAndTheDeviceOneBuffer)
{
    REQUIRE_JACK();
    {
        // Source straight into sink: JACK runs both in one cycle.
        ImpulseProbe probe;
        ASSERT_TRUE(probe.open());
        ASSERT_EQ(jack_connect(probe.source, jack_port_name(probe.out), jack_port_name(probe.in)), 0);
        EXPECT_EQ(probe.measure(), 0) << "frames the graph added";
    }
    // Source -> device (duplex, input 0 to every output) -> sink. RtAudio hands the callback the input of the
    // previous cycle, so the device adds exactly one buffer, and says so in its granted input latency.
    ImpulseProbe probe;
    ASSERT_TRUE(probe.open());
    RtAudioDevice device(RtAudioDevice::Api::Jack);
    Counter counter;
    counter.passThrough = true;
    std::string error;
    ASSERT_TRUE(device.open({kRate, 64, 1, 1, {}, {}}, &counter, error)) << error;
    ASSERT_TRUE(device.start(error)) << error;
    const char** ins = jack_get_ports(probe.sink, "^Aurivander[^:]*:inport", nullptr, JackPortIsInput);
    const char** outs = jack_get_ports(probe.sink, "^Aurivander[^:]*:outport", nullptr, JackPortIsOutput);
    ASSERT_TRUE(ins && outs) << "device ports not found";
    EXPECT_EQ(jack_connect(probe.source, jack_port_name(probe.out), ins[0]), 0);
    EXPECT_EQ(jack_connect(probe.sink, outs[0], jack_port_name(probe.in)), 0);
    jack_free(ins);
    jack_free(outs);
    const long long through = probe.measure();
    const GrantedFormat granted = device.granted();
    device.close();
    EXPECT_EQ(through, granted.bufferFrames) << "frames added through the device";
    EXPECT_NEAR(granted.inputLatencySeconds * kRate, static_cast<double>(through), 0.5);
    std::printf("jack: graph 0 frames, through the duplex device %lld frames\n", through);
}

TEST(JackDevice, OutputIsClampedBeforeItLeaves)
{
    REQUIRE_JACK();
    ImpulseProbe probe;
    ASSERT_TRUE(probe.open());
    RtAudioDevice device(RtAudioDevice::Api::Jack);
    Counter counter;
    counter.outValue = -4.0f;
    std::string error;
    ASSERT_TRUE(device.open({kRate, 64, 0, 1, {}, {}}, &counter, error)) << error;
    ASSERT_TRUE(device.start(error)) << error;
    const char** outs = jack_get_ports(probe.sink, "^Aurivander[^:]*:outport", nullptr, JackPortIsOutput);
    ASSERT_TRUE(outs);
    EXPECT_EQ(jack_connect(probe.sink, outs[0], jack_port_name(probe.in)), 0);
    jack_free(outs);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    device.close();
    EXPECT_FLOAT_EQ(probe.loudest.load(), 1.0f);
}

TEST(Devices, BadRequestsAreRefusedWithAReason)
{
    REQUIRE_PULSE();
    Counter counter;
    struct Case
    {
        OpenRequest request;
        AudioCallback* callback;
    };
    const Case cases[] = {
        {{kRate, 256, 1, 2, {}, "no-such-sink"}, &counter},
        {{kRate, 256, 1, 2, "no-such-source", {}}, &counter},
        {{kRate, 0, 1, 2, {}, {}}, &counter},
        {{kRate, 256, 1, 0, {}, {}}, &counter},
        {{kRate, 256, 1, 2, {}, {}}, nullptr},
    };
    for (const Case& c : cases) {
        PulseDevice pulse;
        RtAudioDevice jack(RtAudioDevice::Api::Jack);
        for (AudioDevice* device : {static_cast<AudioDevice*>(&pulse), static_cast<AudioDevice*>(&jack)}) {
            std::string error;
            EXPECT_FALSE(device->open(c.request, c.callback, error)) << device->backendName();
            EXPECT_FALSE(error.empty()) << device->backendName();
            EXPECT_FALSE(device->isOpen());
            EXPECT_FALSE(device->start(error));
        }
    }
    // A refused open leaves the device usable.
    PulseDevice pulse;
    std::string error;
    ASSERT_FALSE(pulse.open({kRate, 256, 0, 2, {}, "no-such-sink"}, &counter, error));
    EXPECT_TRUE(pulse.open({kRate, 256, 0, 2, {}, "headphones"}, &counter, error)) << error;
    EXPECT_FALSE(pulse.deviceLost());
}

TEST(PulseDevice, DuplexAndPlaybackRunInRealTime)
{
    REQUIRE_PULSE();
    for (int inputs : {1, 0}) {
        PulseDevice device;
        Counter counter;
        std::string error;
        ASSERT_TRUE(device.open({kRate, 256, inputs, 2, {}, "headphones"}, &counter, error)) << error;
        EXPECT_DOUBLE_EQ(device.granted().sampleRate, kRate);
        EXPECT_GT(device.granted().bufferFrames, 0);
        EXPECT_LE(counter.largestBlock.load(), device.granted().bufferFrames);
        runFor(device, counter, 2.0);
        EXPECT_EQ(counter.inputsSeen.load(), inputs);
        EXPECT_LE(counter.largestBlock.load(), 256);
        std::printf("pulse %s: granted %d frames, output latency %.1f ms, %llu xruns\n",
                    inputs ? "duplex" : "playback", device.granted().bufferFrames,
                    device.granted().outputLatencySeconds * 1000.0,
                    static_cast<unsigned long long>(device.xrunCount()));
    }
}

using audio_test::RoundTrip;

TEST(PulseDevice, RoundTripThroughTheSinkMonitorIsMeasured)
{
    REQUIRE_PULSE();
    for (int frames : {64, 256}) {
        PulseDevice device;
        RoundTrip trip;
        std::string error;
        ASSERT_TRUE(device.open({kRate, frames, 1, 2, "headphones.monitor", "headphones"}, &trip, error))
            << error;
        ASSERT_TRUE(device.start(error)) << error;
        for (int i = 0; i < 300 && trip.heardAt.load() < 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        device.close();
        ASSERT_GE(trip.heardAt.load(), 0) << "the impulse did not come back";
        std::printf("pulse round trip at %d frames: %ld frames, %.2f ms\n", frames, trip.heardAt.load(),
                    static_cast<double>(trip.heardAt.load()) * 1000.0 / kRate);
        EXPECT_LT(trip.heardAt.load(), static_cast<long>(kRate / 2));
    }
}

TEST(PulseDevice, OutputIsClampedBeforeItLeaves)
{
    REQUIRE_PULSE();
    for (float impulse : {8.0f, -8.0f, std::nanf("")}) {
        PulseDevice device;
        RoundTrip trip;
        trip.impulse = impulse;
        std::string error;
        ASSERT_TRUE(device.open({kRate, 256, 1, 2, "headphones.monitor", "headphones"}, &trip, error))
            << error;
        ASSERT_TRUE(device.start(error)) << error;
        std::this_thread::sleep_for(std::chrono::milliseconds(900));
        device.close();
        ASSERT_GE(trip.emittedAt.load(), 0);
        if (std::isnan(impulse)) {
            EXPECT_LT(trip.loudest.load(), 0.01f); // NaN leaves as silence
        } else {
            EXPECT_GT(trip.loudest.load(), 0.98f);
            EXPECT_LE(trip.loudest.load(), 1.0f);
        }
    }
}

namespace {

// Runs the device on a server of the test's own, stops that server, and expects the loss to be flagged.
void expectServerLossFlagged(audio_test::PrivateServer::Kind kind, AudioDevice& device)
{
    audio_test::PrivateServer server(kind); // the shared servers stay up
    ASSERT_TRUE(server.start());
    Counter counter;
    std::string error;
    ASSERT_TRUE(device.open({kRate, 64, 1, 2, {}, {}}, &counter, error)) << error;
    ASSERT_TRUE(device.start(error)) << error;
    ASSERT_TRUE(audio_test::waitFor([&] { return counter.frames.load() > 4800; }, 3000));
    EXPECT_FALSE(device.deviceLost());
    ASSERT_TRUE(server.stop());
    EXPECT_TRUE(audio_test::waitFor([&] { return device.deviceLost(); }, 3000));
    EXPECT_FALSE(device.isRunning());
    device.close();
    EXPECT_FALSE(device.isOpen());
    EXPECT_FALSE(device.start(error));
}

} // namespace

TEST(JackDevice, ServerLossIsFlagged)
{
    if (!installed("jackd"))
        GTEST_SKIP() << "jackd is not installed (package jackd2)";
    RtAudioDevice device(RtAudioDevice::Api::Jack);
    expectServerLossFlagged(audio_test::PrivateServer::Kind::Jack, device);
}

TEST(PulseDevice, ServerLossIsFlagged)
{
    if (!installed("pulseaudio"))
        GTEST_SKIP() << "pulseaudio is not installed";
    PulseDevice device;
    expectServerLossFlagged(audio_test::PrivateServer::Kind::Pulse, device);
}

// A server that takes the connection and then never answers (stopped, swapped out) must not hold the caller:
// the open gives up with a reason in bounded time.
TEST(PulseDevice, AServerThatNeverAnswersIsRefusedInTime)
{
    if (!installed("pulseaudio"))
        GTEST_SKIP() << "pulseaudio is not installed";
    audio_test::PrivateServer server(audio_test::PrivateServer::Kind::Pulse);
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(server.freeze(true));
    PulseDevice device;
    Counter counter;
    std::string error;
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(device.open({kRate, 256, 1, 2, {}, {}}, &counter, error));
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_NE(error.find("did not answer"), std::string::npos) << error;
    EXPECT_LT(took, 15.0);
    EXPECT_FALSE(device.isOpen());
    EXPECT_TRUE(server.freeze(false));
}

TEST(AlsaDevice, RunsThroughTheDefaultDevice)
{
    REQUIRE_PULSE(); // the private HOME's ALSA default leads to the private PulseAudio daemon
    RtAudioDevice device(RtAudioDevice::Api::Alsa);
    ASSERT_FALSE(device.outputDevices().empty())
        << "no ALSA output device (is libasound2-plugins installed?)";
    Counter counter;
    std::string error;
    ASSERT_TRUE(device.open({kRate, 512, 0, 2, {}, {}}, &counter, error)) << error;
    EXPECT_GT(device.granted().bufferFrames, 0);
    runFor(device, counter, 2.0);
    device.close();
}

TEST(DeviceFactory, PrefersJackThenPulseThenAlsa)
{
    REQUIRE_JACK();
    EXPECT_EQ(createSystemDevice()->backendName(), "jack");
    const QByteArray jackName = qgetenv("JACK_DEFAULT_SERVER");
    qputenv("JACK_DEFAULT_SERVER", "aur-no-such-server");
    EXPECT_EQ(createSystemDevice()->backendName(), "pulse");
    const QByteArray pulseServer = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/aur/native");
    EXPECT_EQ(createSystemDevice()->backendName(), "alsa");
    qputenv("PULSE_SERVER", pulseServer);
    qputenv("JACK_DEFAULT_SERVER", jackName);
}
