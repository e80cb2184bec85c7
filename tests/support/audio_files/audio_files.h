#pragma once

#include <QString>

namespace testing_support {

// The value of frame i of a ramp of n frames: i / n, so each frame tells where it came from.
inline float ramp(long i, long n)
{
    return static_cast<float>(i) / static_cast<float>(n);
}

// A mono 32-bit float WAV of a ramp of frames frames.
bool writeRamp(const QString& path, double sampleRate, long frames);
// A mono M4A (AAC) at sampleRate holding a sine of frequencyHz at half scale (0 Hz: silence) for seconds.
bool writeM4aTone(const QString& path, double sampleRate, double frequencyHz, double seconds);

} // namespace testing_support
