#pragma once

#include <cstdint>

namespace platform::audio {

// Capture a server lost without a word, found against the clock. Neither the PulseAudio daemon nor PipeWire
// tells a client that capture overran the queue it keeps for it (the daemon drops what it cannot queue,
// PipeWire skips ahead: no overflow notice and no hole reach the stream). The loss shows in the server's
// timing reports: the frames the source produced since the start, less those the server still holds, less
// those the client read, is a gap that stays put while nothing is lost and grows by what is lost. A late
// reader only moves frames from "read" to "held". A single report can be off (taken late on the server's
// side): a gap beyond the tolerance counts as a loss only when the next report still sees it, and once.
//
// Plain arithmetic, no server: the PulseAudio device feeds it each report on its loop thread.
class CaptureGapCheck
{
public:
    // Capture lost unsaid, at least this long, is a loss (shorter gaps cannot be told from the jitter of the
    // server's reports).
    static constexpr double kLossToleranceSeconds = 0.05;
    // How far the server's capture clock may run slow against ours (parts per million) before the gap it
    // opens counts as a loss: real sound cards keep within a few hundred.
    static constexpr double kClockDriftAllowance = 1000e-6;

    // A run starts at startUs (monotonic microseconds) at this rate; nothing measured before it counts.
    void start(double rate, std::uint64_t startUs);
    // The source produced nothing for a while (paused, suspended): the gap is measured afresh once it runs.
    void forget();
    // One report, taken by the server at reportUs, with heldFrames of capture still with the server or the
    // client library, after capturedFrames were read since the start. True when it counts a loss.
    bool report(std::uint64_t reportUs, double heldFrames, std::uint64_t capturedFrames);

private:
    double rate_ = 0.0;
    std::uint64_t startUs_ = 0;
    std::uint64_t capturedAtReport_ = 0;
    bool haveFloor_ = false;
    double floor_ = 0.0; // frames: the least gap of a report since the start, allowing for drift
    std::uint64_t floorUs_ = 0;
    bool pending_ = false;       // the last report saw a gap beyond the tolerance ...
    double pendingExcess_ = 0.0; // ... this far beyond the floor (frames)
};

} // namespace platform::audio
