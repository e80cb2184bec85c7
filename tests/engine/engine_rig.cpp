/*
 * Runs the whole engine in tests over offline and scripted audio edges, and holds small helpers
 * the engine tests share. A Rig fixes the shared sample rate and wires an offline device behind a
 * held device and a fake session. restart() then builds the engine from those parts, and load(),
 * listenToTone(), record() and runToEnd() drive it in the order a test needs. With
 * Delivery::Manual, events and notices wait in the rig's own queue, which restart() and the
 * destructor drain. HeldRecovery installs a process-wide hook that blocks the recovery look until
 * release(); the hook shares its state through a shared pointer, so it stays valid after the
 * object is gone.
 */
#include "engine_rig.h"

#include "engine/recording_conversions.h"
#include "platform/audio/codec_file_factory.h"
#include "platform/core/app_paths.h"
#include "platform/graph/settings.h"

#include <QDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace engine_test {

using namespace platform::audio;

// The output's uid is its name lowercased, so "Headphones" gives "headphones"; the input is always
// a mono built-in microphone.
AudioRoute routeWith(PortType type, const QString& name)
{
    AudioRoute route;
    route.outputs.push_back(AudioPort{type, name, name.toLower(), 2, {}, {}});
    route.inputs.push_back(AudioPort{
        PortType::BuiltInMic, QStringLiteral("Microphone"), QStringLiteral("microphone"), 1, {}, {}});
    return route;
}

QDateTime recordingTime()
{
    return QDateTime(QDate(2031, 2, 3), QTime(14, 5));
}

Rig::Rig(OVAudioEngine::Converter convert, Delivery delivery) : converter(std::move(convert))
{
    // The dispatcher must be chosen before the session is made, since the session is built over
    // it; left null, both use the main queue.
    if (delivery == Delivery::Manual)
        dispatcher = &queue;
    platform::graph::Settings::setSampleRate(kRate);
    offline = std::make_shared<OfflineDevice>();
    device = std::make_shared<HeldDevice>(offline);
    session =
        dispatcher ? std::make_shared<FakeAudioSession>(*dispatcher) : std::make_shared<FakeAudioSession>();
    session->setRoute(routeWith(PortType::Headphones, QStringLiteral("Headphones")));
    session->setInputSampleRate(kRate);
    restart();
}

void Rig::restart(bool awaitRecovery)
{
    // The old engine goes before the new one is built, so two engines never hold the device and
    // session at once.
    engine.reset();
    engine = std::make_unique<OVAudioEngine>(OVAudioEngine::Parts{
        device, session, files, converter, dispatcher, recordingTime, [this] { return flowSeconds; }});
    if (!awaitRecovery)
        return;
    ASSERT_TRUE(waitUntil(
        [this] {
            // With manual delivery nothing reaches the engine unless the queue is drained, so each
            // poll drains it or recovery could never be seen to end.
            if (dispatcher)
                queue.drain();
            return !engine->isRecovering();
        },
        20000))
        << "the look for an earlier run's recordings never ended";
}

struct HeldRecovery::State
{
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool reached = false;
    bool released = false;
};

HeldRecovery::HeldRecovery() : state_(std::make_shared<State>())
{
    Aurivander::RecordingConversions::recoveryHookForTests = [state = state_] {
        std::unique_lock lock(state->mutex);
        // Set before waiting, so reached() turns true while the look is held.
        state->reached = true;
        state->changed.wait_for(lock, std::chrono::seconds(30), [&] { return state->released; });
    };
}

HeldRecovery::~HeldRecovery()
{
    // Releasing first wakes a look still waiting before the hook is cleared.
    release();
    Aurivander::RecordingConversions::recoveryHookForTests = {};
}

void HeldRecovery::release()
{
    const std::lock_guard lock(state_->mutex);
    state_->released = true;
    state_->changed.notify_all();
}

bool HeldRecovery::reached() const
{
    const std::lock_guard lock(state_->mutex);
    return state_->reached;
}

Rig::~Rig()
{
    engine.reset();
    // What the engine queued is dropped with it; let it run now, so that no test inherits it.
    queue.drain();
    testing_support::drainEvents();
    // A test may change the shared sample rate; the next rig starts from kRate.
    platform::graph::Settings::setSampleRate(kRate);
}

void Rig::load()
{
    engine->setupSession();
    engine->setupAudioGraph();
    ASSERT_TRUE(engine->isLoaded);
}

void Rig::listenToTone(double inputRate)
{
    session->setInputSampleRate(inputRate);
    OfflineDevice::Source source;
    source.signal = OfflineDevice::Signal::Sine;
    source.frequencyHz = 1000.0;
    offline->setSource(source);
    offline->setSpeed(10.0);
    load();
    engine->startListening(true);
    std::string error;
    // Frames flow only once the held device is released, after listening has started.
    ASSERT_TRUE(device->release(error)) << error;
}

void Rig::record(double seconds)
{
    std::string error;
    ASSERT_TRUE(engine->recorder->reset(error)) << error;
    ASSERT_TRUE(engine->recorder->record(error)) << error;
    // The recorder is driven directly, so the notice the record button would raise is sent by
    // hand.
    engine->notifySubscribers(AudioEngineEvent::startRecording);
    ASSERT_TRUE(waitUntil([&] { return engine->recorder->recordedDuration() >= seconds; }));
}

void Rig::spy()
{
    for (auto event : {AudioEngineEvent::startRecording, AudioEngineEvent::stopRecording,
                       AudioEngineEvent::startEngine, AudioEngineEvent::stopEngine,
                       AudioEngineEvent::routingChanged, AudioEngineEvent::conversionCompleted})
        engine->subscribe(event, QStringLiteral("spy"), [this, event] { events.push_back(event); });
}

void Rig::runToEnd()
{
    std::string error;
    ASSERT_TRUE(device->release(error)) << error;
    ASSERT_TRUE(offline->waitUntilDone(30.0));
}

QString documentsFile(const QString& name)
{
    return platform::AppPaths::documents() + QLatin1Char('/') + name;
}

QStringList rawFiles()
{
    return QDir(platform::AppPaths::documents() + QStringLiteral("/recordings")).entryList(QDir::Files);
}

double durationOf(const QString& path)
{
    std::string error;
    // An unreadable file gives -1.
    return probeDurationSeconds(path.toStdString(), error).value_or(-1.0);
}

double rms(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(x[i]) * static_cast<double>(x[i]);
    // For the values 3 and 4 this gives sqrt(12.5), about 3.54; an empty range divides zero by
    // zero.
    return std::sqrt(sum / static_cast<double>(to - from));
}

double dB(double ratio)
{
    // A ratio of 0.5 gives about -6.02 dB; a ratio of 0 gives minus infinity.
    return 20.0 * std::log10(ratio);
}

} // namespace engine_test
