#pragma once

#include <array>

namespace platform::audio {

// The latency of one side of a stream (capture or playback) as the server holds it, for the figure shown: what
// the buffers granted add (the estimate, known from the moment they are granted, and the least a frame can
// wait in them), and what the server's own reports show beyond it (its source's or sink's latency and the
// frames queued for the stream). What is added is the median of the last reports' excess over the estimate
// of their time, so the figure follows a change of buffers at once, in the right direction, and does not
// flicker with each report.
//
// Every figure is bounded: a report beyond kMostSeconds (no live stream waits that long; a number from a
// server's index that wrapped) or not finite is not taken, and the figure is never below zero nor above
// kMostSeconds. Nothing here allocates: the device runs it on its loop thread, which is also its audio thread.
class LatencyFigure
{
public:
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
    // The figure: the estimate, and the median of the reports' excess over it.
    double seconds() const;

private:
    double estimate_ = 0.0;
    std::array<double, kReports> differences_{};
    int count_ = 0; // reports held, at most kReports
    int next_ = 0;  // where the next one goes
};

} // namespace platform::audio
