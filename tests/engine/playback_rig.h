#pragma once

#include "engine/playback_engine.h"
#include "platform/audio/fake_audio_session.h"
#include "platform/audio/offline_device.h"
#include "tests/support/console_capture.h"
#include "tests/support/event_wait/event_wait.h"
#include "tests/support/temp_home.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace playback_test {

using OVBasePackage::OVAudioEngineEvent;

constexpr double kRate = 48000.0;

using testing_support::waitUntil;
// Playback runs through whole files at a few times real time: its waits get a longer bound.
constexpr int kPlaybackWaitMs = 10000;

// Frame n of a ramp file carries (n + 1) / 2^20: exact in float, never 0, so a played frame tells its index.
float rampValue(std::int64_t frame);
std::int64_t rampIndex(float value);
// Writes a 2-channel 32-bit float WAV ramp of `frames` frames at `rate`.
QString writeRamp(const QString& path, std::int64_t frames, double rate);
// Writes a 2-channel 32-bit float WAV sine.
QString writeSine(const QString& path, double seconds, double rate, double freqHz, float amplitude);
// The frames of a file (left channel), read through the codecs.
std::vector<float> readLeft(const QString& path, double* sampleRate = nullptr);

// The playback engine over the offline device (at `speed` × real time) and the scripted session, in a
// fresh home; events recorded in order.
struct PlaybackRig
{
    explicit PlaybackRig(double speed = 4.0, double deviceRate = 0.0);
    ~PlaybackRig();
    void spy();
    int count(OVAudioEngineEvent event) const;
    // Stops the device; the captured output of the run (left channel) is then safe to read.
    const std::vector<float>& stopAndCapture();

    testing_support::TempHome home;
    testing_support::ConsoleCapture console;
    std::shared_ptr<platform::audio::OfflineDevice> offline;
    std::shared_ptr<platform::audio::FakeAudioSession> session;
    std::unique_ptr<OVBasePackage::OVAudioEngine> engine;
    std::vector<OVAudioEngineEvent> events;
};

} // namespace playback_test
