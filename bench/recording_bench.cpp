// Prints, on a private PulseAudio daemon whose default source hears a steady 440 Hz sine:
//   recording loss PulseAudio loaded PERCENT   what a recording through the engine lacks of REC-to-STOP with
//                                              two busy threads per core beside it (0: every second kept)
//   listening cpu pulse RATIO                  the server's own loopback module's CPU at our latency, over
//                                              ours plus the server's while the engine listens (peer / us)
//   wakeups app pulse N, wakeups server pulse N, wakeups server loopback N
//                                              wake-ups a second of this process and of the server, while
//                                              the engine listens, and of the server running its loopback
//   latency pulse listening MS                 what the engine's device buffers from microphone to output
//   recording first second kept PERCENT      what the first recording of a freshly started engine keeps of
//                                              its one second from REC to STOP (the record button's own
//                                              path), two busy threads per core beside it (100: all of it)
//   recording loss disk stall 10s PERCENT      what a recording lacks of what the engine heard when its
//                                              disk takes nothing for 10 s of audio in the middle (the
//                                              offline device in real time; 0: every frame kept)
//   at rest cpu app PERCENT, at rest cpu server PERCENT
//                                              a core's share this process and the server take over 20 s
//                                              while the engine is set up and not listening (the main
//                                              screen's state before START LISTENING)
//   listen resume ms MS                        from startListening() at rest until the graph renders
//                                              captured frames again (the worst of five)
// AUR_RECORD_SECONDS shortens the loaded minute; AUR_CPU_SECONDS the ten seconds of each CPU measurement;
// AUR_REST_SECONDS the twenty seconds at rest.
#include "bench/bench_support.h"
#include "bench/listening_engine.h"
#include "bench/private_servers.h"
#include "bench/process_usage.h"
#include "engine/ov_audio_engine.h"
#include "platform/audio/fake_audio_session.h"
#include "platform/audio/held_device.h"
#include "platform/audio/offline_device.h"
#include "platform/audio/pulse_device.h"
#include "platform/core/console.h"
#include "platform/graph/settings.h"
#include "tests/support/audio_files/stalling_files.h"
#include "tests/support/audio_servers/steady_tone.h"
#include "tests/support/named_input_device.h"
#include "tests/support/temp_home.h"

#include <QCoreApplication>
#include <QDateTime>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

using namespace Aurivander;
namespace audio = platform::audio;

namespace {

// A device on the private PulseAudio that captures from the source hearing the headphones sink, where the
// tone plays.
std::shared_ptr<testing_support::NamedInputDevice> heardDevice()
{
    return std::make_shared<testing_support::NamedInputDevice>(std::make_shared<audio::PulseDevice>(),
                                                               "headphones_heard");
}

std::string g_dir;

double envSeconds(const char* name, double fallback)
{
    const char* value = std::getenv(name);
    return value ? std::atof(value) : fallback;
}

using bench::Usage;
using bench::usageOf;

long serverPid()
{
    std::ifstream file(g_dir + "/pulse.pid");
    long pid = 0;
    file >> pid;
    return pid;
}

std::unique_ptr<OVAudioEngine> listeningEngine(std::shared_ptr<audio::AudioDevice> device,
                                               std::shared_ptr<platform::graph::AudioFileFactory> files = {})
{
    auto engine = bench::loadedEngine(std::move(device), std::move(files));
    if (engine)
        engine->startListening(false);
    return engine;
}

// The engine set up and not listening, then listening started from there a few times.
void benchRest(double seconds)
{
    const long server = serverPid();
    const long self = getpid();
    auto device = heardDevice();
    auto engine = bench::loadedEngine(device);
    if (!engine) {
        std::printf("at rest cpu app failed (the engine did not start)\n");
        return;
    }
    const double latencyMs = engine->latencySeconds() * 1000.0;
    bench::runEventsFor(1.0);
    const Usage selfBefore = usageOf(self), serverBefore = usageOf(server);
    bench::runEventsFor(seconds);
    const Usage ours = usageOf(self) - selfBefore;
    const Usage theirs = usageOf(server) - serverBefore;
    std::printf("at rest cpu app %.2f\n", 100.0 * ours.cpuSeconds / seconds);
    std::printf("at rest cpu server %.2f\n", 100.0 * theirs.cpuSeconds / seconds);
    double worstMs = 0.0;
    for (int i = 0; i < 5; ++i) {
        const std::int64_t before = engine->manager->sampleTime();
        const auto click = std::chrono::steady_clock::now();
        engine->startListening(false);
        while (engine->manager->sampleTime() == before &&
               std::chrono::steady_clock::now() - click < std::chrono::seconds(5))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - click).count();
        worstMs = std::max(worstMs, engine->manager->sampleTime() == before ? 5000.0 : ms);
        bench::runEventsFor(0.5);
        engine->stopListening(false);
        bench::runEventsFor(0.5); // the device poll pauses it
    }
    std::printf("listen resume ms %.1f\n", worstMs);
    std::printf("# at rest over %.0f s: %.0f app wake-ups a second, %.0f server; latency set up %.1f ms, "
                "after the resumes %.1f ms; the device %s at rest\n",
                seconds, static_cast<double>(ours.wakeups) / seconds,
                static_cast<double>(theirs.wakeups) / seconds, latencyMs, engine->latencySeconds() * 1000.0,
                device->isRunning() ? "ran" : "was paused");
    std::fflush(stdout);
    engine->tearDown();
}

// A recording under load: REC to STOP against what the recorder kept.
void benchLoadedRecording(double seconds)
{
    auto device = heardDevice();
    auto engine = listeningEngine(device);
    if (!engine) {
        std::printf("recording loss PulseAudio loaded failed (the engine did not start)\n");
        return;
    }
    bench::runEventsFor(0.5);
    std::string error;
    audio_test::BusyLoad load;
    engine->recorder->reset(error);
    const auto start = std::chrono::steady_clock::now();
    engine->recorder->record(error);
    bench::runEventsFor(seconds);
    engine->recorder->stop();
    const double recToStop = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    load.stop();
    const double recorded = engine->recorder->recordedDuration();
    std::printf("recording loss PulseAudio loaded %.3f\n",
                std::max(0.0, 100.0 * (recToStop - recorded) / recToStop));
    std::printf("# %.2f s REC to STOP, %.2f s recorded, %llu xruns, %llu input losses, latency at the end "
                "%.1f ms\n",
                recToStop, recorded, static_cast<unsigned long long>(device->xrunCount()),
                static_cast<unsigned long long>(device->lostInputCount()), engine->latencySeconds() * 1000.0);
    std::fflush(stdout);
    engine->stopListening(false);
    engine->tearDown();
}

// The first recording after a start, as the record button makes it: the engine set up and listening for
// half a second (a person reaching REC), then one second from REC to STOP on a loaded machine.
void benchFirstSecond()
{
    auto device = heardDevice();
    auto engine = listeningEngine(device);
    if (!engine) {
        std::printf("recording first second kept failed (the engine did not start)\n");
        return;
    }
    bench::runEventsFor(0.5);
    audio_test::BusyLoad load;
    QString refused;
    const bool memoryReady = engine->recorder->isMemoryReady();
    const auto start = std::chrono::steady_clock::now();
    engine->beginRecording([&](bool started, const QString& reason) {
        if (!started)
            refused = reason;
    });
    bench::runEventsFor(1.0);
    const double recToStop = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    engine->finishRecording([] {});
    const double recorded = engine->recorder->recordedDuration();
    load.stop();
    if (!refused.isEmpty()) {
        std::printf("recording first second kept failed (%s)\n", qPrintable(refused));
    } else {
        std::printf("recording first second kept %.1f\n", std::min(100.0, 100.0 * recorded / recToStop));
        std::printf("# %.3f s REC to STOP, %.3f s recorded; the recorder's memory was %s at REC\n", recToStop,
                    recorded, memoryReady ? "ready" : "still being readied");
    }
    std::fflush(stdout);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (engine->conversionsRunning() && std::chrono::steady_clock::now() < deadline)
        bench::runEventsFor(0.05);
    engine->stopListening(false);
    engine->tearDown();
}

// Runs the event loop until done() holds (false after timeoutSeconds).
template <typename Predicate> bool runUntil(Predicate done, double timeoutSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A recording of 14 s through the engine, its disk taking nothing from the 2nd to the 12th second of audio
// (counted in the recorder's frames), against the frames the engine heard from REC to STOP.
void benchDiskStall()
{
    constexpr double kRate = 48000.0;
    constexpr auto kFrames = static_cast<std::int64_t>(14 * kRate);
    platform::graph::Settings::setSampleRate(kRate);
    auto offline = std::make_shared<audio::OfflineDevice>();
    offline->setSource({audio::OfflineDevice::Signal::Sine, 440.0, 0.3f, 1, 0});
    offline->setSpeed(1.0);
    offline->setLength(kFrames);
    auto held = std::make_shared<audio::HeldDevice>(offline);
    auto disk = std::make_shared<testing_support::StallingFiles>();
    auto engine = listeningEngine(held, disk);
    std::string error;
    if (!engine || !engine->recorder->reset(error) || !engine->recorder->record(error)) {
        std::printf("recording loss disk stall 10s failed (the engine did not record) %s\n", error.c_str());
        return;
    }
    const std::string raw = *engine->recorder->audioFile();
    held->release(error); // REC came before the first frame: the recording hears every frame of the run
    auto& recorder = *engine->recorder;
    runUntil([&] { return recorder.recordedDuration() >= 2.0; }, 60.0);
    disk->hold();
    const double stallFrom = recorder.recordedDuration();
    const bool stalledLongEnough =
        runUntil([&] { return recorder.recordedDuration() >= stallFrom + 10.0; }, 60.0);
    const double inMemory =
        recorder.recordedDuration() - static_cast<double>(disk->framesWritten(raw)) / kRate;
    QString detail;
    const auto problem = engine->takeRecordingProblem(detail);
    disk->release();
    offline->waitUntilDone(60.0);
    bool converted = false;
    engine->finishRecording([&] { converted = true; });
    runUntil([&] { return converted; }, 120.0);
    const auto written = disk->framesWritten(raw);
    std::printf("recording loss disk stall 10s %.3f\n",
                100.0 * static_cast<double>(kFrames - written) / static_cast<double>(kFrames));
    std::printf("# %.2f s heard, %.2f s written, %.1f s waited in memory at the end of the stall (it holds "
                "%.1f s), %llu frames refused%s%s\n",
                static_cast<double>(kFrames) / kRate, static_cast<double>(written) / kRate, inMemory,
                recorder.memorySeconds(), static_cast<unsigned long long>(recorder.droppedFrames()),
                stalledLongEnough ? "" : ", the stall was cut short",
                problem == OVAudioEngine::RecordingProblem::none ? "" : ", a recording problem was reported");
    std::fflush(stdout);
    engine->stopListening(false);
    engine->tearDown();
}

// Listening as the main screen does, then the server's own loopback at the same latency.
void benchListeningCpu(double seconds)
{
    const long server = serverPid();
    const long self = getpid();
    double latencyMs = 0.0;
    Usage ours, theirs;
    {
        auto device = heardDevice();
        auto engine = listeningEngine(device);
        if (!engine) {
            std::printf("listening cpu pulse failed (the engine did not start)\n");
            return;
        }
        bench::runEventsFor(1.0);
        const Usage selfBefore = usageOf(self), serverBefore = usageOf(server);
        bench::runEventsFor(seconds);
        ours = usageOf(self) - selfBefore;
        theirs = usageOf(server) - serverBefore;
        latencyMs = engine->latencySeconds() * 1000.0;
        engine->stopListening(false);
        engine->tearDown();
    }
    const int loopbackMs = std::max(1, static_cast<int>(std::lround(latencyMs)));
    bench::run("pactl load-module module-loopback source=headphones.monitor sink=speaker latency_msec=" +
               std::to_string(loopbackMs) + " >/dev/null");
    bench::runEventsFor(1.0);
    const Usage serverBefore = usageOf(server);
    bench::runEventsFor(seconds);
    const Usage loopback = usageOf(server) - serverBefore;
    std::system("pactl unload-module module-loopback");
    std::printf("latency pulse listening %.1f\n", latencyMs);
    std::printf("listening cpu pulse %.3f\n",
                loopback.cpuSeconds / std::max(1e-9, ours.cpuSeconds + theirs.cpuSeconds));
    std::printf("wakeups app pulse %.0f\n", static_cast<double>(ours.wakeups) / seconds);
    std::printf("wakeups server pulse %.0f\n", static_cast<double>(theirs.wakeups) / seconds);
    std::printf("wakeups server loopback %.0f\n", static_cast<double>(loopback.wakeups) / seconds);
    std::printf("# over %.0f s: app %.1f %% of a core, server %.1f %%, loopback module %.1f %% at %d ms\n",
                seconds, 100.0 * ours.cpuSeconds / seconds, 100.0 * theirs.cpuSeconds / seconds,
                100.0 * loopback.cpuSeconds / seconds, loopbackMs);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (!bench::startPrivateServers(g_dir, "all")) {
        std::fprintf(stderr, "bench_recording: cannot start the private audio servers\n");
        bench::stopPrivateServers(g_dir);
        return 1;
    }
    QCoreApplication app(argc, argv);
    platform::Console::setSink([](platform::Console::Kind, const QString&) {}); // the engine's own lines
    int status = 0;
    {
        testing_support::TempHome home;
        // The tone plays into the headphones sink, rendered by the sink itself, and is heard through a
        // source on its monitor, which delivers in short fragments (the daemon's sine source delivers whole
        // seconds); the app never picks such a source by itself: every device here names it. The servers go
        // with the run.
        if (std::system("pactl load-module module-sine sink=headphones frequency=440 >/dev/null && "
                        "pactl load-module module-remap-source master=headphones.monitor "
                        "source_name=headphones_heard >/dev/null && "
                        "pactl set-default-source headphones_heard && pactl set-default-sink speaker") != 0) {
            std::fprintf(stderr, "bench_recording: the server has no sine module\n");
            status = 1;
        } else {
            benchRest(envSeconds("AUR_REST_SECONDS", 20.0));
            benchListeningCpu(envSeconds("AUR_CPU_SECONDS", 10.0));
            benchFirstSecond();
            benchLoadedRecording(envSeconds("AUR_RECORD_SECONDS", 60.0));
            benchDiskStall();
        }
    }
    bench::stopPrivateServers(g_dir);
    return status;
}
