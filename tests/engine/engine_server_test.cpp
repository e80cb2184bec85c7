// The listening engine on the private JACK and PulseAudio servers of the test run: listen, record 3 s, and
// the headphone rule driven by a real default-sink switch.
#include "engine_rig.h"

#include "platform/audio/codec_file_factory.h"
#include "platform/audio/jack_device.h"
#include "platform/audio/m4a_codec.h"
#include "platform/audio/pulse_device.h"
#include "platform/audio/pulse_session.h"
#include "platform/core/app_paths.h"
#include "tests/audio/server_test_support.h"

#include <QStandardPaths>

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

using namespace engine_test;
using namespace Aurivander;
using namespace platform::audio;

namespace {

bool installed(const char* program)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty();
}

bool pactl(const QStringList& args)
{
    return audio_test::run(QStringLiteral("pactl"), args);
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

    // Listens, records as the record button does for 3 s, stops listening, and checks the finished M4A.
    void listenAndRecord()
    {
        engine->setupSession();
        engine->setupAudioGraph();
        ASSERT_TRUE(engine->isLoaded) << console.printed().join(QLatin1Char('\n')).toStdString();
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
    struct Case
    {
        audio_test::PrivateServer::Kind kind;
        const char* program;
        std::function<std::shared_ptr<AudioDevice>()> make;
    };
    const Case cases[] = {
        {audio_test::PrivateServer::Kind::Jack, "jackd", [] { return std::make_shared<JackDevice>(); }},
        {audio_test::PrivateServer::Kind::Pulse, "pulseaudio",
         [] { return std::make_shared<PulseDevice>(); }},
    };
    for (const Case& c : cases) {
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
        live.engine->setupAudioGraph();
        ASSERT_TRUE(live.engine->isLoaded) << live.console.printed().join(QLatin1Char('\n')).toStdString();
        live.engine->startListening(true);
        const auto flowing = [&] {
            const auto before = live.engine->manager->sampleTime();
            return waitUntil([&] { return live.engine->manager->sampleTime() > before + 4800; }, 3000);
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
        live.engine->setupAudioGraph();
        ASSERT_TRUE(live.engine->isLoaded) << live.console.printed().join(QLatin1Char('\n')).toStdString();
        live.engine->startListening(true);
        EXPECT_TRUE(flowing());
        EXPECT_TRUE(live.engine->isListening());
        EXPECT_TRUE(live.engine->deviceProblem().isEmpty());
        live.engine->tearDown();
    }
}

TEST(EngineOnServers, ListenAndRecordThroughPulseAudioAndStopWhenTheHeadphonesGo)
{
    if (!installed("pulseaudio") || !installed("pactl"))
        GTEST_SKIP() << "pulseaudio is not installed: the engine is not tested on PulseAudio";
    ASSERT_TRUE(PulseDevice::serverRunning()) << "the private PulseAudio server is not running";
    ASSERT_TRUE(pactl({QStringLiteral("set-default-sink"), QStringLiteral("headphones")}));
    auto session = std::make_shared<PulseSession>();
    ASSERT_TRUE(waitUntil([&] { return headphonesConnected(session->currentRoute()); }, 3000));
    Live live(std::make_shared<PulseDevice>(), session);
    live.listenAndRecord();

    // Listening with the headphones, then the default sink becomes the speaker.
    live.events.clear();
    live.engine->setupAudioGraph();
    ASSERT_TRUE(live.engine->isLoaded);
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
    // The tone plays into the headphones sink; the engine listens to its monitor and plays to the speaker.
    ASSERT_TRUE(pactl({QStringLiteral("set-default-sink"), QStringLiteral("speaker")}));
    ASSERT_TRUE(pactl({QStringLiteral("set-default-source"), QStringLiteral("headphones.monitor")}));
    struct DefaultSourceBack
    {
        ~DefaultSourceBack() { pactl({QStringLiteral("set-default-source"), QStringLiteral("microphone")}); }
    } back;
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
        Live live(std::make_shared<PulseDevice>(), session);
        live.listenAndRecord();
        ASSERT_FALSE(live.lastRecording.isEmpty());
        const auto reader = openDecoder(live.lastRecording.toStdString(), 0.0, error);
        ASSERT_TRUE(reader) << error;
        const auto rate = static_cast<long>(reader->format().sampleRate);
        const auto length = reader->lengthFrames();
        std::vector<std::vector<float>> channels(static_cast<std::size_t>(reader->format().channels),
                                                 std::vector<float>(static_cast<std::size_t>(length)));
        std::vector<float*> pointers;
        for (auto& c : channels)
            pointers.push_back(c.data());
        ASSERT_GT(reader->read(pointers.data(), length), rate * 2);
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
