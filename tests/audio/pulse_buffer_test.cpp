// The PulseAudio device's buffer on a server of the test's own: it grows only after a break-up the server
// reported (an underrun of playback, an overflow of capture), never for starting, pausing or running quietly;
// and a stopped device leaves the server no stream to wake for.
#include "platform/audio/latency_figure.h"
#include "platform/audio/pulse_device.h"
#include "server_test_support.h"
#include "tests/support/event_wait/event_wait.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

using namespace platform::audio;
using audio_test::installed;
using testing_support::waitUntil;

namespace {

constexpr double kBufferRate = 48000.0;

// Counts the frames rendered; plays silence.
class FrameCount final : public AudioCallback
{
public:
    std::atomic<long> frames{0};

    void process(const float* const*, int, float* const* output, int numOut, int numFrames) noexcept override
    {
        for (int c = 0; c < numOut; ++c)
            for (int i = 0; i < numFrames; ++i)
                output[c][i] = 0.0f;
        frames.fetch_add(numFrames);
    }
};

// The device's notices as they come: how often its latency grew, and whether it said no frames flow.
struct Watch
{
    explicit Watch(AudioDevice& d) : device(d), latency(latencyOf(d)) {}

    static double latencyOf(const AudioDevice& d)
    {
        const GrantedFormat granted = d.granted();
        return granted.inputLatencySeconds + granted.outputLatencySeconds;
    }

    void take()
    {
        for (DeviceNotice n = device.takeNotice(); n != DeviceNotice::None; n = device.takeNotice()) {
            if (n == DeviceNotice::BufferChanged) {
                const double now = latencyOf(device);
                growths += now > latency ? 1 : 0;
                latency = now;
            }
            stalled = n == DeviceNotice::Stalled ? true : n == DeviceNotice::Flowing ? false : stalled;
        }
    }

    // Takes notices until `frames` more frames were rendered; false when they did not come in time.
    bool runFrames(const FrameCount& count, long frames)
    {
        const long until = count.frames.load() + frames;
        return waitUntil(
            [&] {
                take();
                return count.frames.load() >= until;
            },
            20000);
    }

    AudioDevice& device;
    double latency;
    int growths = 0;
    bool stalled = false;
};

} // namespace

TEST(PulseBuffer, GrowsOnlyAfterABreakUpTheServerReported)
{
    if (!installed("pulseaudio") || !installed("pactl"))
        GTEST_SKIP() << "pulseaudio is not installed: the PulseAudio device's buffer is not tested";
    audio_test::PrivateServer server(audio_test::PrivateServer::Kind::Pulse); // stopped below: its own
    ASSERT_TRUE(server.start());
    PulseDevice device;
    FrameCount count;
    std::string error;
    ASSERT_TRUE(device.open({kBufferRate, 256, 1, 2, {}, {}}, &count, error)) << error;
    Watch watch(device);
    const int opened = device.granted().bufferFrames;

    // Started and stopped as listening starts and stops, a second of frames each time; stopped, the
    // daemon holds no stream of the device (a corked one would keep its sink and source waking), PipeWire
    // holds them corked (their nodes leave its graph, and it rests).
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(device.start(error)) << error;
        ASSERT_TRUE(watch.runFrames(count, static_cast<long>(kBufferRate)));
        EXPECT_EQ(audio_test::appStreamCorked(true), QStringLiteral("no"));
        device.stop();
        watch.take();
        const QString atRest = audio_test::onPipeWire() ? QStringLiteral("yes") : QString();
        EXPECT_EQ(audio_test::appStreamCorked(true), atRest) << "the playback stream at rest";
        EXPECT_EQ(audio_test::appStreamCorked(false), atRest) << "the capture stream at rest";
        EXPECT_LE(watch.growths, static_cast<int>(device.xrunCount()));
    }
    // Each start asks for the buffers it ran with: the period is the one granted at open, unless the
    // sound broke up (the server said so) and the buffer grew.
    if (device.xrunCount() == 0) {
        EXPECT_EQ(device.granted().bufferFrames, opened);
    }

    // Then a real break-up: the server stops for a while (the device sees no frames flow) and goes on.
    ASSERT_TRUE(device.start(error)) << error;
    ASSERT_TRUE(watch.runFrames(count, static_cast<long>(kBufferRate)));
    const std::uint64_t before = device.xrunCount();
    const PulseDevice::PlaybackChanges changesBefore = device.playbackChanges();
    const int growthsBefore = watch.growths;
    ASSERT_TRUE(server.freeze(true));
    const bool noticed = waitUntil(
        [&] {
            watch.take();
            return watch.stalled;
        },
        10000);
    ASSERT_TRUE(server.freeze(false));
    ASSERT_TRUE(noticed) << "the device did not notice that no frames flowed";
    ASSERT_TRUE(watch.runFrames(count, static_cast<long>(kBufferRate)));
    // (PipeWire's pulse server stopped leaves PipeWire's own graph running, and its quantum is its own: there
    // the buffer never grows.)
    if (!audio_test::onPipeWire()) {
        EXPECT_GT(device.xrunCount(), before) << "the server reported no underrun after it went on";
        EXPECT_TRUE(waitUntil(
            [&] {
                watch.take();
                return watch.growths > 0;
            },
            5000))
            << "the buffer did not grow after the break-up";
        // After the underrun the margin went in ahead of playback, a change the device made in what is
        // heard and counts, beside the margin each longer period adds: at least one silence more than the
        // buffer grew.
        const PulseDevice::PlaybackChanges changes = device.playbackChanges();
        EXPECT_GE(changes.silences - changesBefore.silences,
                  static_cast<std::uint64_t>(watch.growths - growthsBefore) + 1)
            << "the margin put in after the underrun went uncounted";
        EXPECT_GT(changes.silenceFrames, changesBefore.silenceFrames);
    }
    EXPECT_LE(watch.growths, static_cast<int>(device.xrunCount()));
    if (!audio_test::onPipeWire()) {
        // Opened again on the same route (as STOP and START, or a microphone picked and back, open it), the
        // device starts at the period that held, not at the floor where the sound broke up.
        const int grown = device.granted().bufferFrames;
        ASSERT_GT(grown, opened);
        device.close();
        ASSERT_TRUE(device.open({kBufferRate, 256, 1, 2, {}, {}}, &count, error)) << error;
        EXPECT_EQ(device.granted().bufferFrames, grown) << "the reopened device started over at the floor";
    }
    device.close();
}

// After a break-up the buffer grows; once the server keeps up for a quiet spell (three seconds here, 30 s in
// the app) it shrinks back step by step, never below where it started (the period granted, which the latency
// told follows; the figure itself also moves with what the server holds). A loaded machine may break the
// sound up again meanwhile: each break starts the spell anew, and the test waits for it.
TEST(PulseBuffer, AGrownBufferComesBackOnceTheServerKeepsUp)
{
    if (!installed("pulseaudio") || !installed("pactl"))
        GTEST_SKIP() << "pulseaudio is not installed: the PulseAudio device's buffer is not tested";
    if (audio_test::onPipeWire())
        GTEST_SKIP() << "PipeWire chooses its own quantum: the buffer never grows there";
    audio_test::PrivateServer server(audio_test::PrivateServer::Kind::Pulse); // frozen below: its own
    ASSERT_TRUE(server.start());
    PulseDevice device;
    device.setQuietSpell(3.0);
    FrameCount count;
    std::string error;
    ASSERT_TRUE(device.open({kBufferRate, 64, 1, 2, {}, {}}, &count, error)) << error;
    Watch watch(device);
    const int opened = device.granted().bufferFrames;
    ASSERT_TRUE(device.start(error)) << error;
    ASSERT_TRUE(watch.runFrames(count, static_cast<long>(kBufferRate)));

    // Stopped for a while, the server goes on with the playback run dry: the buffer grows.
    ASSERT_TRUE(server.freeze(true));
    waitUntil(
        [&] {
            watch.take();
            return watch.stalled;
        },
        10000);
    ASSERT_TRUE(server.freeze(false));
    int period = opened;
    int highest = opened;
    int lowest = opened;
    const auto follow = [&] {
        watch.take();
        period = device.granted().bufferFrames;
        highest = std::max(highest, period);
        lowest = std::min(lowest, period);
    };
    ASSERT_TRUE(waitUntil(
        [&] {
            follow();
            return period > opened;
        },
        10000))
        << "the buffer did not grow after the break-up";
    EXPECT_GT(watch.growths, 0) << "the latency told did not grow with the buffer";
    // Back to where it started: a step at a time, each a sixth of the spell apart.
    EXPECT_TRUE(waitUntil(
        [&] {
            follow();
            return period <= opened;
        },
        120000))
        << "the period stayed at " << period << " frames (it started at " << opened << ", grew to " << highest
        << ")";
    EXPECT_EQ(lowest, opened) << "the buffer shrank below where it started";
    device.close();
}

// A source whose server grants a capture fragment far longer than the device asked for (a pipe source
// delivers what a pipe holds, some 40 ms; USB and Bluetooth sources can do so too): the latency the device
// tells is what its buffers allow, at open, while it runs and after it stops, never a figure out of a number
// that wrapped.
TEST(PulseBuffer, ALongerCaptureFragmentThanAskedGivesALatencyTheBuffersAllow)
{
    if (!installed("pulseaudio") || !installed("pactl"))
        GTEST_SKIP() << "pulseaudio is not installed: the PulseAudio device's buffer is not tested";
    audio_test::PrivateServer server(audio_test::PrivateServer::Kind::Pulse); // a source of its own
    ASSERT_TRUE(server.start());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("microphone.fifo")); // the source makes it
    if (!audio_test::pactl({QStringLiteral("load-module"), QStringLiteral("module-pipe-source"),
                            QStringLiteral("source_name=pipe_microphone"), QStringLiteral("file=") + fifo,
                            QStringLiteral("format=float32le"), QStringLiteral("rate=48000"),
                            QStringLiteral("channels=1")}))
        GTEST_SKIP() << "the server has no pipe source";
    // A writer that feeds the pipe in real time, as a microphone would, until the test ends.
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        const std::vector<float> tenMs(480, 0.0f);
        while (fd >= 0 && writing.load()) {
            [[maybe_unused]] const auto n = ::write(fd, tenMs.data(), tenMs.size() * sizeof(float));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (fd >= 0)
            ::close(fd);
    });
    const auto told = [](const AudioDevice& d, const char* when) {
        const GrantedFormat granted = d.granted();
        SCOPED_TRACE(when);
        // The fragment is the server's (longer than the 2.5 ms asked for); what output adds is at most the
        // buffer asked for at the ceiling, two 20 ms periods.
        EXPECT_GT(granted.inputLatencySeconds, 0.0025);
        EXPECT_LE(granted.inputLatencySeconds, 1.0);
        EXPECT_GE(granted.outputLatencySeconds, 0.0);
        EXPECT_LE(granted.outputLatencySeconds, 0.040);
        return granted.inputLatencySeconds + granted.outputLatencySeconds;
    };
    {
        PulseDevice device;
        FrameCount count;
        std::string error;
        ASSERT_TRUE(device.open({kBufferRate, 64, 1, 2, "pipe_microphone", {}}, &count, error)) << error;
        told(device, "open");
        ASSERT_TRUE(device.start(error)) << error;
        Watch watch(device);
        ASSERT_TRUE(watch.runFrames(count, static_cast<long>(kBufferRate / 2)));
        told(device, "running");
        device.stop();
        told(device, "stopped");
        device.close();
    }
    writing.store(false);
    writer.join();
}

// The latency the device tells is what the server holds for its two streams, as the server lists them (each
// stream's buffer and its sink's or source's latency), not only what the buffers asked for add (which left
// out the sink's and source's own latency: 5 to 8 ms below what the server listed).
TEST(PulseBuffer, TheLatencyToldIsWhatTheServerListsForTheStreams)
{
    if (!installed("pulseaudio") || !installed("pactl"))
        GTEST_SKIP() << "pulseaudio is not installed: the PulseAudio device's buffer is not tested";
    if (audio_test::onPipeWire())
        GTEST_SKIP() << "PipeWire's pulse server lists no latency for a stream (0 usec for each)";
#if defined(__SANITIZE_ADDRESS__)
    // The address-checked build runs the device's loop several times slower beside the other programs of its
    // run; its figure then trails the server's listings by more than the comparison allows (seen 34.6 ms
    // against 41.4 ms). The plain build holds the comparison.
    GTEST_SKIP() << "the figure is compared in the plain build";
#endif
    PulseDevice device;
    FrameCount count;
    std::string error;
    // A block of 20 ms: the floor is the ceiling, and the buffers hold still while they are measured (a
    // busy machine would otherwise move them between readings).
    ASSERT_TRUE(device.open({kBufferRate, 960, 1, 2, {}, {}}, &count, error)) << error;
    ASSERT_TRUE(device.start(error)) << error;
    Watch watch(device);
    ASSERT_TRUE(watch.runFrames(count, static_cast<long>(kBufferRate))); // the server's first reports
    // Readings a quarter second apart, each side as the server lists it and the device's figure beside it;
    // a reading after a break-up is left out (the server lists the buffers it ran dry), and a busy machine
    // gets a few more readings for that.
    std::vector<double> listed;
    std::vector<double> told;
    std::uint64_t xruns = device.xrunCount();
    for (int i = 0; i < 40 && listed.size() < 12; ++i) {
        const double playback = audio_test::appStreamLatency(true);
        const double capture = audio_test::appStreamLatency(false);
        const double figure = Watch::latencyOf(device);
        if (playback >= 0.0 && capture >= 0.0 && device.xrunCount() == xruns) {
            listed.push_back(playback + capture);
            told.push_back(figure);
        }
        xruns = device.xrunCount();
        ASSERT_TRUE(watch.runFrames(count, static_cast<long>(kBufferRate / 4)));
        if (device.xrunCount() != xruns) { // the next reading too: the buffers fill again first
            xruns = device.xrunCount();
            ASSERT_TRUE(watch.runFrames(count, static_cast<long>(kBufferRate / 2)));
        }
    }
    device.close();
    ASSERT_GE(listed.size(), 6u) << "the server did not list the device's streams, or the sound broke up";
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double listedMedian = median(listed);
    const double toldMedian = median(told);
    std::printf("the device told %.2f ms; the server listed %.2f ms for its streams\n", toldMedian * 1000.0,
                listedMedian * 1000.0);
    // Near the middle of the listings, or among their middle half: on a busy machine the listings spread (a
    // moment's queue is listed too) and the device's figure, the middle of its own last few listings, may
    // lag the test's; a figure that leaves out the sink's and source's latency is below both.
    std::vector<double> sorted = listed;
    std::sort(sorted.begin(), sorted.end());
    const double lowerQuarter = sorted[sorted.size() / 4];
    const double upperQuarter = sorted[sorted.size() * 3 / 4];
    EXPECT_TRUE(std::abs(toldMedian - listedMedian) <= std::max(0.002, 0.1 * listedMedian) ||
                (toldMedian >= lowerQuarter && toldMedian <= upperQuarter))
        << "the device told " << toldMedian * 1000.0 << " ms; the server listed " << listedMedian * 1000.0
        << " ms for its streams (the middle half " << lowerQuarter * 1000.0 << " to " << upperQuarter * 1000.0
        << " ms)";
    for (const double t : told)
        EXPECT_TRUE(t >= 0.0 && t <= 2.0 * LatencyFigure::kMostSeconds) << t;
}
