/*
 * Helpers for the playback tests. They write stereo 32-bit float files holding a ramp or a sine,
 * read back the first channel of a file, and build a rig that joins an offline device, a fake
 * audio session and the engine. The ramp stores each frame's index in its sample value, so
 * rampIndex() maps played output back to the frames that produced it.
 */
#include "playback_rig.h"

#include "platform/audio/codec_file_factory.h"
#include "platform/graph/settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace playback_test {

using namespace platform::audio;

// Frame n is stored as (n + 1) / 2^20, so no ramp sample is zero and none looks like silence. The
// result is exact in float while n + 1 stays below 2^24. Example: frame 23999 gives 24000 /
// 1048576 ≈ 0.022888.
float rampValue(std::int64_t frame)
{
    return static_cast<float>(frame + 1) / 1048576.0f;
}

std::int64_t rampIndex(float value)
{
    // Undoes rampValue(). llround absorbs small errors before the 1 is taken off again.
    return static_cast<std::int64_t>(std::llround(static_cast<double>(value) * 1048576.0)) - 1;
}

namespace {

QString writeFrames(const QString& path, std::int64_t frames, double rate,
                    const std::function<float(std::int64_t)>& value)
{
    std::string error;
    auto writer = createSndfileWriter(path.toStdString(), {rate, 2}, SampleEncoding::Float32, error);
    EXPECT_TRUE(writer) << error;
    std::vector<float> block(4096);
    // Both channel pointers share one block, so left and right hold the same samples.
    const float* channels[2] = {block.data(), block.data()};
    for (std::int64_t done = 0; done < frames;) {
        // Writes in chunks of at most 4096 frames. For 48000 frames that is eleven full chunks and
        // a last one of 2944.
        const auto n = std::min<std::int64_t>(4096, frames - done);
        for (std::int64_t i = 0; i < n; ++i)
            block[static_cast<std::size_t>(i)] = value(done + i);
        EXPECT_TRUE(writer->write(channels, n));
        done += n;
    }
    EXPECT_TRUE(writer->close());
    return path;
}

} // namespace

QString writeRamp(const QString& path, std::int64_t frames, double rate)
{
    return writeFrames(path, frames, rate, rampValue);
}

QString writeSine(const QString& path, double seconds, double rate, double freqHz, float amplitude)
{
    // The frame count is truncated: 1.0 s at 44100 gives 44100 frames.
    return writeFrames(path, static_cast<std::int64_t>(seconds * rate), rate, [&](std::int64_t n) {
        return amplitude *
               static_cast<float>(std::sin(2.0 * std::numbers::pi * freqHz * static_cast<double>(n) / rate));
    });
}

std::vector<float> readLeft(const QString& path, double* sampleRate)
{
    CodecFileFactory files;
    std::string error;
    auto reader = files.openReader(path.toStdString(), error);
    if (!reader) {
        ADD_FAILURE() << error;
        return {};
    }
    if (sampleRate)
        *sampleRate = reader->format().sampleRate;
    const int channels = reader->format().channels;
    // Gives each channel its own 8192-frame buffer. Only channel 0 is kept.
    std::vector<std::vector<float>> data(static_cast<std::size_t>(channels), std::vector<float>(8192));
    std::vector<float*> pointers;
    for (auto& c : data)
        pointers.push_back(c.data());
    std::vector<float> left;
    for (;;) {
        const auto got = reader->read(pointers.data(), 8192);
        // Stops on the first read that returns no frames or a negative count.
        if (got <= 0)
            break;
        left.insert(left.end(), data[0].begin(), data[0].begin() + got);
    }
    return left;
}

PlaybackRig::PlaybackRig(double speed, double deviceRate)
{
    // The graph sample rate is set before the engine is built, and the destructor sets it again
    // after teardown.
    platform::graph::Settings::setSampleRate(kRate);
    offline = std::make_shared<OfflineDevice>();
    offline->setSpeed(speed);
    offline->setHasInput(false);
    // The device rate may differ from kRate, as when a 44.1 kHz file plays on a 48 kHz device.
    offline->setSampleRate(deviceRate);
    session = std::make_shared<FakeAudioSession>();
    engine = std::make_unique<OVBasePackage::OVAudioEngine>(
        OVBasePackage::OVAudioEngine::Parts{offline, session, {}, nullptr});
}

PlaybackRig::~PlaybackRig()
{
    // The engine goes first, then pending events are drained, so no queued engine work runs after
    // it is gone.
    engine.reset();
    testing_support::drainEvents(); // queued work of the engine is dropped with it
    platform::graph::Settings::setSampleRate(kRate);
}

void PlaybackRig::spy()
{
    // Records every event under the id "spy", in the order events are delivered.
    for (auto event : OVBasePackage::kAllOVAudioEngineEvents)
        engine->subscribe(event, QStringLiteral("spy"), [this, event] { events.push_back(event); });
}

int PlaybackRig::count(OVAudioEngineEvent event) const
{
    return static_cast<int>(std::count(events.begin(), events.end(), event));
}

const std::vector<float>& PlaybackRig::stopAndCapture()
{
    // Stops the engine's graph and returns the device's first captured channel by reference.
    engine->engine->stop();
    return offline->captured()[0];
}

} // namespace playback_test
