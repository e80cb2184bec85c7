/*
 * Drives the whole listening engine over an offline device to measure how a space shapes sound.
 * render and renderWithChanges set the global sample rate and fill an offline device with input,
 * then hand it to listen. listen builds a fresh engine, applies the space through activate,
 * releases the device and collects the captured stereo. pinkLoudness and impulseResponse feed pink
 * noise or a click through render, and decaySeconds reads a reverberation time from such a
 * response; an empty output marks a failed run.
 */
#include "tests/support/spaces/space_probe.h"

#include "engine/space.h"
#include "platform/audio/fake_audio_session.h"
#include "platform/audio/held_device.h"
#include "platform/graph/settings.h"
#include "tests/support/spaces/memory_reader.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace testing_support {

using Aurivander::OVAudioEngine;
namespace audio = platform::audio;

namespace {

std::shared_ptr<Aurivander::Space> freshSpace(const QString& identifier)
{
    using namespace Aurivander;
    // New instances are made on each call, so one render's preset changes never reach the next. An
    // identifier none of them has, such as "none", gives NoSpace.
    const std::vector<std::shared_ptr<Space>> all = {
        std::make_shared<RoomSpace>(),       std::make_shared<CaveSpace>(),
        std::make_shared<OuterSpaceSpace>(), std::make_shared<CastleSpace>(),
        std::make_shared<UnderWaterSpace>(), std::make_shared<FunHouseSpace>()};
    for (const auto& space : all)
        if (space->identifier == identifier)
            return space;
    return std::make_shared<NoSpace>();
}

} // namespace

namespace {

constexpr int kBlock = 512;

// The listening engine over `offline` with the space applied, then `configure`; each change runs while the
// audio thread is held before the block that starts at its second.
SpaceProbe::Output listen(const std::shared_ptr<audio::OfflineDevice>& offline, const QString& identifier,
                          int strength, const SpaceProbe::Configure& configure,
                          const std::vector<SpaceProbe::Change>& changes)
{
    offline->setBlockSizes({kBlock});
    // The audio thread renders up to `allowed` blocks, then waits at the gate until the main thread has
    // made the next change.
    auto allowed = std::make_shared<std::atomic<std::int64_t>>(std::numeric_limits<std::int64_t>::max());
    auto rendered = std::make_shared<std::atomic<std::int64_t>>(0);
    if (!changes.empty()) {
        // With changes, nothing may render until the first change's block is allowed. The gate
        // refuses a block once rendered reaches allowed.
        allowed->store(0);
        offline->setRenderGate([allowed, rendered] {
            if (rendered->load() >= allowed->load())
                return false;
            rendered->fetch_add(1);
            return true;
        });
    }
    auto device = std::make_shared<audio::HeldDevice>(offline);
    auto session = audio::FakeAudioSession::withHeadphones(SpaceProbe::kRate);
    OVAudioEngine engine({device, session, {}, {}, {}});
    engine.setupSession();
    engine.setupAudioGraph();
    // A graph that failed to load gives an empty output, which callers read as a failed run.
    if (!engine.isLoaded)
        return {};
    engine.startListening(false);
    SpaceProbe::activate(engine, identifier, strength);
    if (configure)
        configure(engine);
    std::string error;
    // Setup and configure all run before the held device is released. A failed release ends with
    // an empty output.
    if (!device->release(error))
        return {};
    for (const SpaceProbe::Change& change : changes) {
        // The change's block is its time in frames divided by 512, truncated. At 1.0 s, 48000 /
        // 512 = 93.75 gives block 93, so the change lands after 93 blocks and before block 93
        // renders.
        const auto block = static_cast<std::int64_t>(change.atSeconds * SpaceProbe::kRate) / kBlock;
        allowed->store(block);
        // Waits until the audio thread has rendered every allowed block and stopped at the gate
        // before changing the engine.
        while (rendered->load() < block)
            std::this_thread::yield();
        change.apply(engine);
    }
    // Lifts the gate so the rest of the length renders without pause.
    allowed->store(std::numeric_limits<std::int64_t>::max());
    if (!offline->waitUntilDone(600.0))
        return {};
    SpaceProbe::Output out = offline->captured();
    engine.tearDown();
    return out;
}

} // namespace

SpaceProbe::Output SpaceProbe::render(const QString& identifier, int strength, std::int64_t frames,
                                      std::unique_ptr<platform::graph::AudioFileReader> reader,
                                      const audio::OfflineDevice::Source& source, const Configure& configure)
{
    platform::graph::Settings::setSampleRate(kRate);
    auto offline = std::make_shared<audio::OfflineDevice>();
    if (reader)
        offline->setReader(std::move(reader));
    else
        offline->setSource(source);
    offline->setLength(frames);
    return listen(offline, identifier, strength, configure, {});
}

void SpaceProbe::activate(OVAudioEngine& engine, const QString& identifier, int strength)
{
    const auto space = freshSpace(identifier);
    space->strength = strength;
    space->applyStrength();
    engine.activateSpace(*space);
}

SpaceProbe::Output SpaceProbe::renderWithChanges(const QString& identifier, double seconds,
                                                 const audio::OfflineDevice::Source& source,
                                                 const std::vector<Change>& changes)
{
    platform::graph::Settings::setSampleRate(kRate);
    auto offline = std::make_shared<audio::OfflineDevice>();
    offline->setSource(source);
    offline->setLength(static_cast<std::int64_t>(seconds * kRate));
    return listen(offline, identifier, 3, {}, changes);
}

SpaceProbe::Loudness SpaceProbe::pinkLoudness(const QString& identifier, int strength, double seconds,
                                              double settleSeconds)
{
    const auto frames = static_cast<std::int64_t>(seconds * kRate);
    const Output out = render(identifier, strength, frames,
                              std::make_unique<MemoryReader>(pinkNoise(frames, kPinkRms), kRate));
    Loudness result;
    if (out.size() < 2)
        return result;
    // The settle span is left out of the RMS: 14 s with 7 s of settling starts at frame 336000.
    const auto from = static_cast<std::size_t>(settleSeconds * kRate);
    double sum = 0.0;
    for (const auto& channel : out) {
        for (std::size_t i = from; i < channel.size(); ++i)
            sum += static_cast<double>(channel[i]) * channel[i];
        for (float v : channel)
            result.peak = std::max(result.peak, std::abs(v));
    }
    // This is the mean square over both channels, then its ratio to the input RMS in dB. An output
    // RMS of 0.05 against 0.1 gives about -6 dB.
    const double rms = std::sqrt(sum / static_cast<double>(2 * (out[0].size() - from)));
    result.db = 20.0 * std::log10(rms / kPinkRms);
    return result;
}

SpaceProbe::Output SpaceProbe::impulseResponse(const QString& identifier, int strength, double seconds)
{
    audio::OfflineDevice::Source click;
    click.signal = audio::OfflineDevice::Signal::Impulse;
    click.amplitude = 0.5f;
    click.impulseFrame = kImpulseFrame;
    return render(identifier, strength, static_cast<std::int64_t>(seconds * kRate), nullptr, click);
}

double SpaceProbe::decaySeconds(const Output& response)
{
    if (response.size() < 2)
        return 0.0;
    // Measurement starts 10 ms (480 frames) after the click at frame 4800, so at frame 5280,
    // leaving out the dry path.
    const auto start = static_cast<std::size_t>(kImpulseFrame + kRate / 100);
    const std::size_t n = response[0].size();
    if (n <= start + 1)
        return 0.0;
    // energy[i] holds the summed squares of both channels from frame start + i to the end. The
    // extra zero element ends the backward sum.
    std::vector<double> energy(n - start + 1, 0.0);
    for (std::size_t i = n; i-- > start;) {
        const double l = response[0][i], r = response[1][i];
        energy[i - start] = energy[i - start + 1] + l * l + r * r;
    }
    const double total = energy[0];
    // A silent tail, or a NaN sum, has no decay.
    if (!(total > 0.0))
        return 0.0;
    double t5 = -1.0;
    for (std::size_t i = 0; i + start < n; ++i) {
        // Both crossings come from one pass. The -5 dB time is kept, and at -25 dB the 20 dB span
        // is tripled to 60 dB, so crossings at 0.1 s and 0.5 s give 1.2 s.
        const double db = 10.0 * std::log10(energy[i] / total);
        if (t5 < 0.0 && db <= -5.0)
            t5 = static_cast<double>(i) / kRate;
        if (db <= -25.0)
            return (static_cast<double>(i) / kRate - t5) * 3.0;
    }
    return 0.0; // the response is too short to fall by 25 dB
}

} // namespace testing_support
