#pragma once

namespace OVMicPackage {

// One equaliser point of a model: centre (or corner) frequency in Hz, gain in dB (0 leaves the band flat,
// positive boosts, negative cuts) and the band's Q.
struct MicProperties
{
    double frequency = 0.0;
    double gain = 0.0;
    double q = 0.0;

    friend bool operator==(const MicProperties&, const MicProperties&) = default;
};

} // namespace OVMicPackage
