/*
 * Shared helpers for the graph tests: a source node that makes a sine or seeded noise, a fixed
 * chain of effect nodes, and routines that render, write and read stereo audio. `ListeningChain`
 * links its nodes in series from the given input to `output`. Its constructor calls `identity()`,
 * so a new chain passes the signal through; `allActive()` then gives every stage real settings.
 * `renderManual` switches the engine to manual rendering, starts it and pulls blocks until it has
 * the requested frames. `writeNoiseFile` and `readFile` move the same planar float layout to and
 * from a WAV file.
 */
#pragma once

#include "platform/audio/device_host.h"
#include "platform/audio/offline_device.h"
#include "platform/graph/amplitude_tap.h"
#include "platform/graph/audio_engine.h"
#include "platform/graph/filters.h"
#include "platform/graph/mixer.h"
#include "platform/graph/reverb_nodes.h"
#include "platform/graph/settings.h"
#include "tests/support/wav/wav_files.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace aur::test {

using namespace platform::graph;
using platform::audio::DeviceHost;
using platform::audio::OfflineDevice;

// A source node for manual renders: a sine, or seeded noise.
class TestSource final : public Node
{
public:
    // The constructor is private, so only these factories create instances; `std::make_shared`
    // cannot reach a private constructor, which is why `new` is used here.
    static std::shared_ptr<TestSource> sine(double freqHz, float amplitude)
    {
        auto s = std::shared_ptr<TestSource>(new TestSource);
        s->freq_ = freqHz;
        s->amp_ = amplitude;
        return s;
    }
    static std::shared_ptr<TestSource> noise(float amplitude)
    {
        // Noise reuses the sine factory with a frequency of 0, keeps the amplitude, and then sets
        // the noise flag.
        auto s = sine(0.0, amplitude);
        s->noise_ = true;
        return s;
    }

protected:
    void process(float* const* io, int n) noexcept override
    {
        // `frame_` keeps counting across calls, so the sine phase continues from block to block
        // whatever the block size.
        for (int i = 0; i < n; ++i, ++frame_) {
            float v;
            if (noise_) {
                // This is an xorshift32 step with shifts 13, 17 and 5. From a nonzero seed the
                // state never becomes 0. Dividing by 2^31 maps it to [0, 2), and subtracting 1
                // gives [-1, 1), which is then scaled by the amplitude.
                state_ ^= state_ << 13;
                state_ ^= state_ >> 17;
                state_ ^= state_ << 5;
                v = amp_ * (static_cast<float>(state_) / 2147483648.0f - 1.0f);
            } else {
                // The phase is 2π·f·frame/sampleRate; with f = 0 every sample is 0.
                v = amp_ * static_cast<float>(std::sin(2 * 3.14159265358979323846 * freq_ *
                                                       static_cast<double>(frame_) / sampleRate()));
            }
            // Both channels get the same value.
            io[0][i] = v;
            io[1][i] = v;
        }
    }

private:
    TestSource() = default;
    double freq_ = 0;
    float amp_ = 0;
    bool noise_ = false;
    // The fixed seed makes every noise source produce the same sequence, so renders can be
    // compared exactly.
    std::uint32_t state_ = 777;
    std::int64_t frame_ = 0;
};

// The listening chain, node for node, made on a given input.
struct ListeningChain
{
    explicit ListeningChain(std::shared_ptr<Node> input)
    {
        silencer = std::make_shared<Mixer>(std::vector<std::shared_ptr<Node>>{input});
        micTracker = std::make_shared<Mixer>(std::vector<std::shared_ptr<Node>>{silencer});
        voice1 = std::make_shared<HighPassFilter>(micTracker);
        voice2 = std::make_shared<PeakingEqualizer>(voice1);
        voice4 = std::make_shared<LowPassFilter>(voice2);
        std::shared_ptr<Node> last = voice4;
        // The six bands run in series after `voice4`, each one fed by the one before it.
        for (auto& eq : bands) {
            eq = std::make_shared<PeakingEqualizer>(last);
            last = eq;
        }
        room = std::make_shared<SystemReverb>(last, 0.5f);
        reverb2 = std::make_shared<Reverb2Unit>(room);
        costello = std::make_shared<CostelloReverb>(reverb2);
        flat = std::make_shared<FlatFrequencyResponseReverb>(costello, 0.5f, 0.1f);
        booster = std::make_shared<Fader>(flat, 1.0f);
        mixer = std::make_shared<Mixer>(std::vector<std::shared_ptr<Node>>{booster});
        output = std::make_shared<Mixer>(std::vector<std::shared_ptr<Node>>{mixer});
        identity();
    }
    // Every effect passes the signal through: what a freshly built graph does.
    void identity()
    {
        silencer->setVolume(1.0f);
        // The three voice filters are bypassed, so they pass the signal unchanged.
        for (auto* f : std::initializer_list<EffectNode*>{voice1.get(), voice2.get(), voice4.get()})
            f->bypass();
        for (auto& eq : bands)
            eq->bypass();
        room->stop();
        // `Reverb2Unit` is not bypassed; instead it gets a dry-wet mix of 0.
        reverb2->setParameter(Reverb2Unit::DryWetMix, 0.0f);
        costello->bypass();
        flat->bypass();
        booster->setGain(1.0f);
    }
    // Everything running, with non-trivial settings.
    void allActive()
    {
        voice1->setCutoffFrequency(400);
        voice1->setResonance(0.6f);
        voice1->start();
        voice2->setGain(2.0f);
        voice2->start();
        voice4->setCutoffFrequency(8000);
        voice4->setResonance(0.6f);
        voice4->start();
        // There are six centres, one for each band. The gain alternates, 0.5 for even indices and
        // 2.0 for odd ones: 60 Hz gets 0.5 and 250 Hz gets 2.0.
        const float centres[] = {60, 250, 1000, 2500, 6000, 12000};
        for (std::size_t i = 0; i < bands.size(); ++i) {
            bands[i]->setCenterFrequency(centres[i]);
            bands[i]->setGain(i % 2 ? 2.0f : 0.5f);
            bands[i]->start();
        }
        room->setDryWetMix(0.3f);
        room->start();
        reverb2->setParameter(Reverb2Unit::DryWetMix, 40.0f);
        reverb2->start();
        costello->setFeedback(0.8f);
        costello->setCutoffFrequency(1603);
        costello->start();
        flat->setReverbDuration(3.32f);
        flat->start();
        // The two channels get different gains, so left and right stop matching.
        booster->setLeftGain(4.0f);
        booster->setRightGain(3.0f);
    }

    std::shared_ptr<Mixer> silencer, micTracker;
    std::shared_ptr<HighPassFilter> voice1;
    std::shared_ptr<PeakingEqualizer> voice2;
    std::shared_ptr<LowPassFilter> voice4;
    std::array<std::shared_ptr<PeakingEqualizer>, 6> bands;
    std::shared_ptr<SystemReverb> room;
    std::shared_ptr<Reverb2Unit> reverb2;
    std::shared_ptr<CostelloReverb> costello;
    std::shared_ptr<FlatFrequencyResponseReverb> flat;
    std::shared_ptr<Fader> booster;
    std::shared_ptr<Mixer> mixer, output;
};

// Renders numFrames in manual mode in blocks of `block` frames; returns the two output channels.
inline std::array<std::vector<float>, 2> renderManual(AudioEngine& engine, std::int64_t numFrames, int block,
                                                      double rate = 48000.0)
{
    std::string error;
    // These use EXPECT rather than ASSERT, so a failure is reported but the function still runs
    // and returns its buffers.
    EXPECT_TRUE(engine.enableManualRenderingMode(rate, block, error)) << error;
    EXPECT_TRUE(engine.start(error)) << error;
    std::array<std::vector<float>, 2> out;
    // The two block buffers are reused for every render call, and the engine writes into them
    // through `io`.
    std::vector<float> l(static_cast<std::size_t>(block)), r(static_cast<std::size_t>(block));
    float* io[2] = {l.data(), r.data()};
    for (std::int64_t done = 0; done < numFrames;) {
        // The last block may be shorter. For example, 1000 frames in blocks of 256 render as 256,
        // 256, 256 and 232.
        const int n = static_cast<int>(std::min<std::int64_t>(block, numFrames - done));
        EXPECT_EQ(engine.renderOffline(n, io, 2), AudioEngine::RenderStatus::Success);
        // Only the `n` frames rendered in this pass are appended, not the whole buffer.
        out[0].insert(out[0].end(), l.begin(), l.begin() + n);
        out[1].insert(out[1].end(), r.begin(), r.begin() + n);
        done += n;
    }
    return out;
}

// Writes `frames` of seeded stereo noise into a float WAV file.
inline void writeNoiseFile(const std::string& path, std::int64_t frames, float amplitude,
                           double rate = 48000.0)
{
    WavFiles files;
    std::string error;
    auto writer = files.createWriter(path, {rate, 2}, error);
    ASSERT_TRUE(writer) << error;
    std::vector<float> l(static_cast<std::size_t>(frames)), r(static_cast<std::size_t>(frames));
    // A linear congruential generator with a fixed seed, so each file with the same length and
    // amplitude has the same samples. `state >> 8` keeps 24 bits; dividing by 2^23 and subtracting
    // 1 gives [-1, 1).
    std::uint32_t state = 4242;
    for (std::size_t i = 0; i < l.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        l[i] = amplitude * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
        // The right channel is −0.5 times the left, so the two channels differ while each stays
        // determined by the other.
        r[i] = -0.5f * l[i];
    }
    const float* ch[2] = {l.data(), r.data()};
    ASSERT_TRUE(writer->write(ch, frames));
    ASSERT_TRUE(writer->close());
}

// Returns two empty channels if the file cannot be opened. For a mono file, `min(1, channels - 1)`
// is 0, so channel 0 fills both outputs.
inline std::array<std::vector<float>, 2> readFile(const std::string& path)
{
    WavFiles files;
    std::string error;
    auto reader = files.openReader(path, error);
    std::array<std::vector<float>, 2> out;
    if (!reader)
        return out;
    const auto n = reader->lengthFrames();
    const int channels = reader->format().channels;
    std::vector<std::vector<float>> planes(static_cast<std::size_t>(channels),
                                           std::vector<float>(static_cast<std::size_t>(n)));
    std::vector<float*> ptrs;
    for (auto& p : planes)
        ptrs.push_back(p.data());
    reader->read(ptrs.data(), n);
    out[0] = planes[0];
    out[1] = planes[static_cast<std::size_t>(std::min(1, channels - 1))];
    return out;
}

} // namespace aur::test
