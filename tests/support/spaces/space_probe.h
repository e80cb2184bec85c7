#pragma once

#include "engine/ov_audio_engine.h"
#include "platform/audio/offline_device.h"
#include "platform/graph/audio_file.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace testing_support {

// The whole listening engine over the offline device, listening with gains 1 and one space applied as the
// main screen applies it (a fresh preset of that identifier, its strength set and applied). Each render
// builds a fresh engine, so no tail carries over. Needs a Qt application object and a home the engine may
// write into (a TempHome).
class SpaceProbe
{
public:
    using Output = std::vector<std::vector<float>>; // left, right
    using Configure = std::function<void(Aurivander::OVAudioEngine&)>;

    static constexpr double kRate = 48000.0;
    static constexpr double kPinkRms = 0.1; // -20 dBFS
    static constexpr std::int64_t kImpulseFrame = 4800;

    // The space's identifier ("none" for no space) at a strength, over `frames` of input: either the
    // reader's samples or the offline device's own signal. `configure` runs after the space is applied.
    static Output render(const QString& identifier, int strength, std::int64_t frames,
                         std::unique_ptr<platform::graph::AudioFileReader> reader,
                         const platform::audio::OfflineDevice::Source& source = {},
                         const Configure& configure = {});

    // One render in which the main thread changes what is heard: each change runs while the audio thread is
    // held before the block that starts at its second (blocks of 512 frames), as a click would between two
    // blocks. The render starts with `identifier` at strength 3.
    struct Change
    {
        double atSeconds = 0.0;
        Configure apply;
    };
    static Output renderWithChanges(const QString& identifier, double seconds,
                                    const platform::audio::OfflineDevice::Source& source,
                                    const std::vector<Change>& changes);
    // What the main screen does when a space (or "none", spaces off) is chosen at a strength.
    static void activate(Aurivander::OVAudioEngine& engine, const QString& identifier, int strength);

    struct Loudness
    {
        double db = 0.0;   // steady-state RMS of the output against the input's, both channels
        float peak = 0.0f; // the largest output sample
    };
    // Pink noise at -20 dBFS: the first `settleSeconds` build up the tail, the rest is measured. The dry
    // path's own level ("none") is the one a space is held to.
    static Loudness pinkLoudness(const QString& identifier, int strength, double seconds = 14.0,
                                 double settleSeconds = 7.0);

    // The space's response to a click at kImpulseFrame, `seconds` long.
    static Output impulseResponse(const QString& identifier, int strength, double seconds);
    // Reverberation time (to -60 dB) of an impulse response, from its backward-integrated energy fitted
    // between -5 and -25 dB; the first 10 ms after the click (the dry path) are left out. 0 without a tail.
    static double decaySeconds(const Output& response);
};

} // namespace testing_support
