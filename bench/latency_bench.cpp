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
//   latency pulse-plain 10ms MS  a plain client's loop on the daemon (pacat -r | pacat -p, 10 ms a stream):
//                                its streams' latency as the server lists them, the peer of the lines below
//   latency pulse after load T s MS   the app's streams measured the same way T = 30, 60, 120 and 180 s after
//                                a load of two busy threads per core (twenty seconds of it while listening)
//                                ended; the goal is at most 1.3 times the plain client
//   latency pulse after load MS  what the main screen shows one minute after the load
//   breakups pulse after load N  underruns and overflows the server reported after the load (goal: one)
//   latency pipewire-plain ..., latency pipewire after load ..., breakups pipewire after load N
//                                the same on PipeWire's pulse server, which lists 0 for every stream's latency
//                                (no ratio there; the break-ups and the figure shown compare)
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

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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

// What the server holds for an application's streams, as pactl lists them: the playback stream's buffer and
// its sink's latency, and the capture stream's buffer and its source's latency (milliseconds; -1 for a stream
// it does not list). One measure for the app and for a plain client, read the same way.
struct ServerLatency
{
    double playbackMs = -1.0;
    double captureMs = -1.0;
    bool known() const { return playbackMs >= 0.0 && captureMs >= 0.0; }
    double totalMs() const { return playbackMs + captureMs; }
};

double listedStreamMs(const char* list, const char* deviceField, const char* application)
{
    const std::string command = std::string("pactl list ") + list + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1.0;
    std::string text;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        text.append(chunk, n);
    pclose(pipe);
    const std::string name = std::string("application.name = \"") + application + "\"";
    double found = -1.0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t next = std::min(text.find("\n\n", at), text.size());
        const std::string block = text.substr(at, next - at);
        at = next + 2;
        if (block.find(name) == std::string::npos)
            continue;
        const auto usec = [&](const std::string& field) {
            const std::size_t where = block.find(field + ": ");
            return where == std::string::npos ? -1.0 : std::atof(block.c_str() + where + field.size() + 2);
        };
        const double buffer = usec("Buffer Latency");
        const double device = usec(deviceField);
        if (buffer >= 0.0 && device >= 0.0)
            found = (buffer + device) / 1000.0;
    }
    return found;
}

ServerLatency serverLatency(const char* application)
{
    return {listedStreamMs("sink-inputs", "Sink Latency", application),
            listedStreamMs("source-outputs", "Source Latency", application)};
}

// The median of `samples` readings a quarter second apart, the events running between them; -1 if none.
template <typename Wait> double medianLatencyMs(const char* application, int samples, Wait&& wait)
{
    std::vector<double> seen;
    for (int i = 0; i < samples; ++i) {
        if (const ServerLatency l = serverLatency(application); l.known())
            seen.push_back(l.totalMs());
        wait(0.25);
    }
    if (seen.empty())
        return -1.0;
    std::sort(seen.begin(), seen.end());
    return seen[seen.size() / 2];
}

// The plain client: `pacat -r | pacat -p` at 10 ms a stream from the microphone to the headphones, as a
// person would try the server, for `seconds`: its latency as the server lists it, and the underruns and
// overruns it was told of.
struct PlainLoopResult
{
    double latencyMs = -1.0;
    int xruns = -1;
};

PlainLoopResult plainLoop(double seconds, const std::string& dir)
{
    const std::string limit = "timeout " + std::to_string(static_cast<int>(seconds) + 1) + " ";
    const std::string format = " --raw --format=float32le --rate=48000 --channels=1 --latency-msec=10 -v ";
    const std::string command = "(" + limit + "pacat -r -d microphone" + format + "2>" + dir +
                                "/plain-rec.log | " + limit + "pacat -p -d headphones" + format + "2>" + dir +
                                "/plain-play.log) &";
    PlainLoopResult result;
    if (std::system(command.c_str()) != 0)
        return result;
    std::this_thread::sleep_for(std::chrono::seconds(2)); // both streams up and their buffers filled
    result.latencyMs = medianLatencyMs("pacat", static_cast<int>((seconds - 3.0) * 4.0), [](double s) {
        std::this_thread::sleep_for(std::chrono::duration<double>(s));
    });
    std::this_thread::sleep_for(std::chrono::seconds(2)); // both ended
    const std::string count = "cat " + dir + "/plain-rec.log " + dir +
                              "/plain-play.log | tr '\\r' '\\n' | grep -c -E 'underrun|overrun'";
    if (FILE* pipe = popen(count.c_str(), "r")) {
        if (std::fscanf(pipe, "%d", &result.xruns) != 1)
            result.xruns = -1;
        pclose(pipe);
    }
    return result;
}

// Listening on a pulse server (the daemon, "pulse", or PipeWire's, "pipewire") through twenty seconds of two busy threads per core (AUR_LOAD_SECONDS) and the
// three minutes after it (AUR_AFTER_LOAD_SECONDS): the app's latency 30, 60, 120 and 180 s after the load,
// as the server lists its streams and as the main screen shows it, beside a plain client's measured the same
// way in the same run (before the app, and again after it), and the break-ups after the load (the goal: at
// most one). Run under `taskset -c 0,1` for the two-core case: the servers, the load and the plain client
// keep to the same cores. PipeWire's pulse server lists 0 for every stream's latency: there the break-ups
// and the figure the main screen shows are what can be compared, and no ratio is given.
void benchAfterLoad(const char* server, double loadSeconds, double afterSeconds, const std::string& dir)
{
    const PlainLoopResult before = plainLoop(15.0, dir);
    auto device = std::make_shared<PulseDevice>();
    auto engine = bench::loadedEngine(device);
    if (!engine) {
        std::printf("latency %s after load failed (the engine did not start)\n", server);
        return;
    }
    const auto wait = [&](double s) { bench::runEventsFor(s); };
    engine->startListening(false);
    bench::LatencyWatch watch;
    watch.runFor(*engine, 5.0);
    const double quietMs = medianLatencyMs("Aurivander", 8, wait);
    const double quietShownMs = engine->latencySeconds() * 1000.0;
    double loadedMs = 0.0;
    {
        audio_test::BusyLoad load;
        watch.runFor(*engine, loadSeconds);
        loadedMs = engine->latencySeconds() * 1000.0;
    }
    const std::uint64_t xrunsAtLoadEnd = device->xrunCount();
    const int growthsAtLoadEnd = watch.growths;
    double elapsed = 0.0;
    std::vector<std::pair<double, std::pair<double, double>>> marks;
    for (const double mark : {30.0, 60.0, 120.0, 180.0}) {
        if (mark > afterSeconds)
            break;
        watch.runFor(*engine, mark - elapsed - 1.0);
        const double ms = medianLatencyMs("Aurivander", 8, wait); // two seconds around the mark
        marks.push_back({mark, {ms, engine->latencySeconds() * 1000.0}});
        elapsed = mark + 1.0;
    }
    const std::uint64_t xrunsAfter = device->xrunCount() - xrunsAtLoadEnd;
    engine->stopListening(false);
    engine->tearDown();
    engine.reset();
    const PlainLoopResult afterPeer = plainLoop(15.0, dir);
    // The lower of the two readings the plain client gave (a reading is -1 when it gave none).
    const double plainMs = before.latencyMs < 0.0      ? afterPeer.latencyMs
                           : afterPeer.latencyMs < 0.0 ? before.latencyMs
                                                       : std::min(before.latencyMs, afterPeer.latencyMs);
    std::printf("latency %s-plain 10ms %.1f\n", server, plainMs);
    std::printf(
        "# the plain client (pacat -r | pacat -p, 10 ms a stream): %.1f ms with %d xruns in 15 s before "
        "the app, %.1f ms with %d after it; the lower is the peer\n",
        before.latencyMs, before.xruns, afterPeer.latencyMs, afterPeer.xruns);
    std::printf("latency %s listening quiet server %.1f\n", server, quietMs);
    for (const auto& [mark, ms] : marks) {
        std::printf("latency %s after load %.0f s %.1f\n", server, mark, ms.first);
        if (plainMs > 0.0)
            std::printf("# %.0f s after the load: %.2fx the plain client; the main screen shows %.1f ms\n", mark,
                        ms.first / plainMs, ms.second);
        else
            std::printf("# %.0f s after the load: the server lists no latency, no ratio; the main screen shows "
                        "%.1f ms\n",
                        mark, ms.second);
        if (std::lround(mark) == 60)
            std::printf("latency %s after load %.1f\n", server, ms.second); // shown, one minute after
    }
    std::printf("breakups %s after load %llu\n", server, static_cast<unsigned long long>(xrunsAfter));
    std::printf("# shown %.1f ms before the load, %.1f ms at the end of %.0f s of load (%llu underruns and "
                "overflows, %d growths); after it %d more growths in %.0f s\n",
                quietShownMs, loadedMs, loadSeconds, static_cast<unsigned long long>(xrunsAtLoadEnd),
                growthsAtLoadEnd, watch.growths - growthsAtLoadEnd, elapsed);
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
        benchAfterLoad("pulse", secondsFrom("AUR_LOAD_SECONDS", 20.0),
                       secondsFrom("AUR_AFTER_LOAD_SECONDS", 180.0), home.path().toStdString());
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
        // The same listening through a load and after it, beside the plain client on PipeWire.
        testing_support::TempHome home;
        benchAfterLoad("pipewire", secondsFrom("AUR_LOAD_SECONDS", 20.0),
                       secondsFrom("AUR_AFTER_LOAD_SECONDS", 180.0), home.path().toStdString());
    }
    stopServers();
    return 0;
}
