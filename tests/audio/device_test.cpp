#include "platform/audio/device_factory.h"
#include "platform/audio/jack_device.h"
#include "platform/audio/pulse_device.h"
#include "platform/audio/rtaudio_device.h"
#include "server_test_support.h"
#include "tests/support/audio_servers/jack_probe.h"
#include "tests/support/audio_servers/round_trip.h"
#include "tests/support/audio_servers/steady_tone.h"
#include "tests/support/child_process.h"
#include "tests/support/event_wait/event_wait.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <jack/jack.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace platform::audio;
using audio_test::installed;
using testing_support::waitUntil;

namespace {

constexpr double kRate = 48000.0;

// Counts what flows and writes a constant (or copies input 0) to every output. Declared before the device it is
// handed to: a running stream may call it until the device is gone.
class Counter final : public AudioCallback
{
public:
    std::atomic<long> frames{0};
    std::atomic<int> calls{0};
    std::atomic<int> largestBlock{0};
    std::atomic<int> lastBlock{0};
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
        lastBlock.store(numFrames);
        if (numFrames > largestBlock.load())
            largestBlock.store(numFrames);
    }
};

// Stops the running device: stop() returns once the callback will not be called again.
void stopAndCheck(AudioDevice& device, const Counter& counter)
{
    device.stop();
    const long afterStop = counter.frames.load();
    // The point: for a while (dozens of periods) after stop(), no callback runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(counter.frames.load(), afterStop) << "the callback ran after stop() returned";
}

// Runs the device for seconds and checks the frames that flowed against the clock: a run in which the device
// counted xruns is only held to have flowed, and to no more than real time.
void runFor(AudioDevice& device, Counter& counter, double seconds)
{
    std::string error;
    ASSERT_TRUE(device.start(error)) << error;
    const auto begin = std::chrono::steady_clock::now();
    const long begun = counter.frames.load();
    // The point: real time passes, and the frames that flowed in it are counted against the clock.
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double rate = device.granted().sampleRate;
    const double passed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // A busy machine delays the callback, and with it the count, by as much as a scheduling slice (under a
    // sanitizer on two busy cores, tenths of a second): the frames of the time that passed arrive, if late.
    // The count is held to the time that had passed once it has caught up with it.
    waitUntil([&] { return static_cast<double>(counter.frames.load() - begun) >= passed * rate * 0.95; },
              5000);
    const long flowed = counter.frames.load() - begun;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const std::uint64_t xruns = device.xrunCount();
    stopAndCheck(device, counter);
    const double clock = elapsed * rate;
    const std::string what = device.backendName() + ": " + std::to_string(flowed) + " frames in " +
                             std::to_string(passed) + " s (" + std::to_string(elapsed) +
                             " s once counted), " + std::to_string(xruns) + " xruns";
    if (xruns == 0) {
        EXPECT_GE(static_cast<double>(flowed), passed * rate * 0.9) << what;
    } else {
        EXPECT_GT(flowed, 0) << what;
    }
    // After an xrun the server asks for its whole buffer again at once.
    EXPECT_LE(static_cast<double>(flowed),
              clock * 1.1 + static_cast<double>(xruns) * 4.0 * device.granted().bufferFrames)
        << what;
    EXPECT_FALSE(device.deviceLost());
}

// A raw JACK client beside the device, measured the same way: it counts the frames of the cycles it was run
// in and the xruns the server reports (the driver's own misses, which every client hears of), and reads the
// server's frame clock, which runs on whether or not a loaded machine lets the clients run.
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
            jack_set_process_callback(
                client_,
                [](jack_nframes_t numFrames, void* self) {
                    static_cast<XrunPeer*>(self)->frames.fetch_add(static_cast<long>(numFrames));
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
    // any thread: the server's frame clock now
    jack_nframes_t clock() const { return jack_frame_time(client_); }
    std::atomic<int> xruns{0};
    std::atomic<long> frames{0};

private:
    jack_client_t* client_ = nullptr;
};

// Runs the JACK device for seconds beside the peer and holds it to what the peer measured in the same
// window: never more frames than the server's clock ran (and a cycle's worth at each edge of the window),
// and no more cycles missed than the peer missed, plus one for each xrun the server reported (a late graph
// costs a cycle to whichever client it finds late). The share a starved server keeps is not fixed.
void runBesidePeer(JackDevice& device, Counter& counter, double seconds, const XrunPeer& peer)
{
    std::string error;
    ASSERT_TRUE(device.start(error)) << error;
    // Once frames flow: the window holds whole runs of both clients.
    const long started = counter.frames.load();
    ASSERT_TRUE(waitUntil([&] { return counter.frames.load() > started; }, 10000));
    // The three measures are read one after the other; a loaded machine can stop this thread between two
    // reads for several cycles. The time the reads at each edge took is known, and allowed.
    const auto beginReads = std::chrono::steady_clock::now();
    const jack_nframes_t clockBegin = peer.clock();
    const long peerBegin = peer.frames.load();
    const long begun = counter.frames.load();
    const int xrunsBegin = peer.xruns.load();
    const auto begunReads = std::chrono::steady_clock::now();
    // The point: the server runs for a while; what each client got of it is counted.
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const auto endReads = std::chrono::steady_clock::now();
    const long flowed = counter.frames.load() - begun;
    const long peerRan = peer.frames.load() - peerBegin;
    const auto clockRan = static_cast<long>(static_cast<jack_nframes_t>(peer.clock() - clockBegin));
    const int serverXruns = peer.xruns.load() - xrunsBegin;
    const auto endedReads = std::chrono::steady_clock::now();
    stopAndCheck(device, counter);
    const long period = device.granted().bufferFrames;
    const std::chrono::duration<double> readTime = (begunReads - beginReads) + (endedReads - endReads);
    const double readCycles = readTime.count() * device.granted().sampleRate / static_cast<double>(period);
    const long readSkew = period * static_cast<long>(std::ceil(readCycles));
    const std::string what = "the device ran " + std::to_string(flowed) + " frames, the peer " +
                             std::to_string(peerRan) + ", the server's clock " + std::to_string(clockRan) +
                             "; " + std::to_string(serverXruns) + " xruns server-wide; the reads took " +
                             std::to_string(readSkew) + " frames";
    EXPECT_GT(flowed, 0) << what;
    // The server's clock is an estimate that falls behind when the server itself runs late (seen with four
    // server-wide xruns: the device and the peer both ran 1,400 frames more than it), and the peer misses
    // cycles of its own then (41 xruns: the peer 92,992 frames, the clock 95,473, the device 95,616): each
    // server-wide xrun may cost either measure a cycle. A device run twice a cycle still doubles its count.
    EXPECT_LE(flowed, std::max(clockRan, peerRan) + (serverXruns + 2) * period + readSkew) << what;
    EXPECT_LE(clockRan - flowed, clockRan - peerRan + (serverXruns + 2) * period + readSkew) << what;
    EXPECT_FALSE(device.deviceLost());
}

#define REQUIRE_JACK()                                                                                       \
    if (!installed("jackd"))                                                                                 \
        GTEST_SKIP() << "jackd is not installed (package jackd2): JACK device not tested";                   \
    ASSERT_TRUE(JackDevice::serverRunning()) << "the private JACK server is not running"

#define REQUIRE_PULSE()                                                                                      \
    if (!installed("pulseaudio"))                                                                            \
        GTEST_SKIP() << "pulseaudio is not installed: PulseAudio device not tested";                         \
    ASSERT_TRUE(PulseDevice::serverRunning()) << "the private PulseAudio server is not running"

} // namespace

namespace {

using Kind = audio_test::PrivateServer::Kind;

// The oldest notice but for buffer changes, which a loaded machine brings at any time (the PulseAudio
// device grows its buffer after a break-up); None when there is none.
DeviceNotice takeTold(AudioDevice& device)
{
    DeviceNotice notice = device.takeNotice();
    while (notice == DeviceNotice::BufferChanged)
        notice = device.takeNotice();
    return notice;
}

// The first notice that is not None within ms (buffer changes aside); None when none came.
DeviceNotice nextNotice(AudioDevice& device, int ms)
{
    DeviceNotice notice = DeviceNotice::None;
    waitUntil([&] { return (notice = takeTold(device)) != DeviceNotice::None; }, ms);
    return notice;
}

// A server of the test's own and a device that runs on it.
struct ServerCase
{
    Kind kind;
    const char* program;
    std::function<std::unique_ptr<AudioDevice>()> make;
};

// Opens and starts the device on whatever server the client variables point at; true once frames flow.
bool runsOn(AudioDevice& device, Counter& counter, std::string& error)
{
    const long before = counter.frames.load();
    return device.open({kRate, 64, 1, 2, {}, {}}, &counter, error) && device.start(error) &&
           waitUntil([&] { return counter.frames.load() > before + 4800; }, 10000);
}

} // namespace

TEST(JackDevice, DuplexRunsAtSixtyFourFramesWithoutOwnXruns)
{
    REQUIRE_JACK();
    XrunPeer peer;
    ASSERT_TRUE(peer.ok());
    Counter counter;
    JackDevice device;
    std::string error;
    ASSERT_TRUE(device.open({kRate, 64, 1, 2, {}, {}}, &counter, error)) << error;
    const GrantedFormat granted = device.granted();
    EXPECT_DOUBLE_EQ(granted.sampleRate, kRate);
    EXPECT_EQ(granted.bufferFrames, 64);
    EXPECT_EQ(granted.inputChannels, 1);
    EXPECT_EQ(granted.outputChannels, 2);
    EXPECT_GT(granted.outputLatencySeconds, 0.0); // the hardware's, as the server reports it
    runBesidePeer(device, counter, 2.0, peer);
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

using audio_test::firstPort;
using audio_test::ImpulseProbe;

TEST(JackDevice, TheCyclesInputIsRenderedInTheSameCycle)
{
    REQUIRE_JACK();
    {
        // Source straight into sink: JACK runs both in one cycle.
        ImpulseProbe probe;
        ASSERT_TRUE(probe.open());
        ASSERT_TRUE(probe.connectDirect());
        EXPECT_EQ(probe.measure(), 0) << "frames the graph added";
    }
    // Source -> device (duplex, input 0 to every output) -> sink: the device hands the callback this cycle's
    // input and the sink gets the output in the same cycle.
    ImpulseProbe probe;
    ASSERT_TRUE(probe.open());
    Counter counter;
    JackDevice device;
    counter.passThrough = true;
    std::string error;
    ASSERT_TRUE(device.open({kRate, 64, 1, 1, {}, {}}, &counter, error)) << error;
    ASSERT_TRUE(device.start(error)) << error;
    const std::string in = firstPort(probe.sink, "^Aurivander[^:]*:in_1$", JackPortIsInput);
    const std::string out = firstPort(probe.sink, "^Aurivander[^:]*:out_1$", JackPortIsOutput);
    ASSERT_FALSE(in.empty() || out.empty()) << "device ports not found";
    ASSERT_TRUE(probe.connectAround(in.c_str(), out.c_str()));
    const long long through = probe.measure();
    device.close();
    EXPECT_EQ(through, 0) << "frames added through the device";
}

TEST(JackDevice, APeriodChangeWhileRunningGoesOnAtTheNewSize)
{
    if (!installed("jackd"))
        GTEST_SKIP() << "jackd is not installed (package jackd2)";
    audio_test::PrivateServer server(
        audio_test::PrivateServer::Kind::Jack); // the shared one keeps its period
    ASSERT_TRUE(server.start());
    ImpulseProbe probe;
    ASSERT_TRUE(probe.open());
    Counter counter;
    JackDevice device;
    counter.passThrough = true;
    std::string error;
    ASSERT_TRUE(device.open({kRate, 64, 1, 1, {}, {}}, &counter, error)) << error;
    ASSERT_TRUE(device.start(error)) << error;
    ASSERT_TRUE(
        probe.connectAround(firstPort(probe.sink, "^Aurivander[^:]*:in_1$", JackPortIsInput).c_str(),
                            firstPort(probe.sink, "^Aurivander[^:]*:out_1$", JackPortIsOutput).c_str()));
    ASSERT_TRUE(waitUntil([&] { return counter.lastBlock.load() == 64; }, 10000));
    for (const jack_nframes_t period : {128u, 32u, 256u}) {
        ASSERT_EQ(jack_set_buffer_size(probe.source, period), 0) << period;
        ASSERT_TRUE(waitUntil([&] { return device.takeNotice() == DeviceNotice::FormatChanged; }, 10000))
            << period;
        EXPECT_EQ(device.granted().bufferFrames, static_cast<int>(period));
        const long before = counter.frames.load();
        EXPECT_TRUE(waitUntil([&] { return counter.frames.load() > before + 9600; }, 10000))
            << "the stream stopped after the change to " << period;
        EXPECT_EQ(counter.lastBlock.load(), static_cast<int>(period));
        EXPECT_EQ(probe.measure(), 0) << "frames added at " << period;
        EXPECT_TRUE(device.isRunning());
        EXPECT_FALSE(device.deviceLost());
    }
    device.close();
}

TEST(JackDevice, OutputIsClampedBeforeItLeaves)
{
    REQUIRE_JACK();
    ImpulseProbe probe;
    ASSERT_TRUE(probe.open());
    Counter counter;
    JackDevice device;
    counter.outValue = -4.0f;
    std::string error;
    ASSERT_TRUE(device.open({kRate, 64, 0, 1, {}, {}}, &counter, error)) << error;
    ASSERT_TRUE(device.start(error)) << error;
    const std::string out = firstPort(probe.sink, "^Aurivander[^:]*:out_1$", JackPortIsOutput);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(jack_connect(probe.sink, out.c_str(), jack_port_name(probe.in)), 0);
    // Full scale arrives, and no more than that: -4 is clipped.
    EXPECT_TRUE(waitUntil([&] { return probe.loudest.load() >= 1.0f; }, 10000));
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
        JackDevice jack;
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
        Counter counter;
        PulseDevice device;
        std::string error;
        ASSERT_TRUE(device.open({kRate, 256, inputs, 2, {}, "headphones"}, &counter, error)) << error;
        EXPECT_DOUBLE_EQ(device.granted().sampleRate, kRate);
        EXPECT_GT(device.granted().bufferFrames, 0);
        EXPECT_LE(counter.largestBlock.load(), device.granted().bufferFrames);
        runFor(device, counter, 2.0);
        EXPECT_EQ(counter.inputsSeen.load(), inputs);
        // The period grows after a break-up (a loaded machine): blocks are never longer than it is now.
        EXPECT_LE(counter.largestBlock.load(), device.granted().bufferFrames);
        std::printf("pulse %s: granted %d frames, output latency %.1f ms, %llu xruns\n",
                    inputs ? "duplex" : "playback", device.granted().bufferFrames,
                    device.granted().outputLatencySeconds * 1000.0,
                    static_cast<unsigned long long>(device.xrunCount()));
    }
}

// Captured frames come in half-period fragments on the daemon: a frame waits at most half a period for its
// fragment to fill. The period starts at the 5 ms a busy desktop keeps, or at the block when that is longer.
TEST(PulseDevice, CaptureWaitsHalfAPeriodOnTheDaemon)
{
    REQUIRE_PULSE();
    if (audio_test::onPipeWire())
        GTEST_SKIP() << "PipeWire delivers capture a quantum at a time, its own choice";
    const struct
    {
        int block;
        int period;
    } cases[] = {{32, 240}, {64, 240}, {256, 256}, {512, 512}};
    for (const auto& c : cases) {
        Counter counter;
        PulseDevice device;
        std::string error;
        ASSERT_TRUE(device.open({kRate, c.block, 1, 2, {}, "headphones"}, &counter, error)) << error;
        const GrantedFormat granted = device.granted();
        EXPECT_NEAR(granted.inputLatencySeconds * kRate, c.period / 2, 1.0) << c.block << " frames";
        device.close();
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
        testing_support::waitWithoutEvents([&] { return trip.heardAt.load() >= 0; }, 10000);
        device.close();
        ASSERT_GE(trip.heardAt.load(), 0) << "the impulse did not come back";
        std::printf("pulse round trip at %d frames: %ld frames, %.2f ms\n", frames, trip.heardAt.load(),
                    static_cast<double>(trip.heardAt.load()) * 1000.0 / kRate);
        EXPECT_LT(trip.heardAt.load(), static_cast<long>(kRate / 2));
    }
}

namespace {

// A ramp that rises by one step a frame for a tenth of a second and starts again: exact in 16-bit samples (a
// step is 4 of their units), so every frame that comes back tells its place in the ramp.
constexpr long kRampLength = 4800;
float rampValue(long frame)
{
    return static_cast<float>(frame % kRampLength + 1) / 8192.0f;
}

// How a ramp that went out came back, where (after it first arrives, and a quarter second to settle) the
// next frame heard is not the ramp's next.
struct RampBreaks
{
    int silences = 0;       // zeros came between (the server ran dry, or silence was put in)
    int skips = 0;          // the ramp went on further with no zeros between: frames left out
    long skippedFrames = 0; // how many (modulo the ramp's length)
    int total() const { return silences + skips; }
    std::string said() const
    {
        return std::to_string(silences) + " silences, " + std::to_string(skips) + " skips (" +
               std::to_string(skippedFrames) + " frames)";
    }
};

RampBreaks rampBreaks(const float* heard, long n, long stride, double rate)
{
    const auto step = [&](long i) {
        return static_cast<long>(std::lround(heard[i * stride] * 8192.0f)); // 1..kRampLength, 0: silence
    };
    RampBreaks breaks;
    long i = 0;
    while (i < n && step(i) == 0)
        ++i;
    for (i += static_cast<long>(rate / 4); i + 1 < n;) {
        const long a = step(i);
        if (a != 0 && step(i + 1) == a % kRampLength + 1) {
            ++i;
            continue;
        }
        long j = i + 1;
        while (j < n && step(j) == 0)
            ++j;
        if (j == n)
            break;
        // Zeros, wherever the ramp goes on after them (where it stood, as far as they took, or further: the
        // server ran dry and dropped what came late, as PipeWire does), tell an underrun; with no zeros the
        // ramp went on further, past frames left out.
        if (j - i - 1 > 0) {
            ++breaks.silences;
        } else {
            ++breaks.skips;
            breaks.skippedFrames +=
                ((step(j) - (a % kRampLength + 1)) % kRampLength + kRampLength) % kRampLength;
        }
        i = j;
    }
    return breaks;
}

// Plays a ramp (or an impulse every tenth of a second) on both output channels and keeps what input 0 hears,
// three seconds of it in storage sized up front.
class LoopCheck final : public AudioCallback
{
public:
    static constexpr long kImpulseEvery = 4800;
    static constexpr long kFirstImpulse = 24000;
    bool impulses = false;
    std::vector<float> heard = std::vector<float>(static_cast<std::size_t>(3 * kRate), 0.0f);
    std::atomic<long> kept{0};
    std::atomic<long> position{0};

    void process(const float* const* input, int numIn, float* const* output, int numOut,
                 int numFrames) noexcept override
    {
        const long at = position.load(std::memory_order_relaxed);
        for (int i = 0; i < numFrames; ++i) {
            const long frame = at + i;
            float value = 0.0f;
            if (!impulses)
                value = rampValue(frame);
            else if (frame >= kFirstImpulse && (frame - kFirstImpulse) % kImpulseEvery == 0 &&
                     frame < kFirstImpulse + 10 * kImpulseEvery)
                value = 0.8f;
            for (int c = 0; c < numOut; ++c)
                output[c][i] = value;
        }
        long k = kept.load(std::memory_order_relaxed);
        for (int i = 0; i < numFrames && numIn > 0 && k < static_cast<long>(heard.size()); ++i)
            heard[static_cast<std::size_t>(k++)] = input[0][i];
        kept.store(k, std::memory_order_release);
        position.store(at + numFrames, std::memory_order_relaxed);
    }

    RampBreaks breaks() const
    {
        return rampBreaks(heard.data(), kept.load(std::memory_order_acquire), 1, kRate);
    }

    // Distinct impulses heard (samples above half their height, apart by more than a block).
    int impulsesHeard() const
    {
        const long n = kept.load(std::memory_order_acquire);
        int count = 0;
        long last = -kImpulseEvery;
        for (long i = 0; i < n; ++i)
            if (heard[static_cast<std::size_t>(i)] > 0.4f && i - last > kImpulseEvery / 2) {
                ++count;
                last = i;
            }
        return count;
    }
};

// The same loop made by the server's own plain clients beside the device, on the other sink: pacat plays the
// ramp to the speaker and parec records the speaker's monitor, both with a tenth of a second of buffer, which
// no scheduling delay of theirs runs through. What breaks in their loop is the server's own doing.
class PlainLoop
{
public:
    explicit PlainLoop(double seconds)
    {
        const auto frames = static_cast<long>(seconds * kRate);
        std::vector<float> ramp(static_cast<std::size_t>(2 * frames));
        for (long i = 0; i < frames; ++i)
            ramp[static_cast<std::size_t>(2 * i)] = ramp[static_cast<std::size_t>(2 * i + 1)] = rampValue(i);
        QFile file(dir_.filePath(QStringLiteral("ramp.raw")));
        ok_ =
            file.open(QIODevice::WriteOnly) && file.write(reinterpret_cast<const char*>(ramp.data()),
                                                          static_cast<qint64>(ramp.size() * sizeof(float))) ==
                                                   static_cast<qint64>(ramp.size() * sizeof(float));
    }

    bool start()
    {
        const QStringList format = {QStringLiteral("--raw"),
                                    QStringLiteral("--format=float32le"),
                                    QStringLiteral("--rate=48000"),
                                    QStringLiteral("--channels=2"),
                                    QStringLiteral("--latency-msec=100"),
                                    QStringLiteral("-v")};
        return ok_ &&
               record_.start(QStringLiteral("parec"),
                             format + QStringList{QStringLiteral("--device=speaker.monitor"),
                                                  dir_.filePath(QStringLiteral("heard.raw"))},
                             true) &&
               waitUntil([&] { return QFile(dir_.filePath(QStringLiteral("heard.raw"))).size() > 0; },
                         10000) &&
               play_.start(QStringLiteral("pacat"),
                           format + QStringList{QStringLiteral("--playback"),
                                                QStringLiteral("--device=speaker"),
                                                dir_.filePath(QStringLiteral("ramp.raw"))},
                           true);
    }

    // Ends the recording once the ramp has played; the breaks the plain clients heard.
    RampBreaks finish()
    {
        play_.waitForFinished(30000);
        record_.waitForFinished(300); // parec records until stopped
        QFile file(dir_.filePath(QStringLiteral("heard.raw")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = file.readAll();
        const auto* samples = reinterpret_cast<const float*>(bytes.constData());
        return rampBreaks(samples,
                          static_cast<long>(static_cast<std::size_t>(bytes.size()) / (2 * sizeof(float))), 2,
                          kRate);
    }

    // The underruns and overruns the plain clients were told of.
    int xruns() const
    {
        return static_cast<int>(play_.output().count(QStringLiteral("underrun")) +
                                record_.output().count(QStringLiteral("overrun")));
    }

private:
    QTemporaryDir dir_;
    bool ok_ = false;
    testing_support::ChildProcess record_;
    testing_support::ChildProcess play_;
};

// One run of the device's loop, every break told by its cause; empty when each has one.
struct LoopRun
{
    RampBreaks breaks;
    RampBreaks plain;
    std::uint64_t xruns = 0;
    std::uint64_t lostInput = 0;
    PulseDevice::PlaybackChanges changes;
    std::uint64_t silencesPerUnderrun = audio_test::onPipeWire() ? 2 : 1;

    // Silences come with an underrun the server reported (its own silence: on PipeWire, one reported
    // underrun can silence two of its quanta apart, measured here) or a margin the device put in;
    // skips with output the device dropped (at least as many frames as were skipped) or capture the server
    // lost, which the device counted. What is left must be no more than the server broke in the plain
    // clients' loop.
    std::string unexplained() const
    {
        const long silencesLeft =
            std::max(0L, static_cast<long>(breaks.silences) -
                             static_cast<long>(xruns * silencesPerUnderrun + changes.silences));
        const long skipsLeft =
            std::max(0L, static_cast<long>(breaks.skips) - static_cast<long>(changes.drops + lostInput));
        const bool framesUncounted =
            lostInput == 0 && breaks.skippedFrames > static_cast<long>(changes.droppedFrames);
        if (silencesLeft + skipsLeft <= plain.total() && !framesUncounted)
            return {};
        return std::to_string(silencesLeft) + " silences and " + std::to_string(skipsLeft) +
               " skips unexplained" + (framesUncounted ? ", more frames skipped than dropped" : "");
    }

    std::string said() const
    {
        return breaks.said() + "; the device counted " + std::to_string(xruns) + " xruns, " +
               std::to_string(lostInput) + " capture losses, " + std::to_string(changes.drops) + " drops (" +
               std::to_string(changes.droppedFrames) + " frames), " + std::to_string(changes.silences) +
               " margins put in; the plain clients' loop: " + plain.said();
    }
};

} // namespace

// What leaves for the headphones comes back through their monitor whole, also at blocks far below the
// server's own period (PipeWire grants at least 256 frames a request), and every break in it is told: a
// loaded machine makes playback run dry (the server reports the underrun), and the device drops output that
// fell behind or stood queued too long (it counts the drops and their frames); capture the server lost is
// counted as lost input. A break with none of these causes is the device's fault (a frame dropped, repeated
// or a block lost silently), unless the server broke the plain clients' loop beside it as often.
// Each case has three tries of three seconds; one of them runs with every core kept busy by two threads.
// PipeWire's impulses must come back, but for one an xrun may take each.
TEST(PulseDevice, ALoopThroughTheSinkMonitorLosesNothing)
{
    REQUIRE_PULSE();
    if (!installed("pacat") || !installed("parec"))
        GTEST_SKIP() << "pacat or parec is not installed";
    const bool held = audio_test::onPipeWire();
    for (const int frames : {32, 64, 256}) {
        for (const bool impulses : {false, true}) {
            SCOPED_TRACE(std::to_string(frames) + (impulses ? " frames, impulses" : " frames, ramp"));
            std::string tries;
            bool clean = false;
            for (int attempt = 0; attempt < 3 && !clean; ++attempt) {
                // The first ramp try at 64 frames runs under load, so that every break it brings is told.
                std::unique_ptr<audio_test::BusyLoad> load;
                if (!impulses && frames == 64 && attempt == 0)
                    load = std::make_unique<audio_test::BusyLoad>();
                PlainLoop plain(6.0);
                if (!impulses) {
                    ASSERT_TRUE(plain.start());
                }
                PulseDevice device;
                auto check = std::make_unique<LoopCheck>();
                check->impulses = impulses;
                std::string error;
                // Two channels in: a mono capture of the stereo monitor would be a server's downmix.
                ASSERT_TRUE(device.open({kRate, frames, 2, 2, "headphones.monitor", "headphones"},
                                        check.get(), error))
                    << error;
                ASSERT_TRUE(device.start(error)) << error;
                // Three seconds of the ramp; the impulses' run is over once all ten came back.
                ASSERT_TRUE(waitUntil(
                    [&] {
                        return check->kept.load() >= static_cast<long>(check->heard.size()) ||
                               (impulses && check->impulsesHeard() == 10);
                    },
                    20000));
                LoopRun run;
                run.xruns = device.xrunCount();
                run.lostInput = device.lostInputCount();
                run.changes = device.playbackChanges();
                const GrantedFormat granted = device.granted();
                device.close();
                if (load)
                    load->stop();
                if (impulses) {
                    const int heard = check->impulsesHeard();
                    clean = 10 - heard <= static_cast<int>(run.xruns); // an impulse lost comes with an xrun
                    tries +=
                        " heard " + std::to_string(heard) + " (" + std::to_string(run.xruns) + " xruns);";
                    continue;
                }
                run.breaks = check->breaks();
                run.plain = plain.finish();
                const std::string left = run.unexplained();
                clean = left.empty();
                tries +=
                    std::string(load ? " (loaded) " : " ") + run.said() + (clean ? "" : ": " + left) + ";";
                std::printf("pulse loop at %d frames%s: granted %d, input latency %.1f ms; %s (plain clients "
                            "told of %d xruns)\n",
                            frames, load ? " (loaded)" : "", granted.bufferFrames,
                            granted.inputLatencySeconds * 1000.0, run.said().c_str(), plain.xruns());
            }
            if (held || !impulses)
                EXPECT_TRUE(clean) << "tries:" << tries;
            else
                std::printf("pulse loop at %d frames (not held):%s\n", frames, tries.c_str());
        }
    }
}

// A sink or source the daemon suspends under a running stream lets no frames through: the device says so,
// says which side stopped, and says again when they flow.
TEST(PulseDevice, ASuspendedSinkOrSourceIsNoticedWithItsSide)
{
    REQUIRE_PULSE();
    const struct
    {
        const char* command;
        const char* name;
        OpenRequest request;
        DeviceSide side;
    } cases[] = {
        {"suspend-sink", "headphones", {kRate, 256, 0, 2, {}, "headphones"}, DeviceSide::Output},
        {"suspend-source", "microphone", {kRate, 256, 1, 2, "microphone", "headphones"}, DeviceSide::Input},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const DeviceSide other = c.side == DeviceSide::Input ? DeviceSide::Output : DeviceSide::Input;
        const auto suspend = [&](bool on) {
            return audio_test::pactl({QString::fromLatin1(c.command), QString::fromLatin1(c.name),
                                      on ? QStringLiteral("1") : QStringLiteral("0")});
        };
        Counter counter;
        PulseDevice device;
        std::string error;
        ASSERT_TRUE(device.open(c.request, &counter, error)) << error;
        ASSERT_TRUE(device.start(error)) << error;
        ASSERT_TRUE(waitUntil([&] { return counter.frames.load() > 4800; }, 10000));
        EXPECT_EQ(takeTold(device), DeviceNotice::None);
        ASSERT_TRUE(suspend(true));
        if (audio_test::onPipeWire()) {
            // PipeWire does not suspend a node a stream uses: the frames go on, and nothing is to be told.
            const long before = counter.frames.load();
            EXPECT_EQ(nextNotice(device, 2000), DeviceNotice::None);
            EXPECT_GT(counter.frames.load(), before + 4800);
            suspend(false);
            continue;
        }
        EXPECT_EQ(nextNotice(device, 5000), DeviceNotice::Stalled);
        EXPECT_TRUE(device.isSuspended(c.side));
        EXPECT_FALSE(device.isSuspended(other));
        ASSERT_TRUE(suspend(false));
        EXPECT_EQ(nextNotice(device, 5000), DeviceNotice::Flowing);
        EXPECT_FALSE(device.isSuspended(c.side));
        EXPECT_FALSE(device.deviceLost());
    }
}

namespace {

// Loads a remapped source of master named name and waits until both it and its capture of master are there
// (PipeWire adds them a moment apart). The module's index; empty when it did not come.
QString loadSource(const QString& master, const QString& name)
{
    const auto count = [](const char* what) {
        QString listed;
        audio_test::pactl({QStringLiteral("list"), QStringLiteral("short"), QString::fromLatin1(what)},
                          &listed);
        return listed.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    const qsizetype captures = count("source-outputs").size();
    QString module;
    if (!audio_test::pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                            QStringLiteral("master=") + master, QStringLiteral("source_name=") + name},
                           &module))
        return {};
    const bool there = waitUntil(
        [&] {
            return count("sources").filter(QLatin1Char('\t') + name + QLatin1Char('\t')).size() == 1 &&
                   count("source-outputs").size() > captures;
        },
        5000);
    return there ? module.trimmed() : QString();
}

} // namespace

// What the app plays is never its microphone. With the server's default source a monitor, capture records
// from a real source; with no real source left (the monitors of the outputs are all there is), no input is
// listed and no capture opens, with the reason.
TEST(PulseDevice, AMonitorIsNeverTakenAsTheMicrophone)
{
    if (!installed("pulseaudio") || !installed("pactl"))
        GTEST_SKIP() << "pulseaudio is not installed: PulseAudio device not tested";
    audio_test::PrivateServer server(Kind::Pulse);
    ASSERT_TRUE(server.start());
    // What the daemon itself makes its default once no microphone is left; asked for here while one is.
    audio_test::pactl({QStringLiteral("set-default-source"), QStringLiteral("headphones.monitor")});
    PulseDevice device;
    const auto names = [&] {
        QStringList listed;
        for (const DeviceInfo& info : device.inputDevices())
            listed << QString::fromStdString(info.id);
        return listed;
    };
    EXPECT_EQ(names(), QStringList{QStringLiteral("microphone")});
    // A source made from the microphone is one too: only what carries an output is left out.
    {
        const QString module = loadSource(QStringLiteral("microphone"), QStringLiteral("mic_remapped"));
        ASSERT_FALSE(module.isEmpty());
        EXPECT_TRUE(waitUntil([&] { return names().contains(QStringLiteral("mic_remapped")); }, 5000))
            << names().join(u' ').toStdString();
        audio_test::pactl({QStringLiteral("unload-module"), module});
    }
    Counter counter;
    std::string error;
    ASSERT_TRUE(device.open({kRate, 256, 1, 2, {}, {}}, &counter, error)) << error;
    EXPECT_EQ(audio_test::appCaptureSource(), QStringLiteral("microphone"));
    device.close();

    ASSERT_TRUE(audio_test::unloadModuleOf(QStringLiteral("microphone")));
    ASSERT_TRUE(waitUntil([&] { return names().isEmpty(); }, 5000)) << names().join(u' ').toStdString();
    EXPECT_FALSE(device.open({kRate, 256, 1, 2, {}, {}}, &counter, error));
    EXPECT_NE(error.find("no microphone"), std::string::npos) << error;
    EXPECT_FALSE(device.isOpen());
    EXPECT_TRUE(audio_test::appCaptureSource().isEmpty());
    // Nor is a source made from a monitor, directly or through another such source, even as the default.
    QStringList modules;
    for (const auto& [master, name] :
         {std::pair{"headphones.monitor", "remapped"}, {"remapped", "remapped_again"}}) {
        modules << loadSource(QString::fromLatin1(master), QString::fromLatin1(name));
        ASSERT_FALSE(modules.last().isEmpty()) << name;
        audio_test::pactl({QStringLiteral("set-default-source"), QString::fromLatin1(name)});
        EXPECT_TRUE(names().isEmpty()) << name << ": " << names().join(u' ').toStdString();
        EXPECT_FALSE(device.open({kRate, 256, 1, 2, {}, {}}, &counter, error)) << name;
        EXPECT_NE(error.find("no microphone"), std::string::npos) << error;
        EXPECT_TRUE(audio_test::appCaptureSource().isEmpty()) << name;
        device.close();
    }
    // Named, such a source is taken as it is.
    ASSERT_TRUE(device.open({kRate, 256, 1, 2, "remapped_again", {}}, &counter, error)) << error;
    EXPECT_EQ(audio_test::appCaptureSource(), QStringLiteral("remapped_again"));
    device.close();
    for (auto it = modules.crbegin(); it != modules.crend(); ++it)
        audio_test::pactl({QStringLiteral("unload-module"), *it});
    // Playback alone still opens.
    EXPECT_TRUE(device.open({kRate, 256, 0, 2, {}, {}}, &counter, error)) << error;
    device.close();
}

namespace {

// Keeps the first input channel's frames in the order the callback got them (as many as it has room for,
// with no allocation on the audio thread) and plays silence.
class CapturedInput final : public AudioCallback
{
public:
    explicit CapturedInput(std::size_t capacity) : samples(capacity, 0.0f) {}
    std::vector<float> samples; // read once the device has stopped
    std::atomic<long> frames{0};

    void process(const float* const* input, int numIn, float* const* output, int numOut,
                 int numFrames) noexcept override
    {
        for (int c = 0; c < numOut; ++c)
            std::fill_n(output[c], numFrames, 0.0f);
        const long at = frames.load(std::memory_order_relaxed);
        for (int i = 0; i < numFrames && numIn > 0; ++i)
            if (static_cast<std::size_t>(at + i) < samples.size())
                samples[static_cast<std::size_t>(at + i)] = input[0][i];
        frames.store(at + numFrames, std::memory_order_release);
    }
};

} // namespace

// Playback that stalls while capture goes on (its sink suspended) loses its oldest output, never the
// microphone: every captured frame reaches the callback, in order, long after the output waiting for the
// stalled sink has filled the device's queue. The capture is a steady tone, which a skipped block splices.
TEST(PulseDevice, CaptureReachesTheCallbackWhilePlaybackStalls)
{
    REQUIRE_PULSE();
    if (audio_test::onPipeWire())
        GTEST_SKIP() << "PipeWire does not suspend a sink a stream plays to: its playback does not stall";
    // The daemon's sine module plays into the speaker sink, rendered by the sink itself; the device captures
    // the speaker's monitor and plays to the headphones, which are suspended.
    QString module;
    ASSERT_TRUE(audio_test::pactl({QStringLiteral("load-module"), QStringLiteral("module-sine"),
                                   QStringLiteral("sink=speaker"), QStringLiteral("frequency=440")},
                                  &module));
    struct Restore
    {
        QString module;
        ~Restore()
        {
            audio_test::pactl({QStringLiteral("suspend-sink"), QStringLiteral("headphones"), QStringLiteral("0")});
            audio_test::pactl({QStringLiteral("unload-module"), module});
        }
    } restore{module.trimmed()};
    constexpr long kSecond = static_cast<long>(kRate);
    CapturedInput captured(static_cast<std::size_t>(8 * kSecond));
    PulseDevice device;
    std::string error;
    ASSERT_TRUE(device.open({kRate, 256, 1, 2, "speaker.monitor", "headphones"}, &captured, error)) << error;
    ASSERT_TRUE(device.start(error)) << error;
    ASSERT_TRUE(waitUntil([&] { return captured.frames.load() > kSecond / 2; }, 10000));
    ASSERT_TRUE(audio_test::pactl(
        {QStringLiteral("suspend-sink"), QStringLiteral("headphones"), QStringLiteral("1")}));
    // Three seconds of capture after the stall began; the device queues about one of output.
    const long stalledAt = captured.frames.load();
    const bool wentOn = waitUntil([&] { return captured.frames.load() > stalledAt + 3 * kSecond; }, 20000);
    const std::uint64_t lost = device.lostInputCount();
    device.close();
    const long frames = std::min(captured.frames.load(), static_cast<long>(captured.samples.size()));
    ASSERT_TRUE(wentOn) << "capture stopped reaching the callback " << (frames - stalledAt)
                        << " frames into the stall";
    // Past the first tenth of a second (the start of capture).
    const audio_test::SpliceCheck check =
        audio_test::findSplices(captured.samples, 440.0, kRate, kSecond / 10, frames);
    EXPECT_GT(check.amplitude, 0.01) << "the tone did not reach the callback";
    EXPECT_TRUE(check.splices.empty())
        << check.splices.size() << " splices, the first at frame "
        << (check.splices.empty() ? 0 : check.splices.front()) << " (the stall began at " << stalledAt
        << "; the server lost capture " << lost << " times)";
}

namespace {

// Plays silence and counts the frames; asked to, it holds the device's thread once for a second and a half,
// as a reader stalled by the machine would.
class LateCallback final : public AudioCallback
{
public:
    std::atomic<long> frames{0};
    std::atomic<bool> holdOnce{false};
    std::atomic<bool> holding{false};
    std::atomic<bool> held{false};

    void process(const float* const*, int, float* const* output, int numOut, int numFrames) noexcept override
    {
        for (int c = 0; c < numOut; ++c)
            std::fill_n(output[c], numFrames, 0.0f);
        frames.fetch_add(numFrames);
        if (holdOnce.exchange(false)) {
            holding.store(true);
            // The point: the callback returns late, and the server's queue for the capture overruns.
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            held.store(true);
        }
    }
};

} // namespace

// Capture the server loses while the device reads nothing is counted, though no server says so: with its
// queue for the device kept to a tenth of a second, a callback held for a second and a half loses most of
// that second and a half. A run whose callback keeps up counts no loss on the daemon.
TEST(PulseDevice, CaptureTheServerLostIsCounted)
{
    REQUIRE_PULSE();
    for (const bool hold : {false, true}) {
        SCOPED_TRACE(hold ? "held" : "keeping up");
        LateCallback callback;
        PulseDevice device;
        if (hold)
            device.setCaptureLimit(0.1);
        std::string error;
        ASSERT_TRUE(device.open({kRate, 256, 1, 2, {}, "headphones"}, &callback, error)) << error;
        ASSERT_TRUE(device.start(error)) << error;
        constexpr long kSecond = static_cast<long>(kRate);
        ASSERT_TRUE(waitUntil([&] { return callback.frames.load() > kSecond / 2; }, 10000));
        callback.holdOnce.store(hold);
        ASSERT_TRUE(waitUntil([&] { return !hold || callback.held.load(); }, 10000));
        // Two seconds of capture after the hold: the server's reports see the loss well within them.
        const long after = callback.frames.load();
        ASSERT_TRUE(waitUntil([&] { return callback.frames.load() > after + 2 * kSecond; }, 20000));
        if (hold)
            EXPECT_TRUE(waitUntil([&] { return device.lostInputCount() > 0; }, 5000))
                << "the loss of capture was not counted";
        else if (!audio_test::onPipeWire())
            EXPECT_EQ(device.lostInputCount(), 0u) << "capture that kept up was counted as lost";
        else // PipeWire's graph, starved on a loaded machine, loses source time of its own (seen: one loss)
            std::printf("pulse capture that kept up: %llu losses counted (not held on PipeWire)\n",
                        static_cast<unsigned long long>(device.lostInputCount()));
        device.close();
    }
}

// A server that stops answering for seven seconds, longer than any single wait on it, and then goes on: the
// device tells the stall and the flow, is not lost, and runs on without a restart; a start() asked during
// the stall takes effect when the server answers.
TEST(PulseDevice, AServerStoppedForSevenSecondsRunsOnAfterwards)
{
    if (!installed("pulseaudio"))
        GTEST_SKIP() << "pulseaudio is not installed";
    audio_test::PrivateServer server(audio_test::PrivateServer::Kind::Pulse);
    ASSERT_TRUE(server.start());
    Counter counter;
    PulseDevice device;
    std::string error;
    ASSERT_TRUE(runsOn(device, counter, error)) << error;

    for (const bool restartDuringStall : {false, true}) {
        SCOPED_TRACE(restartDuringStall ? "started again during the stall" : "left running");
        if (restartDuringStall)
            device.stop();
        ASSERT_TRUE(server.freeze(true));
        const auto frozenAt = std::chrono::steady_clock::now();
        if (restartDuringStall)
            EXPECT_TRUE(device.start(error)) << error;
        else
            EXPECT_EQ(nextNotice(device, 6000), DeviceNotice::Stalled);
        std::this_thread::sleep_until(frozenAt + std::chrono::seconds(7));
        ASSERT_TRUE(server.freeze(false));
        const long before = counter.frames.load();
        EXPECT_TRUE(waitUntil([&] { return counter.frames.load() > before + 9600; }, 5000))
            << "no frames after the server went on";
        EXPECT_TRUE(device.isRunning());
        EXPECT_FALSE(device.deviceLost());
        DeviceNotice last = DeviceNotice::None;
        waitUntil(
            [&] {
                if (const DeviceNotice n = takeTold(device); n != DeviceNotice::None)
                    last = n;
                return false;
            },
            300);
        EXPECT_NE(last, DeviceNotice::Stalled);
        EXPECT_NE(last, DeviceNotice::Lost);
    }
    device.close();
}

// A longer period asked for while the server stalls is answered after it goes on, for a stream a stop has
// dropped meanwhile: the answer is not taken as news of the streams a start made during the stall, which
// are not ready yet.
TEST(PulseDevice, APeriodAnsweredForADroppedStreamLeavesTheNextStreamsAlone)
{
    if (!installed("pulseaudio"))
        GTEST_SKIP() << "pulseaudio is not installed";
    audio_test::PrivateServer server(audio_test::PrivateServer::Kind::Pulse);
    ASSERT_TRUE(server.start());
    LateCallback callback;
    PulseDevice device;
    std::string error;
    ASSERT_TRUE(device.open({kRate, 64, 1, 2, {}, {}}, &callback, error)) << error;
    ASSERT_TRUE(device.start(error)) << error;
    // Past the first second's settling, a held callback (it holds the device's loop) makes the server run
    // dry and say so; the server is stopped before the loop goes on, so that the longer period the device
    // asks for at its next look is answered only after the stop and start below.
    ASSERT_TRUE(waitUntil([&] { return callback.frames.load() > static_cast<long>(1.5 * kRate); }, 10000));
    callback.holdOnce.store(true);
    ASSERT_TRUE(waitUntil([&] { return callback.holding.load(); }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(server.freeze(true));
    ASSERT_TRUE(waitUntil([&] { return callback.held.load() && device.xrunCount() > 0; }, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    device.stop();
    EXPECT_TRUE(device.start(error)) << error;
    ASSERT_TRUE(server.freeze(false));
    const long before = callback.frames.load();
    EXPECT_TRUE(waitUntil([&] { return callback.frames.load() > before + 9600; }, 10000))
        << "no frames after the server went on";
    EXPECT_TRUE(device.isRunning());
    EXPECT_FALSE(device.deviceLost());
    device.close();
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
        // Until the impulse is heard (a loaded server may drop one: another follows every half second); a
        // NaN one never is: then until it has had half a second to come back.
        const bool audible = !std::isnan(impulse);
        waitUntil(
            [&] {
                return audible ? trip.heardAt.load() >= 0
                               : trip.emittedAt.load() >= RoundTrip::kEmitFrame + RoundTrip::kRepeatFrames;
            },
            15000);
        device.close();
        ASSERT_GE(trip.emittedAt.load(), 0);
        if (audible) {
            ASSERT_GE(trip.heardAt.load(), 0) << "the impulse did not come back";
        }
        // The mono capture of the stereo monitor: the daemon averages the two sides, PipeWire adds them at
        // -3 dB each (0.707·(L+R)), so a full-scale pair comes back 3 dB louder there.
        const float fullScale = audio_test::onPipeWire() ? std::sqrt(2.0f) : 1.0f;
        if (std::isnan(impulse)) {
            EXPECT_LT(trip.loudest.load(), 0.01f); // NaN leaves as silence
        } else {
            EXPECT_GT(trip.loudest.load(), 0.98f * fullScale);
            EXPECT_LE(trip.loudest.load(), 1.0001f * fullScale);
        }
    }
}

// The server goes away under a running stream and comes back: the device says so once, closes without
// waiting on the dead server, and the same device object runs again on the new server in the same process.
TEST(Devices, ServerLostAndBack)
{
    const ServerCase cases[] = {
        {Kind::Jack, "jackd", [] { return std::make_unique<JackDevice>(); }},
        {Kind::Pulse, "pulseaudio", [] { return std::make_unique<PulseDevice>(); }},
    };
    for (const ServerCase& c : cases) {
        if (c.kind == Kind::Jack && audio_test::onPipeWire())
            continue; // JACK had its run beside the daemon
        if (!installed(c.program))
            GTEST_SKIP() << c.program << " is not installed";
        SCOPED_TRACE(c.program);
        audio_test::PrivateServer server(c.kind); // the shared servers stay up
        ASSERT_TRUE(server.start());
        const auto device = c.make();
        Counter counter;
        std::string error;
        ASSERT_TRUE(runsOn(*device, counter, error)) << error;
        EXPECT_EQ(takeTold(*device), DeviceNotice::None);
        EXPECT_FALSE(device->deviceLost());

        ASSERT_TRUE(server.stop());
        EXPECT_EQ(nextNotice(*device, 5000), DeviceNotice::Lost);
        EXPECT_TRUE(device->deviceLost());
        EXPECT_FALSE(device->isRunning());
        EXPECT_EQ(nextNotice(*device, 300), DeviceNotice::None) << "the loss is told once";
        EXPECT_FALSE(device->start(error));
        device->close();
        EXPECT_FALSE(device->isOpen());
        EXPECT_FALSE(device->open({kRate, 64, 1, 2, {}, {}}, &counter, error)) << "no server yet";
        EXPECT_FALSE(error.empty());

        ASSERT_TRUE(server.start());
        ASSERT_TRUE(runsOn(*device, counter, error)) << error;
        EXPECT_FALSE(device->deviceLost());
        device->close();
    }
}

// A server that stops answering (SIGSTOP) under a running stream: the silence is told as a loss, close()
// returns although the server would hold it, and when the server goes on later, nothing calls into the
// closed device's callback (whose object is gone by then).
TEST(Devices, AStalledServerResumedAfterCloseCallsNothingThatIsGone)
{
    const ServerCase cases[] = {
        {Kind::Jack, "jackd", [] { return std::make_unique<JackDevice>(); }},
        // ALSA's default in the private HOME is the pulse plugin, which follows PULSE_SERVER to this server.
        {Kind::Pulse, "pulseaudio", [] { return std::make_unique<RtAudioDevice>(); }},
    };
    for (const ServerCase& c : cases) {
        if (c.kind == Kind::Jack && audio_test::onPipeWire())
            continue; // JACK had its run beside the daemon
#if defined(__SANITIZE_THREAD__)
        // libjack ends a closing client's process and notification threads with asynchronous cancellation,
        // which the thread checker's runtime does not survive when the cancel lands inside it (its locks stay
        // held). After a stall those threads are busy when the close comes (the server catches up on its
        // cycles and reports its overruns); once, the stalled close then never ended and the test program
        // hung. The JACK case runs in the plain and address-checked builds.
        if (c.kind == Kind::Jack)
            continue;
#endif
        if (!installed(c.program))
            GTEST_SKIP() << c.program << " is not installed";
        SCOPED_TRACE(c.program);
        audio_test::PrivateServer server(c.kind);
        ASSERT_TRUE(server.start());
        const auto device = c.make();
        std::string error;
        {
            auto counter = std::make_unique<Counter>();
            ASSERT_TRUE(runsOn(*device, *counter, error)) << error;
            ASSERT_TRUE(server.freeze(true));
            EXPECT_EQ(nextNotice(*device, 6000), DeviceNotice::Lost);
            const auto begin = std::chrono::steady_clock::now();
            device->close();
            // Its limits (a second for a callback under way, a second and a half for the library) and a busy
            // machine; a close the stalled server held would take for ever.
            EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(), 10.0);
            EXPECT_FALSE(device->isOpen());
        } // the callback object is gone
        ASSERT_TRUE(server.freeze(false));
        // The server goes on; the stalled close ends; a new stream runs on it.
        Counter counter;
        EXPECT_TRUE(waitUntil(
            [&] {
                error.clear();
                return runsOn(*device, counter, error) || (device->close(), false);
            },
            10000))
            << error;
        device->close();
    }
}

TEST(PulseDevice, ACorkRequestIsAnInterruption)
{
    REQUIRE_PULSE();
    if (!installed("pacat"))
        GTEST_SKIP() << "pacat is not installed";
    // Our stream plays as music; a phone stream makes the server ask it to cork until the call ends.
    Counter counter;
    PulseDevice device;
    std::string error;
    ASSERT_TRUE(device.open({kRate, 256, 0, 2, {}, {}}, &counter, error)) << error;
    ASSERT_TRUE(device.start(error)) << error;
    // A short call: half a second of silence, played to its end.
    QTemporaryFile callAudio;
    ASSERT_TRUE(callAudio.open());
    callAudio.write(QByteArray(48000 * 2 * 2 / 2, '\0'));
    callAudio.close();
    testing_support::ChildProcess call;
    ASSERT_TRUE(
        call.start(QStringLiteral("pacat"),
                   {QStringLiteral("--property=media.role=phone"), QStringLiteral("--rate=48000"),
                    QStringLiteral("--channels=2"), QStringLiteral("--format=s16le"), callAudio.fileName()}));
    // The daemon lifts the cork only once the call's stream has gone, a moment after pacat ended: the wait
    // is for that notice. PipeWire corks nothing, so there the wait is for the call's end.
    const bool corks = !audio_test::onPipeWire();
    std::vector<DeviceNotice> notices;
    waitUntil(
        [&] {
            if (const DeviceNotice n = takeTold(device); n != DeviceNotice::None)
                notices.push_back(n);
            return corks ? notices.size() >= 2 : !call.running();
        },
        20000);
    call.waitForFinished(30000);
    if (!corks)
        EXPECT_TRUE(notices.empty()) << "PipeWire asks no stream to pause for a call (no role-based corking)";
    else
        EXPECT_EQ(notices, (std::vector{DeviceNotice::InterruptionBegan, DeviceNotice::InterruptionEnded}));
    // The streams went on after the call.
    const long before = counter.frames.load();
    EXPECT_TRUE(waitUntil([&] { return counter.frames.load() > before + 4800; }, 10000));
    device.close();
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
    Counter counter;
    PulseDevice device;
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
    RtAudioDevice device;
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
