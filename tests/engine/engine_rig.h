#pragma once

#include "engine/ov_audio_engine.h"
#include "platform/audio/fake_audio_session.h"
#include "platform/audio/held_device.h"
#include "platform/audio/offline_device.h"
#include "platform/core/main_queue.h"
#include "tests/support/console_capture.h"
#include "tests/support/event_wait/event_wait.h"
#include "tests/support/temp_home.h"

#include <QCoreApplication>
#include <QDateTime>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace engine_test {

using Aurivander::AudioEngineEvent;
using Aurivander::OVAudioEngine;

constexpr double kRate = 48000.0;

using testing_support::waitUntil;

// The whole engine over fake edges: the offline device (held until release()) and the scripted session, in a
// fresh home. The route starts with headphones plugged in; recordings are named after recordingTime().
struct Rig
{
    // Where the engine's events and the session's notices go: the Qt main queue, or `queue`, which the test
    // drains by hand to see exactly what was delivered by then.
    enum class Delivery { MainQueue, Manual };

    explicit Rig(OVAudioEngine::Converter convert = {}, Delivery delivery = Delivery::MainQueue);
    ~Rig();

    // The next run of the app in the same home: a new engine over the same edges (the old one goes first).
    // Returns once the start's look for what an earlier run left has handed over its conversions, unless
    // told not to wait for it.
    void restart(bool awaitRecovery = true);
    // setupSession() and setupAudioGraph(), as the main screen does when it loads; the graph must load.
    void load();
    // Listening to a 1000 Hz sine at ten times real time, the frames flowing.
    void listenToTone(double inputRate = kRate);
    // Records as the record button does, for about `seconds` of audio.
    void record(double seconds);
    // Subscribes under "spy" to every event and records what arrives, in order.
    void spy();
    // Starts the frames flowing and waits until a run of setLength() frames has ended.
    void runToEnd();
    const std::vector<float>& left() const { return offline->captured()[0]; }
    const std::vector<float>& right() const { return offline->captured()[1]; }

    testing_support::TempHome home;
    testing_support::ConsoleCapture console;
    platform::ManualQueue queue;
    platform::Dispatcher* dispatcher = nullptr; // &queue with Delivery::Manual; null: the main queue
    std::shared_ptr<platform::audio::OfflineDevice> offline;
    std::shared_ptr<platform::audio::HeldDevice> device;
    std::shared_ptr<platform::audio::FakeAudioSession> session;
    OVAudioEngine::Converter converter;
    std::shared_ptr<platform::graph::AudioFileFactory> files; // the recorder's raw files; null: the codecs
    std::unique_ptr<OVAudioEngine> engine;
    std::vector<AudioEngineEvent> events;
    // The engine's flow clock (seconds): it stands still until a test moves it.
    double flowSeconds = 0.0;
};

// The start's look for an earlier run's recordings, for the engines made while this lives, held where it
// first touches the disk, as a stalled recordings disk would hold it, until release() (or a generous bound,
// so that a look made on the main thread fails the test instead of hanging it).
class HeldRecovery
{
public:
    HeldRecovery();
    ~HeldRecovery();
    HeldRecovery(const HeldRecovery&) = delete;
    HeldRecovery& operator=(const HeldRecovery&) = delete;

    void release();
    // Whether a look has reached the held disk.
    bool reached() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// A test with a rig of its own.
class RigTest : public ::testing::Test
{
protected:
    explicit RigTest(Rig::Delivery delivery = Rig::Delivery::MainQueue) : rig({}, delivery) {}
    void loaded() { rig.load(); }
    Rig rig;
};

// The documents folder's file of that name; the raw files of the recorder's folder; a file's duration from
// its headers (-1 when unreadable).
QString documentsFile(const QString& name);
QStringList rawFiles();
double durationOf(const QString& path);

platform::audio::AudioRoute routeWith(platform::audio::PortType type, const QString& name);

// The rigs' engines name recordings after this time: a day whose month and day differ, far from midnight.
QDateTime recordingTime();

// Root-mean-square of x over [from, to).
double rms(const std::vector<float>& x, std::size_t from, std::size_t to);
double dB(double ratio);

} // namespace engine_test
