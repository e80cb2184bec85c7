#pragma once

#include <array>

namespace platform::audio {

// The latency of one side of a stream (capture or playback) as the server holds it, for the figure shown: what
// the buffers granted add (the estimate, known from the moment they are granted), corrected by what the
// server lists for the stream (its buffer and its source's or sink's latency). The correction is the median
// of the last listings' differences from the estimate of their time, so the figure follows a change of
// buffers at once, in the right direction, and does not flicker with each listing. On the capture side the
// estimate is also the least the figure is: the server delivers capture a fragment at a time, and lists
// nothing of it for a source that hands it over a fragment at once (a pipe's).
//
// Every figure is bounded: a report beyond kMostSeconds (no live stream waits that long; a number from a
// server's index that wrapped) or not finite is not taken, and the figure is never below zero nor above
// kMostSeconds. Nothing here allocates: the device runs it on its loop thread, which is also its audio thread.
class LatencyFigure
{
public:
    // estimateIsLeast: the figure never goes below the estimate (the capture side)
    explicit LatencyFigure(bool estimateIsLeast = false) : estimateIsLeast_(estimateIsLeast) {}

    static constexpr double kMostSeconds = 2.0;
    static constexpr int kReports = 8; // at the device's four reports a second, two seconds of them

    // The buffers granted changed: what they add. The reports so far stay (they are taken against the
    // estimate of their time).
    void setEstimate(double seconds);
    // Other streams: no report yet.
    void forget() { count_ = 0; }
    // One report of the server's: the side's latency it measured now. False when it was not taken.
    bool report(double seconds);

    double estimate() const { return estimate_; }
    int reports() const { return count_; }
    // The figure: the estimate, corrected by the median of the reports' differences from it.
    double seconds() const;

private:
    bool estimateIsLeast_ = false;
    double estimate_ = 0.0;
    std::array<double, kReports> differences_{};
    int count_ = 0; // reports held, at most kReports
    int next_ = 0;  // where the next one goes
};

} // namespace platform::audio
