// What the listening engine costs at rest (set up, not listening: the main screen before START LISTENING) on
// each sound server, beside a plain idle client of the same server in the same run, and how soon listening
// resumes from there. For each of JACK (dummy driver), the PulseAudio daemon without and with its
// suspend-on-idle module, and PipeWire with its pulse server, it prints:
//   at rest wakeups app SERVER N        wake-ups a second of this process (every thread) with the engine at rest
//   at rest wakeups peer SERVER N       the same for the idle client (JACK: jack_evmon, an active client that
//                                       only hears the server's events; pulse servers: `pactl subscribe`)
//   at rest cpu SERVER PERCENT          a core's share this process takes with the engine at rest
//   at rest cpu peer SERVER PERCENT     the idle client's share
//   at rest server wakeups SERVER N     wake-ups a second of the server's processes with the engine at rest,
//   at rest server wakeups alone SERVER N                          and with no client of ours at all
//   listen resume ms SERVER MS          from startListening() at rest until the graph renders captured
//                                       frames again (the worst of five)
//   at rest after listening wakeups app SERVER N
//                                       the first line again once listening has stopped
// SERVER is jack, pulse, pulse-suspend or pipewire. AUR_REST_SECONDS sets each measured window (10 s). As in
// the app, the listener that later starts hand their links to runs beside the engine all along.
#include "bench/listening_engine.h"
#include "bench/private_servers.h"
#include "bench/process_usage.h"
#include "platform/audio/jack_device.h"
#include "platform/audio/pulse_device.h"
#include "platform/core/app_paths.h"
#include "platform/core/single_instance.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace audio = platform::audio;

namespace {

using bench::Usage;

// Wake-ups here count preemptions too: a thread that runs periodically is preempted now and then as well.
Usage usageOf(long pid)
{
    return bench::usageOf(pid, true);
}

long pidIn(const std::string& dir, const char* name)
{
    std::ifstream file(dir + "/" + name + ".pid");
    long pid = 0;
    file >> pid;
    return pid;
}

// The server's processes: what one wakes, the others may serve.
struct Server
{
    std::string dir;
    std::vector<const char*> pidFiles;

    Usage usage() const
    {
        Usage total;
        for (const char* name : pidFiles)
            total = total + usageOf(pidIn(dir, name));
        return total;
    }
};

struct Window
{
    Usage ours;
    Usage server;
};

Window measure(long pid, const Server& server, double seconds)
{
    const Usage before = usageOf(pid), serverBefore = server.usage();
    bench::runEventsFor(seconds);
    return {usageOf(pid) - before, server.usage() - serverBefore};
}

double perSecond(long long count, double seconds)
{
    return static_cast<double>(count) / seconds;
}

// A plain client of the server that only waits for its events, started for the window and ended after it.
Window measurePeer(const QString& program, const QStringList& args, const Server& server, double seconds)
{
    QProcess peer;
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer.start(program, args);
    if (!peer.waitForStarted(5000))
        return {{-1.0, -1}, {}};
    bench::runEventsFor(1.0); // connected and settled
    const Window window = measure(peer.processId(), server, seconds);
    peer.kill();
    peer.waitForFinished(5000);
    return window;
}

// The worst of five starts from rest until captured frames render again; each start is stopped again and
// left to pause.
double resumeMs(Aurivander::OVAudioEngine& engine)
{
    double worstMs = 0.0;
    for (int i = 0; i < 5; ++i) {
        const std::int64_t before = engine.manager->sampleTime();
        const auto click = std::chrono::steady_clock::now();
        engine.startListening(false);
        while (engine.manager->sampleTime() == before &&
               std::chrono::steady_clock::now() - click < std::chrono::seconds(5))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - click).count();
        worstMs = std::max(worstMs, engine.manager->sampleTime() == before ? 5000.0 : ms);
        bench::runEventsFor(0.3);
        engine.stopListening(false);
        bench::runEventsFor(0.5); // the device poll pauses it
    }
    return worstMs;
}

void benchServer(const char* name, const Server& server, std::shared_ptr<audio::AudioDevice> device,
                 const QString& peerProgram, const QStringList& peerArgs, double seconds)
{
    const long self = getpid();
    const Window alone = measure(self, server, seconds);
    const Window peer = measurePeer(peerProgram, peerArgs, server, seconds);
    auto engine = bench::loadedEngine(std::move(device));
    if (!engine) {
        std::printf("at rest wakeups app %s failed (the engine did not start)\n", name);
        return;
    }
    bench::runEventsFor(1.0); // paused, and settled
    const Window rest = measure(self, server, seconds);
    std::printf("at rest wakeups app %s %.1f\n", name, perSecond(rest.ours.wakeups, seconds));
    if (peer.ours.wakeups >= 0)
        std::printf("at rest wakeups peer %s %.1f\n", name, perSecond(peer.ours.wakeups, seconds));
    std::printf("at rest cpu %s %.2f\n", name, 100.0 * rest.ours.cpuSeconds / seconds);
    if (peer.ours.wakeups >= 0)
        std::printf("at rest cpu peer %s %.2f\n", name, 100.0 * peer.ours.cpuSeconds / seconds);
    std::printf("at rest server wakeups %s %.1f\n", name, perSecond(rest.server.wakeups, seconds));
    std::printf("at rest server wakeups alone %s %.1f\n", name, perSecond(alone.server.wakeups, seconds));
    std::printf("listen resume ms %s %.1f\n", name, resumeMs(*engine));
    bench::runEventsFor(1.0);
    const Window after = measure(self, server, seconds);
    std::printf("at rest after listening wakeups app %s %.1f\n", name, perSecond(after.ours.wakeups, seconds));
    std::printf("# %s: the server took %.2f %% of a core with the engine at rest, %.2f %% beside the peer, "
                "%.2f %% alone\n",
                name, 100.0 * rest.server.cpuSeconds / seconds, 100.0 * peer.server.cpuSeconds / seconds,
                100.0 * alone.server.cpuSeconds / seconds);
    std::fflush(stdout);
    engine->tearDown();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const char* env = std::getenv("AUR_REST_SECONDS");
    const double seconds = env ? std::max(1.0, std::atof(env)) : 10.0;
    testing_support::TempHome home; // the recorder's folders
    const QString runtime = home.file(QStringLiteral("run"));
    if (!platform::AppPaths::makePrivateFolder(runtime))
        return 1;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    platform::SingleInstance instance;
    if (instance.start({}) != platform::SingleInstance::Role::Primary) {
        std::fprintf(stderr, "the single-instance listener did not start\n");
        return 1;
    }

    std::string dir;
    if (!bench::startPrivateServers(dir, "all")) {
        std::fprintf(stderr, "the private JACK and PulseAudio servers did not start\n");
        bench::stopPrivateServers(dir);
        return 1;
    }
    benchServer("jack", {dir, {"jack"}}, std::make_shared<audio::JackDevice>(), QStringLiteral("jack_evmon"),
                {}, seconds);
    const Server daemon{dir, {"pulse"}};
    const QStringList subscribe{QStringLiteral("subscribe")};
    benchServer("pulse", daemon, std::make_shared<audio::PulseDevice>(), QStringLiteral("pactl"), subscribe,
                seconds);
    if (std::system("pactl load-module module-suspend-on-idle timeout=1 >/dev/null") != 0)
        std::fprintf(stderr, "the suspend-on-idle module did not load\n");
    benchServer("pulse-suspend", daemon, std::make_shared<audio::PulseDevice>(), QStringLiteral("pactl"),
                subscribe, seconds);
    bench::stopPrivateServers(dir);

    if (!bench::startPrivateServers(dir, "pipewire")) {
        std::fprintf(stderr, "the private PipeWire servers did not start\n");
        bench::stopPrivateServers(dir);
        return 1;
    }
    benchServer("pipewire", {dir, {"pipewire", "pulse", "wireplumber"}}, std::make_shared<audio::PulseDevice>(),
                QStringLiteral("pactl"), subscribe, seconds);
    bench::stopPrivateServers(dir);
    return 0;
}
