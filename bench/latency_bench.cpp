// Prints, for each server:
//   latency SERVER FRAMES MS     the granted buffer and the measured round trip of an impulse
//   latency jack FRAMES MS       on JACK: what the device adds to the server's own path, an impulse from a
//   raw
//                                client through the device to another raw client, minus the same two clients
//                                connected directly (0: the cycle's input is rendered in that cycle)
//   xruns jack 64 N              xruns the device saw in a minute at 64 frames
//   latency pulse listening quiet MS   what the engine's device buffers from microphone to headphones
//                                after ten seconds of listening on a quiet PulseAudio daemon (null devices),
//                                with nothing else running
//   latency pulse after load MS  the same, one minute after a load of two busy threads per core (twenty
//                                seconds of it while listening) ended; the goal is the latency it started at
//   growths pulse at rest N, growths pulse listening quiet N
//                                how often the device grew its buffer with the graph set up and silent (two
//                                seconds), and while listening; beside them the underruns and capture
//                                overflows the server reported
// beside a raw client of the same server ("jack-raw"), which hears of every xrun the server reports, so the
// device's share can be told from the dummy driver's own missed deadlines.
// AUR_XRUN_SECONDS shortens the minute.
#include "bench/listening_engine.h"
#include "bench/private_servers.h"
#include "platform/audio/jack_device.h"
#include "platform/audio/pulse_device.h"
#include "platform/audio/rtaudio_device.h"
#include "tests/support/build_paths.h"
#include "tests/support/audio_servers/jack_probe.h"
#include "tests/support/audio_servers/round_trip.h"
#include "tests/support/audio_servers/steady_tone.h"

#include <jack/jack.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

using namespace platform::audio;
using audio_test::firstPort;
using audio_test::ImpulseProbe;
using audio_test::RoundTrip;

namespace {

constexpr double kRate = 48000.0;

std::string g_dir;
std::string g_pipewireDir;

void stopServers()
{
    for (const std::string& dir : {g_dir, g_pipewireDir})
        bench::stopPrivateServers(dir);
}

bool waitHeard(const RoundTrip& trip, int ms)
{
    for (int i = 0; i < ms / 10 && trip.heardAt.load() < 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return trip.heardAt.load() >= 0;
}

void printLatency(const char* server, int frames, long roundTrip)
{
    if (roundTrip < 0)
        std::printf("latency %s %d failed\n", server, frames);
    else
        std::printf("latency %s %d %.3f\n", server, frames, static_cast<double>(roundTrip) * 1000.0 / kRate);
    std::fflush(stdout);
}

// A raw JACK client that does nothing but count the xruns the server reports to every client.
struct RawJackPeer
{
    jack_client_t* client = nullptr;
    std::atomic<int> xruns{0};

    bool open(const char* name)
    {
        client = jack_client_open(name, JackNoStartServer, nullptr);
        if (!client)
            return false;
        jack_set_xrun_callback(
            client,
            [](void* self) {
                ++static_cast<RawJackPeer*>(self)->xruns;
                return 0;
            },
            this);
        return jack_activate(client) == 0;
    }
    ~RawJackPeer()
    {
        if (client)
            jack_client_close(client);
    }
};

// Frames the device adds between a raw source and a raw sink at the server's current period, -1 on failure.
long long jackAddedFrames(std::string& error)
{
    long long direct = -1;
    {
        ImpulseProbe probe;
        if (!probe.open() || !probe.connectDirect()) {
            error = "no server";
            return -1;
        }
        direct = probe.measure();
    }
    ImpulseProbe probe;
    JackDevice device;
    struct PassThrough final : AudioCallback
    {
        void process(const float* const* in, int numIn, float* const* out, int numOut,
                     int n) noexcept override
        {
            for (int c = 0; c < numOut; ++c)
                for (int i = 0; i < n; ++i)
                    out[c][i] = numIn > 0 ? in[0][i] : 0.0f;
        }
    } pass;
    if (!probe.open() || !device.open({kRate, 64, 1, 1, {}, {}}, &pass, error) || !device.start(error))
        return -1;
    const std::string in = firstPort(probe.sink, "^Aurivander[^:]*:in_1$", JackPortIsInput);
    const std::string out = firstPort(probe.sink, "^Aurivander[^:]*:out_1$", JackPortIsOutput);
    if (in.empty() || out.empty() || !probe.connectAround(in.c_str(), out.c_str())) {
        error = "cannot connect the device";
        return -1;
    }
    const long long through = probe.measure();
    device.close();
    if (direct < 0 || through < 0) {
        error = "the impulse did not arrive";
        return -1;
    }
    return through - direct;
}

void benchJack(double xrunSeconds)
{
    RawJackPeer raw;
    if (!raw.open("aur-bench-peer")) {
        std::printf("latency jack 64 failed (no server)\n");
        return;
    }

    for (const jack_nframes_t period : {64u, 32u}) {
        if (jack_set_buffer_size(raw.client, period) != 0) {
            std::printf("latency jack %u failed (the server keeps its period)\n", period);
            continue;
        }
        std::string error;
        const long long added = jackAddedFrames(error);
        if (added < 0)
            std::printf("latency jack %u failed (%s)\n", period, error.c_str());
        else
            printLatency("jack", static_cast<int>(period), static_cast<long>(added));
    }
    jack_set_buffer_size(raw.client, 64);

    JackDevice device;
    RoundTrip silence;
    silence.impulse = 0.0f;
    std::string error;
    const int serverXrunsBefore = raw.xruns.load();
    if (!device.open({kRate, 64, 1, 2, {}, {}}, &silence, error) || !device.start(error)) {
        std::printf("xruns jack 64 failed (%s)\n", error.c_str());
        return;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(xrunSeconds));
    device.stop();
    std::printf("xruns jack 64 %llu\n", static_cast<unsigned long long>(device.xrunCount()));
    std::printf("xruns jack-raw 64 %d\n", raw.xruns.load() - serverXrunsBefore);
    std::printf("# xruns over %.0f s; the raw client counts every xrun the server reported in that time\n",
                xrunSeconds);
    std::fflush(stdout);
}

void benchPulseLike(AudioDevice& device, const char* server, int frames, const std::string& in,
                    const std::string& out)
{
    RoundTrip trip;
    std::string error;
    if (!device.open({kRate, frames, 1, 2, in, out}, &trip, error) || !device.start(error)) {
        std::printf("latency %s %d failed (%s)\n", server, frames, error.c_str());
        return;
    }
    const bool heard = waitHeard(trip, 8000);
    printLatency(server, frames, heard ? trip.heardAt.load() : -1);
    if (device.granted().bufferFrames != frames)
        std::printf("# %s granted %d frames for %d\n", server, device.granted().bufferFrames, frames);
    device.close();
}

// Listening as the main screen does on the daemon's own null devices, nothing else running: the graph set up
// and silent for two seconds, then ten seconds of listening (AUR_QUIET_SECONDS).
void benchQuietListening(double seconds)
{
    auto device = std::make_shared<PulseDevice>();
    bench::LatencyWatch watch;
    auto engine = bench::loadedEngine(device);
    if (!engine) {
        std::printf("latency pulse listening quiet failed (the engine did not start)\n");
        return;
    }
    const double startMs = engine->latencySeconds() * 1000.0;
    watch.runFor(*engine, 2.0);
    const int restGrowths = watch.growths;
    const auto restXruns = device->xrunCount();
    // A plain client beside it on the same server, as the peer: what it hears of break-ups is the machine's.
    // It starts before and ends after the ten seconds (a client coming or going changes the sink's latency,
    // which can itself break the sound up).
    const std::string peerCommand = "timeout " + std::to_string(static_cast<int>(seconds) + 2) +
                                    " pacat -v --raw --latency-msec=5 /dev/zero 2>&1 | grep -c 'underrun'";
    FILE* peer = popen(peerCommand.c_str(), "r");
    bench::runEventsFor(0.5);
    engine->startListening(false);
    watch.growths = 0;
    watch.runFor(*engine, seconds);
    const double latencyMs = engine->latencySeconds() * 1000.0;
    const std::uint64_t xruns = device->xrunCount() - restXruns;
    engine->stopListening(false);
    engine->tearDown();
    int peerUnderruns = -1;
    if (peer && std::fscanf(peer, "%d", &peerUnderruns) != 1)
        peerUnderruns = -1;
    if (peer)
        pclose(peer);
    std::printf("latency pulse listening quiet %.1f\n", latencyMs);
    std::printf("growths pulse at rest %d\n", restGrowths);
    std::printf("growths pulse listening quiet %d\n", watch.growths);
    std::printf("# set up at %.1f ms; underruns and overflows the server reported: %llu at rest, %llu while "
                "listening %.0f s (%llu capture overflows); a plain client beside it (pacat, 5 ms): %d "
                "underruns in %.0f s\n",
                startMs, static_cast<unsigned long long>(restXruns), static_cast<unsigned long long>(xruns),
                seconds, static_cast<unsigned long long>(device->lostInputCount()), peerUnderruns,
                seconds + 2.0);
    std::fflush(stdout);
}

// Listening on the daemon through twenty seconds of two busy threads per core (AUR_LOAD_SECONDS) and the
// minute after it (AUR_AFTER_LOAD_SECONDS): the buffer grows under the load and comes back once the server
// keeps up again.
void benchAfterLoad(double loadSeconds, double afterSeconds)
{
    auto device = std::make_shared<PulseDevice>();
    auto engine = bench::loadedEngine(device);
    if (!engine) {
        std::printf("latency pulse after load failed (the engine did not start)\n");
        return;
    }
    const double startMs = engine->latencySeconds() * 1000.0;
    engine->startListening(false);
    bench::LatencyWatch watch;
    double loadedMs = 0.0;
    {
        audio_test::BusyLoad load;
        watch.runFor(*engine, loadSeconds);
        loadedMs = engine->latencySeconds() * 1000.0;
    }
    const std::uint64_t xrunsUnderLoad = device->xrunCount();
    watch.runFor(*engine, afterSeconds);
    const double afterMs = engine->latencySeconds() * 1000.0;
    const std::uint64_t xrunsAfter = device->xrunCount() - xrunsUnderLoad;
    engine->stopListening(false);
    engine->tearDown();
    std::printf("latency pulse after load %.1f\n", afterMs);
    std::printf("# started at %.1f ms, %.1f ms at the end of %.0f s of load (%llu underruns and overflows), "
                "%.1f ms %.0f s after it (%llu more)\n",
                startMs, loadedMs, loadSeconds, static_cast<unsigned long long>(xrunsUnderLoad), afterMs,
                afterSeconds, static_cast<unsigned long long>(xrunsAfter));
    std::fflush(stdout);
}

double secondsFrom(const char* variable, double otherwise)
{
    const char* value = std::getenv(variable);
    return value ? std::atof(value) : otherwise;
}

} // namespace

int main(int argc, char** argv)
{
    if (!bench::startPrivateServers(g_dir, "all")) {
        std::fprintf(stderr, "bench_latency: cannot start the private audio servers\n");
        stopServers();
        return 1;
    }
    QCoreApplication app(argc, argv);
    {
        testing_support::TempHome home;
        const char* quiet = std::getenv("AUR_QUIET_SECONDS");
        benchQuietListening(quiet ? std::atof(quiet) : 10.0);
        benchAfterLoad(secondsFrom("AUR_LOAD_SECONDS", 20.0), secondsFrom("AUR_AFTER_LOAD_SECONDS", 60.0));
    }
    const char* seconds = std::getenv("AUR_XRUN_SECONDS");
    benchJack(seconds ? std::atof(seconds) : 60.0);
    for (int frames : {64, 256}) {
        PulseDevice pulse;
        benchPulseLike(pulse, "pulse", frames, "headphones.monitor", "headphones");
    }
    // ALSA's default device in the private HOME is the pulse plugin: the same loop through ALSA.
    std::system("pactl set-default-sink headphones && pactl set-default-source headphones.monitor");
    for (int frames : {256, 1024}) {
        RtAudioDevice alsa;
        benchPulseLike(alsa, "alsa-pulse", frames, {}, {});
    }
    // The same loop on PipeWire's pulse server at its default settings, what most desktops run.
    if (!bench::startPrivateServers(g_pipewireDir, "pipewire")) {
        std::printf("latency pipewire 32 failed (cannot start PipeWire)\n");
    } else {
        for (int frames : {32, 256}) {
            PulseDevice pipewire;
            benchPulseLike(pipewire, "pipewire", frames, "headphones.monitor", "headphones");
        }
    }
    stopServers();
    return 0;
}
