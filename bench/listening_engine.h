#pragma once

// The listening engine as the main screen drives it, over a real device, for the benchmarks: a session whose
// route has headphones and a microphone, the graph set up (and silent), and a watch on its buffer.
#include "engine/ov_audio_engine.h"
#include "platform/audio/fake_audio_session.h"
#include "platform/core/console.h"
#include "tests/support/temp_home.h"

#include <QDateTime>
#include <QEventLoop>
#include <QTimer>

#include <memory>

namespace bench {

// How often the engine said its buffer grew (its console lines), main thread.
inline int g_growthsSaid = 0;

// Runs the event loop for a while (the engine's device poll included) without waking it more than it wakes
// by itself.
inline void runEventsFor(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000.0), &loop, &QEventLoop::quit);
    loop.exec();
}

// The engine over device with its graph set up, as the main screen leaves it before START LISTENING; null
// when it did not load. files: the recorder's raw files (null: the codecs).
inline std::unique_ptr<Aurivander::OVAudioEngine>
loadedEngine(std::shared_ptr<platform::audio::AudioDevice> device,
             std::shared_ptr<platform::graph::AudioFileFactory> files = {})
{
    namespace audio = platform::audio;
    // The engine's own lines are not printed; those that say the buffer grew are counted.
    platform::Console::setSink([](platform::Console::Kind, const QString& line) {
        if (line.contains(QStringLiteral("buffer grew")))
            ++g_growthsSaid;
    });
    auto session = std::make_shared<audio::FakeAudioSession>();
    audio::AudioRoute route;
    route.outputs.push_back(
        {audio::PortType::Headphones, QStringLiteral("Headphones"), QStringLiteral("headphones"), 2, {}, {}});
    route.inputs.push_back(
        {audio::PortType::BuiltInMic, QStringLiteral("Microphone"), QStringLiteral("microphone"), 1, {}, {}});
    session->setRoute(route);
    auto engine = std::make_unique<Aurivander::OVAudioEngine>(Aurivander::OVAudioEngine::Parts{
        std::move(device), std::move(session), std::move(files), {}, {},
        [] { return QDateTime::currentDateTime(); }});
    engine->setupSession();
    // The device opens on the engine's control thread: the set-up is waited for here.
    QEventLoop wait;
    bool answered = false;
    engine->setupAudioGraph([&](bool) {
        answered = true;
        wait.quit();
    });
    if (!answered)
        wait.exec();
    if (!engine->isLoaded)
        return nullptr;
    return engine;
}

// Counts how often the engine's buffer grew, as the engine says it (its latency figure also moves with what
// the server holds between changes of buffer).
struct LatencyWatch
{
    int growths = 0;

    void runFor(const Aurivander::OVAudioEngine&, double seconds)
    {
        const int said = g_growthsSaid;
        runEventsFor(seconds);
        growths += g_growthsSaid - said;
    }
};

} // namespace bench
