/*
 * Keeps the process-wide sample rate and buffer-length step in atomics, so any thread reads or
 * sets them without a lock; frame counts and buffer duration are derived on each call.
 */
#include "platform/graph/settings.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace platform::graph {

namespace {
std::atomic<double> gSampleRate{48000.0};
// Starts at Medium, which frames() turns into 128 frames.
std::atomic<int> gBufferStep{static_cast<int>(Settings::BufferLength::Medium)};
} // namespace

double Settings::sampleRate()
{
    return gSampleRate.load();
}

void Settings::setSampleRate(double sampleRate)
{
    if (std::isfinite(sampleRate) && sampleRate >= 8000.0 && sampleRate <= 384000.0)
        gSampleRate.store(sampleRate);
}

Settings::BufferLength Settings::bufferLength()
{
    return static_cast<BufferLength>(gBufferStep.load());
}

void Settings::setBufferLength(BufferLength length)
{
    // Out-of-range steps are clamped to 0 to 7 rather than refused.
    gBufferStep.store(std::clamp(static_cast<int>(length), 0, 7));
}

int Settings::frames(BufferLength length)
{
    // Step k gives 2^(k+5): Medium (2) is 1 << 7 = 128 frames, Longest (7) is 4096.
    return 1 << (std::clamp(static_cast<int>(length), 0, 7) + 5);
}

int Settings::bufferFrames()
{
    return frames(bufferLength());
}

double Settings::ioBufferDuration()
{
    // At 48000 Hz and Medium, 128 / 48000 is about 2.7 ms.
    return bufferFrames() / sampleRate();
}

} // namespace platform::graph
