/*
 * Keeps a ring of the last reports' differences from the estimate and makes the shown figure from
 * their median, with every input and the result held within zero and kMostSeconds.
 */
#include "platform/audio/latency_figure.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform::audio {

namespace {

bool possible(double seconds)
{
    return std::isfinite(seconds) && seconds >= 0.0 && seconds <= LatencyFigure::kMostSeconds;
}

} // namespace

void LatencyFigure::setEstimate(double seconds)
{
    estimate_ = std::isfinite(seconds) ? std::clamp(seconds, 0.0, kMostSeconds) : 0.0;
}

bool LatencyFigure::report(double seconds)
{
    if (!possible(seconds))
        return false;
    // Stored as a difference, so a later setEstimate moves the figure at once; after eight reports
    // the oldest slot is overwritten.
    differences_[static_cast<std::size_t>(next_)] = seconds - estimate_;
    next_ = (next_ + 1) % kReports;
    count_ = std::min(count_ + 1, kReports);
    return true;
}

double LatencyFigure::seconds() const
{
    if (count_ == 0)
        return estimate_;
    // At most eight values: sorted in place by insertion.
    std::array<double, kReports> sorted = differences_;
    const auto n = static_cast<std::size_t>(count_);
    for (std::size_t i = 1; i < n; ++i)
        for (std::size_t j = i; j > 0 && sorted[j - 1] > sorted[j]; --j)
            std::swap(sorted[j - 1], sorted[j]);
    const double median = n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
    // Example: estimate 0.020, median −0.005 gives 0.015; on the capture side the negative median
    // counts as zero, giving 0.020.
    return std::clamp(estimate_ + (estimateIsLeast_ ? std::max(0.0, median) : median), 0.0, kMostSeconds);
}

} // namespace platform::audio
