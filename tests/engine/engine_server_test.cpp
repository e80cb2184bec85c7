// The listening engine on the private JACK and PulseAudio servers of the test run: listen, record 3 s, and
// the headphone rule driven by a real default-sink switch.
#include "engine_rig.h"

#include "platform/audio/codec_file_factory.h"
#include "platform/audio/jack_device.h"
#include "platform/audio/m4a_codec.h"
#include "platform/audio/pulse_device.h"
#include "platform/audio/pulse_session.h"
#include "platform/core/app_paths.h"
#include "platform/graph/settings.h"
#include "tests/audio/server_test_support.h"
#include "tests/support/audio_servers/steady_tone.h"
#include "tests/support/main_thread_probe.h"
#include "tests/support/named_input_device.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

using namespace engine_test;
using namespace Aurivander;
using namespace platform::audio;
using audio_test::installed;
using audio_test::pactl;

namespace {

// A recording decoded whole at its own rate: each channel's samples, and how many frames the decoder gave.
struct DecodedRecording
{
    long rate = 0;
    std::int64_t length = 0; // as the file declares it
    std::int64_t read = 0;
    std::vector<std::vector<float>> channels;
};

bool decodeWhole(const QString& path, DecodedRecording& out, std::string& error)
{
    const auto reader = openDecoder(path.toStdString(), 0.0, error);
    if (!reader)
        return false;
    out.rate = static_cast<long>(reader->format().sampleRate);
    out.length = reader->lengthFrames();
    out.channels.assign(static_cast<std::size_t>(reader->format().channels),
                        std::vector<float>(static_cast<std::size_t>(out.length)));
    std::vector<float*> pointers;
    for (auto& c : out.channels)
        pointers.push_back(c.data());
    out.read = reader->read(pointers.data(), out.length);
    return true;
}

// The servers of the tests that stop one of their own: the kind, its program, and a device on it.
struct ServerCase
{
    audio_test::PrivateServer::Kind kind;
    const char* program;
    std::function<std::shared_ptr<AudioDevice>()> make;
};

const std::vector<ServerCase>& serverCases()
{
    static const std::vector<ServerCase> cases = {
        {audio_test::PrivateServer::Kind::Jack, "jackd", [] { return std::make_shared<JackDevice>(); }},
        {audio_test::PrivateServer::Kind::Pulse, "pulseaudio", [] { return std::make_shared<PulseDevice>(); }},
    };
    return cases;
}

// Sets the graph up as a press does and waits for the device's answer (it opens on the engine's control
// thread); true when the graph loaded.
bool setUp(OVAudioEngine& engine)
{
    auto loaded = std::make_shared<std::optional<bool>>();
    engine.setupAudioGraph([loaded](bool answer) { *loaded = answer; });
    return waitUntil([&] { return loaded->has_value(); }, 20000) && **loaded && engine.isLoaded;
}

struct Live
{
    Live(std::shared_ptr<AudioDevice> device, std::shared_ptr<AudioSession> session)
    {
        engine = std::make_unique<OVAudioEngine>(
            OVAudioEngine::Parts{std::move(device), std::move(session), {}, {}, {}, recordingTime});
        for (auto event : {AudioEngineEvent::startRecording, AudioEngineEvent::stopRecording,
                           AudioEngineEvent::startEngine, AudioEngineEvent::stopEngine,
                           AudioEngineEvent::conversionCompleted})
            engine->subscribe(event, QStringLiteral("spy"), [this, event] { events.push_back(event); });
    }
    ~Live()
    {
        engine.reset();
        testing_support::drainEvents();
    }
    bool saw(AudioEngineEvent event) const { return std::count(events.begin(), events.end(), event) > 0; }
    // Builds the graph, which must load, and listens.
    void listen()
    {
        ASSERT_TRUE(setUp(*engine)) << console.printed().join(QLatin1Char('\n')).toStdString();
        engine->startListening(true);
    }

    // Listens, records as the record button does for 3 s, stops listening, and checks the finished M4A.
    void listenAndRecord()
    {
        engine->setupSession();
        ASSERT_TRUE(setUp(*engine)) << console.printed().join(QLatin1Char('\n')).toStdString();
        engine->startListening(true);
        const auto frames = engine->manager->sampleTime();
        std::string error;
        ASSERT_TRUE(engine->recorder->reset(error)) << error;
        ASSERT_TRUE(engine->recorder->record(error)) << error;
        ASSERT_TRUE(waitUntil([&] { return engine->recorder->recordedDuration() >= 3.0; }, 10000));
        EXPECT_GT(engine->manager->sampleTime() - frames, 3 * 40000) << "the graph did not run in real time";
        const QString name = QStringLiteral("2031-02-03.m4a");
        engine->stopListening(true);
        const double recorded = engine->recorder->recordedDuration();
        ASSERT_TRUE(waitUntil([&] { return saw(AudioEngineEvent::stopEngine); }, 20000));
        std::string probeError;
        lastRecording = platform::AppPaths::documents() + QLatin1Char('/') + name;
        const auto seconds = probeDurationSeconds(lastRecording.toStdString(), probeError);
        ASSERT_TRUE(seconds) << probeError;
        EXPECT_NEAR(*seconds, recorded, 0.05);
        EXPECT_FALSE(engine->isListening());
        engine->tearDown();
    }

    testing_support::TempHome home;
    testing_support::ConsoleCapture console;
    std::unique_ptr<OVAudioEngine> engine;
    std::vector<AudioEngineEvent> events;
    QString lastRecording; // the M4A listenAndRecord() made
};

} // namespace

TEST(EngineOnServers, ListenAndRecordThroughJack)
{
    if (!installed("jackd"))
        GTEST_SKIP() << "jackd is not installed (package jackd2): the engine is not tested on JACK";
    ASSERT_TRUE(JackDevice::serverRunning()) << "the private JACK server is not running";
    auto session = std::make_shared<FakeAudioSession>();
    session->setRoute(routeWith(PortType::Headphones, QStringLiteral("Headphones")));
    Live live(std::make_shared<JackDevice>(), session);
    live.listenAndRecord();
}

// The server dies while the user listens: the engine stops listening with a notice and says why, nothing
// waits on the dead server, and once a server is back the same engine listens again.
TEST(EngineOnServers, AServerKilledAndRestartedWhileListening)
{
    for (const ServerCase& c : serverCases()) {
        if (c.kind == audio_test::PrivateServer::Kind::Jack && audio_test::onPipeWire())
            continue; // JACK had its run beside the daemon
        if (!installed(c.program))
            GTEST_SKIP() << c.program << " is not installed";
        SCOPED_TRACE(c.program);
        audio_test::PrivateServer server(c.kind); // the shared servers stay up
        ASSERT_TRUE(server.start());
        auto session = std::make_shared<FakeAudioSession>();
        session->setRoute(routeWith(PortType::Headphones, QStringLiteral("Headphones")));
        Live live(c.make(), session);
        ASSERT_TRUE(setUp(*live.engine)) << live.console.printed().join(QLatin1Char('\n')).toStdString();
        live.engine->startListening(true);
        const auto flowing = [&] {
            const auto before = live.engine->manager->sampleTime();
            return waitUntil([&] { return live.engine->manager->sampleTime() > before + 4800; }, 10000);
        };
        ASSERT_TRUE(flowing());
        EXPECT_TRUE(live.engine->deviceProblem().isEmpty());
        live.events.clear();

        ASSERT_TRUE(server.stop());
        ASSERT_TRUE(waitUntil([&] { return live.saw(AudioEngineEvent::stopEngine); }, 8000));
        EXPECT_FALSE(live.engine->isListening());
        EXPECT_FALSE(live.engine->isLoaded);
        EXPECT_FALSE(live.engine->deviceProblem().isEmpty());
        EXPECT_TRUE(live.console.printed().contains(QStringLiteral("Audio device lost: stop listening")));

        ASSERT_TRUE(server.start());
        ASSERT_TRUE(setUp(*live.engine)) << live.console.printed().join(QLatin1Char('\n')).toStdString();
        live.engine->startListening(true);
        EXPECT_TRUE(flowing());
        EXPECT_TRUE(live.engine->isListening());
        EXPECT_TRUE(live.engine->deviceProblem().isEmpty());
        live.engine->tearDown();
    }
}

// What the app plays is never its microphone. A server whose only capture sources are the monitors of its
// outputs: the graph is not built, nothing captures, and the engine says a microphone is missing (the main
// screen shows the notice then). A microphone that goes while the user listens takes the capture with it:
// nothing moves it onto a monitor, nor onto a source that copies one.
TEST(EngineOnServers, WithOnlyMonitorsNothingCaptures)
{
    if (!installed("pulseaudio") || !installed("pactl"))
        GTEST_SKIP() << "pulseaudio is not installed: the engine is not tested on PulseAudio";
    audio_test::PrivateServer server(audio_test::PrivateServer::Kind::Pulse); // the shared servers stay up
    ASSERT_TRUE(server.start());
    auto session = std::make_shared<FakeAudioSession>();
    session->setRoute(routeWith(PortType::Headphones, QStringLiteral("Headphones")));
    Live live(std::make_shared<PulseDevice>(), session);
    ASSERT_NO_FATAL_FAILURE(live.listen());
    ASSERT_TRUE(
        waitUntil([&] { return audio_test::appCaptureSource() == QLatin1String("microphone"); }, 5000));

    ASSERT_TRUE(audio_test::unloadModuleOf(QStringLiteral("microphone")));
    // The capture stream ends with its source (the engine hears of it as a lost device) or is left on none;
    // it never records a monitor.
    const QString monitorAt = QStringLiteral(".monitor");
    EXPECT_FALSE(waitUntil([&] { return audio_test::appCaptureSource().endsWith(monitorAt); }, 3000))
        << audio_test::appCaptureSource().toStdString();
    live.engine->tearDown();

    EXPECT_FALSE(setUp(*live.engine));
    EXPECT_TRUE(live.engine->microphoneMissing());
    EXPECT_TRUE(
        live.console.printed().contains(QStringLiteral("No audio input: the audio graph is not built")));
    EXPECT_TRUE(audio_test::appCaptureSource().isEmpty());
    EXPECT_FALSE(live.engine->isListening());

    // Nor is a source that copies a monitor (a remap of it), even as the server's default.
    audio_test::SinkHeardAsMicrophone heard(QStringLiteral("headphones"));
    ASSERT_TRUE(heard.ok());
    live.engine->tearDown();
    EXPECT_FALSE(setUp(*live.engine));
    EXPECT_TRUE(live.engine->microphoneMissing());
    live.engine->startListening(true);
    EXPECT_FALSE(live.engine->isListening());
    EXPECT_TRUE(audio_test::appCaptureSource().isEmpty());
}

TEST(EngineOnServers, ListenAndRecordThroughPulseAudioAndStopWhenTheHeadphonesGo)
{
    if (!installed("pulseaudio") || !installed("pactl"))
        GTEST_SKIP() << "pulseaudio is not installed: the engine is not tested on PulseAudio";
    ASSERT_TRUE(PulseDevice::serverRunning()) << "the private PulseAudio server is not running";
    ASSERT_TRUE(pactl({QStringLiteral("set-default-sink"), QStringLiteral("headphones")}));
    auto session = std::make_shared<PulseSession>();
    ASSERT_TRUE(waitUntil([&] { return headphonesConnected(session->currentRoute()); }, 10000));
    Live live(std::make_shared<PulseDevice>(), session);
    live.listenAndRecord();

    // Listening with the headphones, then the default sink becomes the speaker.
    live.events.clear();
    ASSERT_TRUE(setUp(*live.engine));
    const auto frames = live.engine->manager->sampleTime();
    live.engine->startListening(true);
    ASSERT_TRUE(waitUntil([&] {
        return live.saw(AudioEngineEvent::startEngine) && live.engine->manager->sampleTime() > frames;
    }));
    ASSERT_TRUE(pactl({QStringLiteral("set-default-sink"), QStringLiteral("speaker")}));
    EXPECT_TRUE(waitUntil([&] { return live.saw(AudioEngineEvent::stopEngine); }, 5000));
    EXPECT_FALSE(live.engine->isListening());
    live.engine->tearDown();
}

// The headphone sink suspended under a listening engine for longer than the engine waits: the missing sound
// is told once, and withdrawn once the sink runs again.
TEST(EngineOnServers, ASuspendedSinkWhileListeningIsToldOnceAndWithdrawn)
{
    if (!installed("pulseaudio") || !installed("pactl"))
        GTEST_SKIP() << "pulseaudio is not installed: the engine is not tested on PulseAudio";
    if (audio_test::onPipeWire())
        GTEST_SKIP() << "PipeWire does not suspend a sink a stream plays to";
    ASSERT_TRUE(PulseDevice::serverRunning()) << "the private PulseAudio server is not running";
    ASSERT_TRUE(pactl({QStringLiteral("set-default-sink"), QStringLiteral("headphones")}));
    auto session = std::make_shared<FakeAudioSession>();
    session->setRoute(routeWith(PortType::Headphones, QStringLiteral("Headphones")));
    Live live(std::make_shared<PulseDevice>(), session);
    ASSERT_NO_FATAL_FAILURE(live.listen());
    const auto before = live.engine->manager->sampleTime();
    ASSERT_TRUE(waitUntil([&] { return live.engine->manager->sampleTime() > before + 4800; }, 3000));
    struct SinkBack
    {
        ~SinkBack()
        {
            pactl({QStringLiteral("suspend-sink"), QStringLiteral("headphones"), QStringLiteral("0")});
        }
    } sinkBack;

    // Each change of the problem is counted as the screen would see it, polling.
    int told = 0;
    QString last;
    const auto follow = [&] {
        const QString now = live.engine->deviceProblem();
        if (now != last && !now.isEmpty())
            ++told;
        last = now;
    };
    ASSERT_TRUE(pactl({QStringLiteral("suspend-sink"), QStringLiteral("headphones"), QStringLiteral("1")}));
    ASSERT_TRUE(waitUntil(
        [&] {
            follow();
            return !last.isEmpty();
        },
        30000))
        << live.console.printed().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(last.startsWith(QStringLiteral("No sound is coming"))) << last.toStdString();
    EXPECT_TRUE(last.contains(QStringLiteral("suspended the output device"))) << last.toStdString();
    ASSERT_TRUE(pactl({QStringLiteral("suspend-sink"), QStringLiteral("headphones"), QStringLiteral("0")}));
    EXPECT_TRUE(waitUntil(
        [&] {
            follow();
            return last.isEmpty();
        },
        20000));
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(live.engine->isListening()) << "a suspended sink stops nothing";
    live.engine->tearDown();
}

namespace {

// The state of the engine's two streams on the server: "no" (running), "yes" (corked), empty (none).
bool engineStreams(const QString& state)
{
    return audio_test::appStreamCorked(true) == state && audio_test::appStreamCorked(false) == state;
}

// At rest the daemon holds no stream of the engine, PipeWire holds them corked (they leave its graph).
bool engineStreamsAtRest()
{
    return engineStreams(audio_test::onPipeWire() ? QStringLiteral("yes") : QString());
}

} // namespace

// Set up and not listening (the main screen before START LISTENING), the server holds no running stream of
// the engine, so neither wakes for it. Listening runs them again with the latency the device had, and they
// rest again once listening stops; a recording started while not listening runs them too, and captures.
TEST(EngineOnServers, AtRestNoStreamRunsAndListeningResumesThem)
{
    if (!installed("pulseaudio") || !installed("pactl"))
        GTEST_SKIP() << "pulseaudio is not installed: the engine is not tested on PulseAudio";
    ASSERT_TRUE(PulseDevice::serverRunning()) << "the private PulseAudio server is not running";
    auto session = std::make_shared<FakeAudioSession>();
    session->setRoute(routeWith(PortType::Headphones, QStringLiteral("Headphones")));
    Live live(std::make_shared<PulseDevice>(), session);
    OVAudioEngine& engine = *live.engine;
    engine.setupSession();
    ASSERT_TRUE(setUp(engine)) << live.console.printed().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(waitUntil([] { return engineStreamsAtRest(); })) << "at rest";
    const auto flowing = [&] {
        const auto before = engine.manager->sampleTime();
        return waitUntil([&] { return engine.manager->sampleTime() > before + 4800; }, 5000);
    };

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const double atRest = engine.latencySeconds();
        engine.startListening(true);
        // The buffer grows only a while after a start, and only after a break-up: this is the start's own.
        EXPECT_DOUBLE_EQ(engine.latencySeconds(), atRest);
        EXPECT_GT(engine.latencySeconds(), 0.0);
        EXPECT_TRUE(engineStreams(QStringLiteral("no")));
        ASSERT_TRUE(flowing());
        engine.stopListening(true);
        EXPECT_TRUE(waitUntil([] { return engineStreamsAtRest(); }))
            << "not paused after listening stopped";
    }

    std::string error;
    ASSERT_TRUE(engine.recorder->reset(error)) << error;
    ASSERT_TRUE(engine.recorder->record(error)) << error;
    EXPECT_TRUE(waitUntil([&] { return engine.recorder->recordedDuration() >= 0.5; }, 10000))
        << "a recording while not listening captured nothing";
    EXPECT_TRUE(engineStreams(QStringLiteral("no")));
    engine.recorder->stop();
    EXPECT_TRUE(waitUntil([] { return engineStreamsAtRest(); }))
        << "not paused after the recording";
    engine.tearDown();
}

namespace {

// How often each thread of this process has gone to sleep and been woken since it started (its voluntary
// context switches), by thread id, with the thread's name.
std::map<QString, std::pair<QString, long long>> threadSleeps()
{
    std::map<QString, std::pair<QString, long long>> sleeps;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task) + QStringLiteral("/comm"));
        QFile status(tasks.filePath(task) + QStringLiteral("/status"));
        if (!name.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:"))
                sleeps[task] = {QString::fromUtf8(name.readAll().trimmed()), line.mid(24).trimmed().toLongLong()};
    }
    return sleeps;
}

// How often each thread of this process was woken while the event loop ran for windowMs (the window's own
// end is one).
std::map<QString, std::pair<QString, long long>> wakeupsOver(int windowMs)
{
    testing_support::drainEvents();
    const auto before = threadSleeps();
    QEventLoop loop;
    QTimer::singleShot(windowMs, &loop, &QEventLoop::quit);
    loop.exec();
    auto woken = threadSleeps();
    for (auto& [task, after] : woken) {
        const auto was = before.find(task);
        after.second -= was == before.end() ? 0 : was->second.second;
    }
    return woken;
}

// Counts how often the threads of this process were woken in windowMs beyond what each did in the same time
// before the app was there (baseline: an instrumented build's own thread wakes ten times a second); `who`
// names the threads that woke.
long long wakeupsWhileIdle(int windowMs, const std::map<QString, std::pair<QString, long long>>& baseline,
                           QString& who)
{
    long long total = 0;
    for (const auto& [task, after] : wakeupsOver(windowMs)) {
        const auto was = baseline.find(task);
        const long long woke = after.second - (was == baseline.end() ? 0 : was->second.second);
        if (woke > 0)
            who += QStringLiteral("%1 (%2): %3; ").arg(after.first, task).arg(woke);
        total += std::max(0LL, woke);
    }
    return total;
}

} // namespace

// At rest nothing of the app wakes: not the device (JACK: the client left the server's graph, so there is no
// process call; PulseAudio: no stream runs), not a timer or a worker, however long it rests. Listening resumes
// from there with the buffers the device had, and afterwards the app rests again.
TEST(EngineOnServers, AtRestNothingWakesAndListeningResumesWithItsLatency)
{
    // A second at rest may see the window's own end and a stray wake-up of a library; anything that ticks
    // (a poll every 100 ms, a process call every period) is far beyond.
    constexpr long long kMostWakeupsAtRest = 5;
    struct Case
    {
        const char* name;
        bool available;
        std::function<std::shared_ptr<AudioDevice>()> make;
    };
    const Case cases[] = {
        {"jack", installed("jackd") && !audio_test::onPipeWire(),
         [] { return std::make_shared<JackDevice>(); }},
        {"pulse", installed("pulseaudio") || audio_test::onPipeWire(),
         [] { return std::make_shared<PulseDevice>(); }},
    };
    for (const Case& c : cases) {
        if (!c.available)
            continue;
        SCOPED_TRACE(c.name);
        auto baseline = wakeupsOver(1000);
        baseline.erase(QString::number(::gettid())); // the main thread serves the app too
        auto session = std::make_shared<FakeAudioSession>();
        session->setRoute(routeWith(PortType::Headphones, QStringLiteral("Headphones")));
        const std::shared_ptr<AudioDevice> device = c.make();
        Live live(device, session);
        OVAudioEngine& engine = *live.engine;
        engine.setupSession();
        ASSERT_TRUE(setUp(engine)) << live.console.printed().join(QLatin1Char('\n')).toStdString();
        // Paused: asked to, and done by the device on its control thread.
        const auto paused = [&] { return !engine.manager->isRunning() && !engine.deviceBusy(); };
        ASSERT_TRUE(waitUntil(paused)) << "the device did not pause";
        EXPECT_GT(engine.latencySeconds(), 0.0);
        // The buffers it paused with (the latency figure also follows what the server lists while running).
        const int period = device->granted().bufferFrames;
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            const auto frames = engine.manager->sampleTime();
            QString who;
            // A pause's own aftermath (the server's last answers about the streams) may take a moment;
            // what ticks never comes to rest.
            long long woke = 0;
            for (int window = 0; window < 4; ++window) {
                who.clear();
                woke = wakeupsWhileIdle(1000, baseline, who);
                if (woke <= kMostWakeupsAtRest)
                    break;
            }
            EXPECT_LE(woke, kMostWakeupsAtRest) << who.toStdString();
            EXPECT_EQ(engine.manager->sampleTime(), frames) << "the graph rendered at rest";

            engine.startListening(true);
            EXPECT_TRUE(waitUntil([&] { return engine.manager->sampleTime() > frames + 4800; }))
                << "listening did not resume";
            EXPECT_EQ(device->granted().bufferFrames, period) << "listening resumed with other buffers";
            EXPECT_GT(engine.latencySeconds(), 0.0);
            engine.stopListening(true);
            ASSERT_TRUE(waitUntil(paused)) << "not paused again";
        }
        engine.tearDown();
    }
}

namespace {

// A 440 Hz tone at half scale on every output channel.
class Tone final : public AudioCallback
{
public:
    void process(const float* const*, int, float* const* output, int numOut, int numFrames) noexcept override
    {
        for (int i = 0; i < numFrames; ++i, ++position_) {
            const auto value = static_cast<float>(
                0.5 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(position_) / 48000.0));
            for (int c = 0; c < numOut; ++c)
                output[c][i] = value;
        }
    }

private:
    long position_ = 0;
};

} // namespace

// A tone reaches the engine's input while it listens and records for 3 s (the engine's own request is the
// short block it listens with): the recording holds the tone all through, with no run of silence, which a
// device that loses capture frames below the server's period puts in.
TEST(EngineOnServers, ARecordedToneHasNoGaps)
{
    if (!installed("pulseaudio") || !installed("pactl"))
        GTEST_SKIP() << "pulseaudio is not installed: the engine is not tested on PulseAudio";
    ASSERT_TRUE(PulseDevice::serverRunning()) << "the private PulseAudio server is not running";
    // The tone plays into the headphones sink; the engine hears it as its microphone and plays to the
    // speaker.
    ASSERT_TRUE(pactl({QStringLiteral("set-default-sink"), QStringLiteral("speaker")}));
    audio_test::SinkHeardAsMicrophone heard(QStringLiteral("headphones"));
    ASSERT_TRUE(heard.ok());
    Tone tone;
    PulseDevice toneDevice;
    std::string error;
    ASSERT_TRUE(toneDevice.open({48000.0, 256, 0, 2, {}, "headphones"}, &tone, error)) << error;
    ASSERT_TRUE(toneDevice.start(error)) << error;
    // A loaded machine can make the server miss a period of the tone's own stream or the engine's: three
    // tries. A device that loses capture below the server's period loses most of every try.
    std::string tries;
    bool clean = false;
    for (int attempt = 0; attempt < 3 && !clean; ++attempt) {
        const std::uint64_t toneXruns = toneDevice.xrunCount();
        auto session = std::make_shared<FakeAudioSession>();
        session->setRoute(routeWith(PortType::Headphones, QStringLiteral("Headphones")));
        Live live(std::make_shared<testing_support::NamedInputDevice>(std::make_shared<PulseDevice>(),
                                                                      "headphones_heard"),
                  session);
        live.listenAndRecord();
        ASSERT_FALSE(live.lastRecording.isEmpty());
        DecodedRecording decoded;
        ASSERT_TRUE(decodeWhole(live.lastRecording, decoded, error)) << error;
        const long rate = decoded.rate;
        const auto length = decoded.length;
        const auto& channels = decoded.channels;
        ASSERT_GT(decoded.read, rate * 2);
        // Past the first and before the last tenth of a second (the start of capture, the encoder's
        // padding): the tone never rests at zero for longer than a millisecond.
        long longestQuiet = 0;
        long quietEnd = 0;
        long quiet = 0;
        for (long i = rate / 10; i < length - rate / 10; ++i) {
            quiet = std::fabs(channels[0][static_cast<std::size_t>(i)]) < 1e-3f ? quiet + 1 : 0;
            if (quiet > longestQuiet) {
                longestQuiet = quiet;
                quietEnd = i;
            }
        }
        // A tone whose own stream ran dry (its xruns: the server missed it) has gaps no recorder can mend.
        const std::uint64_t toneBroke = toneDevice.xrunCount() - toneXruns;
        clean = longestQuiet < rate / 1000 || toneBroke > 0;
        tries += " " + std::to_string(longestQuiet) + " quiet frames in a row, ending at " +
                 std::to_string(quietEnd) + " of " + std::to_string(length) + " (" + std::to_string(toneBroke) +
                 " xruns of the tone);";
    }
    toneDevice.close();
    EXPECT_TRUE(clean) << "silence inside the recorded tone:" << tries;
}

namespace {

// A steady 440 Hz tone heard through the headphones sink as the server's default source while the object
// lives (the engine plays to the speaker). On the daemon its sine module plays into the sink, rendered
// by the sink itself, so it never breaks up (its sine source would do, but delivers whole seconds at a time:
// STOP would leave a second behind). PipeWire has neither: a raw tone file plays through pacat with a 200 ms
// buffer, which no load here breaks up.
struct SineSource
{
    static constexpr double kFrequencyHz = 440.0;

    explicit SineSource(double seconds)
    {
        if (audio_test::onPipeWire()) {
            QFile file(dir.filePath(QStringLiteral("tone.raw")));
            if (!file.open(QIODevice::WriteOnly))
                return;
            const auto frames = static_cast<long>(seconds * kRate);
            std::vector<float> samples(static_cast<std::size_t>(frames));
            for (long i = 0; i < frames; ++i)
                samples[static_cast<std::size_t>(i)] = static_cast<float>(
                    0.5 * std::sin(2.0 * M_PI * kFrequencyHz * static_cast<double>(i) / kRate));
            file.write(reinterpret_cast<const char*>(samples.data()),
                       static_cast<qint64>(samples.size() * sizeof(float)));
            file.close();
            player.start(QStringLiteral("pacat"),
                         {QStringLiteral("--playback"), QStringLiteral("--raw"),
                          QStringLiteral("--format=float32le"), QStringLiteral("--rate=48000"),
                          QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=200"),
                          QStringLiteral("--device=headphones"), file.fileName()});
            loaded = player.waitForStarted(5000);
        } else {
            loaded = pactl({QStringLiteral("load-module"), QStringLiteral("module-sine"),
                            QStringLiteral("sink=headphones"), QStringLiteral("frequency=440")});
        }
        heard = std::make_unique<audio_test::SinkHeardAsMicrophone>(QStringLiteral("headphones"));
        loaded =
            loaded && heard->ok() && pactl({QStringLiteral("set-default-sink"), QStringLiteral("speaker")});
    }
    ~SineSource()
    {
        heard.reset();
        if (player.state() != QProcess::NotRunning) {
            player.kill();
            player.waitForFinished(5000);
        }
        if (!audio_test::onPipeWire())
            pactl({QStringLiteral("unload-module"), QStringLiteral("module-sine")});
    }
    QTemporaryDir dir;
    QProcess player;
    std::unique_ptr<audio_test::SinkHeardAsMicrophone> heard;
    bool loaded = false;
};

} // namespace

// Half a minute of a steady tone recorded through the engine as the record button does, with a build-like
// load beside it (two busy threads per core): the recording lasts as long as REC to STOP, less no more than
// the server's own recording client beside it lost of that time, and the tone runs on without a splice. A
// device that drops captured frames to hold its latency down, or puts silence in where capture came late,
// loses seconds and shows splices here. On PipeWire the engine's block is 64 frames, and its splices are held
// to the peer's (that server loses capture under such a load).
// AUR_LOADED_RECORD_SECONDS sets another length; the recording benchmark measures a whole minute.
TEST(EngineOnServers, ARecordingUnderLoadKeepsEverySecond)
{
#ifdef AUR_SANITIZE
    // What is measured is real time on a loaded machine, which an instrumented build cannot keep; and its
    // peer recorder is a QProcess, whose child ThreadSanitizer does not survive.
    GTEST_SKIP() << "real-time recording under load is not measured in an instrumented build";
#endif
    if (!installed("pactl"))
        GTEST_SKIP() << "pactl is not installed: the engine is not tested on PulseAudio";
    if (audio_test::onPipeWire() && !installed("pacat"))
        GTEST_SKIP() << "pacat is not installed: no tone source on PipeWire";
    ASSERT_TRUE(PulseDevice::serverRunning()) << "the private PulseAudio server is not running";
    const double seconds = qEnvironmentVariableIsSet("AUR_LOADED_RECORD_SECONDS")
                               ? qEnvironmentVariable("AUR_LOADED_RECORD_SECONDS").toDouble()
                               : 30.0;
    SineSource sine(seconds + 30.0);
    ASSERT_TRUE(sine.loaded) << "no sine source on the server";
    auto session = std::make_shared<FakeAudioSession>();
    session->setRoute(routeWith(PortType::Headphones, QStringLiteral("Headphones")));
    auto device = std::make_shared<testing_support::NamedInputDevice>(std::make_shared<PulseDevice>(),
                                                                      "headphones_heard");
    Live live(device, session);
    live.engine->setupSession();
    if (audio_test::onPipeWire())
        platform::graph::Settings::setBufferLength(platform::graph::Settings::BufferLength::Short); // 64
    ASSERT_TRUE(setUp(*live.engine)) << live.console.printed().join(QLatin1Char('\n')).toStdString();
    live.engine->startListening(true);
    const auto frames = live.engine->manager->sampleTime();
    ASSERT_TRUE(waitUntil([&] { return live.engine->manager->sampleTime() > frames + 4800; }, 5000));

    audio_test::BusyLoad load;
    // The server's own client records beside the engine as the peer to be held to: a server starved by the
    // load may capture less than the clock ran (PipeWire's pulse server also loses capture under it, its own
    // parec too, tens of splices a minute here).
    QProcess peer;
    const QString peerFile = sine.dir.filePath(QStringLiteral("peer.raw"));
    {
        peer.setStandardOutputFile(peerFile);
        peer.start(QStringLiteral("parec"),
                   {QStringLiteral("--raw"), QStringLiteral("--format=float32le"),
                    QStringLiteral("--rate=48000"), QStringLiteral("--channels=1"),
                    QStringLiteral("--latency-msec=20"), QStringLiteral("--device=headphones.monitor")});
        ASSERT_TRUE(peer.waitForStarted(5000));
    }
    const auto peerStart = std::chrono::steady_clock::now();
    std::string error;
    ASSERT_TRUE(live.engine->recorder->reset(error)) << error;
    // REC and STOP as the clock saw them, each bracketed by the times before and after the call (the loaded
    // main thread can be held up between reading the clock and the call): the recording lasts at least from
    // the end of REC to the start of STOP, and at most from the start of REC to the end of STOP.
    const auto recBefore = std::chrono::steady_clock::now();
    ASSERT_TRUE(live.engine->recorder->record(error)) << error;
    const auto recAfter = std::chrono::steady_clock::now();
    const auto since = [](std::chrono::steady_clock::time_point from) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    };
    waitUntil([&] { return since(recAfter) >= seconds; }, static_cast<int>(seconds * 1000.0) + 10000);
    const double recToStop = since(recAfter);
    live.engine->stopListening(true);
    const double recToStopped = since(recBefore);
    const double peerSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - peerStart).count();
    if (peer.state() != QProcess::NotRunning) {
        peer.terminate();
        peer.waitForFinished(5000);
    }
    load.stop();
    const std::uint64_t xruns = device->xrunCount();
    const std::uint64_t lostInput = device->lostInputCount();
    const double latency = live.engine->latencySeconds();
    ASSERT_TRUE(waitUntil([&] { return live.saw(AudioEngineEvent::stopEngine); }, 60000));
    live.engine->tearDown();

    const QString path = platform::AppPaths::documents() + QStringLiteral("/2031-02-03.m4a");
    DecodedRecording decoded;
    ASSERT_TRUE(decodeWhole(path, decoded, error)) << error;
    const long rate = decoded.rate;
    const auto length = decoded.length;
    const auto& channels = decoded.channels;
    ASSERT_EQ(decoded.read, length);
    const double recorded = static_cast<double>(length) / static_cast<double>(rate);
    // Past the first and before the last tenth of a second (the start of capture, the encoder's padding).
    const audio_test::SpliceCheck check = audio_test::findSplices(
        channels[0], SineSource::kFrequencyHz, static_cast<double>(rate), rate / 10, length - rate / 10);
    std::printf("loaded recording on %s: %.3f s REC to STOP, %.3f s recorded, %zu splices (largest residual "
                "%.4f), %llu xruns, %llu input losses, latency %.1f ms\n",
                audio_test::onPipeWire() ? "PipeWire" : "PulseAudio", recToStop, recorded,
                check.splices.size(), check.largestResidual, static_cast<unsigned long long>(xruns),
                static_cast<unsigned long long>(lostInput), latency * 1000.0);
    EXPECT_GT(check.amplitude, 0.01) << "the tone did not reach the recording";
    // No less of the time than the server's own client got over the same time (it started a little earlier
    // and stopped a little later); on PipeWire, with the engine's period 64 frames, no more splices than it
    // beside a few.
    QFile peerRaw(peerFile);
    ASSERT_TRUE(peerRaw.open(QIODevice::ReadOnly));
    const QByteArray bytes = peerRaw.readAll();
    std::vector<float> heard(static_cast<std::size_t>(bytes.size()) / sizeof(float));
    std::memcpy(heard.data(), bytes.constData(), heard.size() * sizeof(float));
    const auto peerLength = static_cast<long>(heard.size());
    ASSERT_GT(peerLength, rate);
    const audio_test::SpliceCheck peerCheck = audio_test::findSplices(
        heard, SineSource::kFrequencyHz, static_cast<double>(rate), rate / 2, peerLength - rate / 10);
    const double peerLoss = 1.0 - static_cast<double>(peerLength) / static_cast<double>(rate) / peerSeconds;
    std::printf("the server's own client beside it: %.3f s running, %.3f s recorded, %zu splices\n",
                peerSeconds, static_cast<double>(peerLength) / static_cast<double>(rate),
                peerCheck.splices.size());
    EXPECT_GE(recorded, recToStop * (1.0 - std::max(0.0, peerLoss) - 0.01));
    EXPECT_LE(recorded, recToStopped * 1.01);
    if (!audio_test::onPipeWire())
        EXPECT_TRUE(check.splices.empty()) << check.splices.size() << " splices, the first at frame "
                                           << (check.splices.empty() ? 0 : check.splices.front());
    else
        EXPECT_LE(check.splices.size(), 2 * peerCheck.splices.size() + 2);
}

// A server that stops answering (SIGSTOP) holds no press: STOP, START, a second START while the first is
// pending, the device-microphone switch and a route change each return at once with the state they ask for,
// the window keeps answering, and what the device did is said once it has answered: a start the server
// never answered is not loaded (and says why), listening stays off after STOP, and once the server goes on
// the same engine listens again.
TEST(EngineOnServers, AStalledServerHoldsNoPress)
{
    for (const ServerCase& c : serverCases()) {
        if (c.kind == audio_test::PrivateServer::Kind::Jack && audio_test::onPipeWire())
            continue; // JACK had its run beside the daemon
        if (!installed(c.program))
            GTEST_SKIP() << c.program << " is not installed";
        SCOPED_TRACE(c.program);
        audio_test::PrivateServer server(c.kind);
        ASSERT_TRUE(server.start());
        auto session = std::make_shared<FakeAudioSession>();
        session->setRoute(routeWith(PortType::Headphones, QStringLiteral("Headphones")));
        Live live(c.make(), session);
        OVAudioEngine& engine = *live.engine;
        ASSERT_TRUE(setUp(engine)) << live.console.printed().join(QLatin1Char('\n')).toStdString();
        engine.startListening(true);
        ASSERT_TRUE(waitUntil([&] { return engine.manager->sampleTime() > 4800; }, 10000));

        ASSERT_TRUE(server.freeze(true));
        const auto thaw = qScopeGuard([&] { server.freeze(false); }); // a failed check leaves no server stopped
        testing_support::MainThreadProbe probe;
        // STOP: the screen's state is stopped at once.
        engine.stopListening(true);
        EXPECT_FALSE(engine.isListening());
        // START afresh, and a second press while it is pending: one set-up, each press answered once, in
        // order.
        engine.tearDown();
        std::vector<int> answers;
        std::vector<bool> loaded;
        engine.setupAudioGraph([&](bool ok) { answers.push_back(1), loaded.push_back(ok); });
        EXPECT_TRUE(engine.isSettingUp());
        EXPECT_FALSE(engine.isLoaded);
        engine.setupAudioGraph([&](bool ok) { answers.push_back(2), loaded.push_back(ok); });
        // The device-microphone switch and a plug, while all that waits.
        engine.setEnableDeviceMic(false);
        session->changeRoute(routeWith(PortType::BuiltInSpeaker, QStringLiteral("Speaker")),
                             RouteChangeReason::OldDeviceUnavailable);
        testing_support::spin(1500);
        EXPECT_LT(probe.longestGapMs(), testing_support::kLoadedAnsweringGapMs);
        EXPECT_TRUE(engine.deviceBusy());
        EXPECT_FALSE(engine.isLoaded); // nothing plays: nothing shows listening

        // What the server does not answer is said (a start given up, or a call waiting past the bound).
        ASSERT_TRUE(waitUntil([&] { return !answers.empty() || engine.deviceUnanswered(); }, 15000));
        EXPECT_LT(probe.longestGapMs(), testing_support::kLoadedAnsweringGapMs);
        if (!answers.empty()) {
            EXPECT_FALSE(loaded.front());
            EXPECT_FALSE(engine.setUpError().isEmpty());
        }
        ASSERT_TRUE(server.freeze(false));
        ASSERT_TRUE(waitUntil([&] { return answers.size() == 2 && !engine.deviceBusy(); }, 30000));
        EXPECT_EQ(answers, (std::vector<int>{1, 2}));
        EXPECT_EQ(loaded.front(), loaded.back());
        EXPECT_FALSE(engine.isListening());
        EXPECT_LT(probe.longestGapMs(), testing_support::kLoadedAnsweringGapMs);

        // The server answers again: the engine listens again.
        engine.tearDown();
        ASSERT_TRUE(waitUntil([&] { return !engine.deviceBusy(); }, 15000));
        ASSERT_TRUE(setUp(engine)) << live.console.printed().join(QLatin1Char('\n')).toStdString();
        engine.startListening(true);
        const auto before = engine.manager->sampleTime();
        EXPECT_TRUE(waitUntil([&] { return engine.manager->sampleTime() > before + 4800; }, 10000));
        engine.tearDown();
    }
}

// Picking a microphone while the server stalls holds nothing either: the session's server is asked on the
// control thread, the pick is answered once the server has answered (a pick it never answered is refused with
// that reason, and not remembered), and once the server goes on the same pick is taken.
TEST(EngineOnServers, AMicrophonePickOnAStalledServerHoldsNothing)
{
    if (!installed("pulseaudio"))
        GTEST_SKIP() << "pulseaudio is not installed: the engine is not tested on PulseAudio";
    audio_test::PrivateServer server(audio_test::PrivateServer::Kind::Pulse);
    ASSERT_TRUE(server.start());
    auto session = std::make_shared<PulseSession>();
    ASSERT_TRUE(waitUntil([&] { return session->isConnected() && !session->availableInputs().empty(); }));
    Live live(std::make_shared<PulseDevice>(), session);
    const AudioPort input = session->availableInputs().front();
    testing_support::spin(300); // the session's first look at the server has come in
    struct Answer
    {
        bool ok = false;
        QString error;
    };
    std::optional<Answer> answer;
    const auto pick = [&] {
        answer.reset();
        live.engine->setPreferredInput(input, [&](bool ok, const QString& error) { answer = Answer{ok, error}; });
    };

    ASSERT_TRUE(server.freeze(true));
    const auto thaw = qScopeGuard([&] { server.freeze(false); }); // a failed check leaves no server stopped
    testing_support::MainThreadProbe probe;
    pick();
    EXPECT_FALSE(answer.has_value()) << "the pick waited for the server";
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }, 30000));
    EXPECT_LT(probe.longestGapMs(), testing_support::kLoadedAnsweringGapMs);
    EXPECT_FALSE(answer->ok);
    EXPECT_TRUE(answer->error.contains(QStringLiteral("did not answer"))) << answer->error.toStdString();
    EXPECT_TRUE(live.engine->preferredInputUid().isEmpty());

    ASSERT_TRUE(server.freeze(false));
    pick();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }, 20000));
    EXPECT_TRUE(answer->ok) << answer->error.toStdString();
    EXPECT_EQ(live.engine->preferredInputUid(), input.uid);
}

// REC pressed while the JACK server has stopped answering (SIGSTOP): the press and what the engine does when
// it notices that no frames come hold no window; the recording is answered, the engine then stops listening
// and says why, and STOP says that nothing came to keep.
TEST(EngineOnServers, RecOnAStoppedJackServerHoldsNoPress)
{
    if (!installed("jackd"))
        GTEST_SKIP() << "jackd is not installed (package jackd2): the engine is not tested on JACK";
    audio_test::PrivateServer server(audio_test::PrivateServer::Kind::Jack);
    ASSERT_TRUE(server.start());
    auto session = std::make_shared<FakeAudioSession>();
    session->setRoute(routeWith(PortType::Headphones, QStringLiteral("Headphones")));
    Live live(std::make_shared<JackDevice>(), session);
    ASSERT_NO_FATAL_FAILURE(live.listen());
    OVAudioEngine& engine = *live.engine;
    ASSERT_TRUE(waitUntil([&] { return engine.manager->sampleTime() > 4800; }, 10000));
    live.events.clear();

    ASSERT_TRUE(server.freeze(true));
    const auto thaw = qScopeGuard([&] { server.freeze(false); }); // a failed check leaves no server stopped
    testing_support::MainThreadProbe probe;
    std::optional<std::pair<bool, QString>> answer;
    engine.beginRecording([&](bool started, const QString& reason) { answer.emplace(started, reason); });
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }, 5000));
    EXPECT_TRUE(answer->first) << answer->second.toStdString();
    ASSERT_TRUE(waitUntil([&] { return !engine.deviceProblem().isEmpty(); }, 15000))
        << live.console.printed().join(QLatin1Char('\n')).toStdString();
    testing_support::spin(500);
    EXPECT_LT(probe.longestGapMs(), testing_support::kLoadedAnsweringGapMs);
    EXPECT_TRUE(live.saw(AudioEngineEvent::stopEngine));
    EXPECT_FALSE(engine.isListening());
    EXPECT_TRUE(engine.deviceProblem().contains(QStringLiteral("Listening has stopped")))
        << engine.deviceProblem().toStdString();

    // No frame came after REC: STOP keeps nothing, and says so.
    bool converted = false;
    engine.finishRecording([&] { converted = true; });
    ASSERT_TRUE(waitUntil([&] { return converted; }, 30000));
    EXPECT_LT(probe.longestGapMs(), testing_support::kLoadedAnsweringGapMs);
    EXPECT_TRUE(live.console.printed().contains(QStringLiteral("The recording holds no audio; nothing kept")))
        << live.console.printed().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(server.freeze(false));
    engine.tearDown();
    ASSERT_TRUE(waitUntil([&] { return !engine.deviceBusy(); }, 15000));
}
