#include "platform/audio/capture_gap_check.h"

#include <algorithm>

namespace platform::audio {

void CaptureGapCheck::start(double rate, std::uint64_t startUs)
{
    rate_ = rate;
    startUs_ = startUs;
    capturedAtReport_ = 0;
    forget();
}

void CaptureGapCheck::forget()
{
    haveFloor_ = false;
    pending_ = false;
}

bool CaptureGapCheck::report(std::uint64_t reportUs, double heldFrames, std::uint64_t capturedFrames)
{
    if (reportUs < startUs_)
        return false;
    const double produced = static_cast<double>(reportUs - startUs_) * 1e-6 * rate_;
    const double gap = produced - heldFrames - static_cast<double>(capturedFrames);
    // The first gap is taken once capture flows: before, the source may not have started yet.
    const bool flowing = capturedFrames > capturedAtReport_;
    capturedAtReport_ = capturedFrames;
    if (!haveFloor_) {
        if (!flowing)
            return false;
        haveFloor_ = true;
        floor_ = gap;
        floorUs_ = reportUs;
        pending_ = false;
        return false;
    }
    // The floor may rise as slowly as a slow source clock moves it.
    const double drift = static_cast<double>(reportUs > floorUs_ ? reportUs - floorUs_ : 0) * 1e-6 * rate_ *
                         kClockDriftAllowance;
    floorUs_ = reportUs;
    floor_ = std::min(gap, floor_ + drift);
    const double excess = gap - floor_;
    const bool beyond = excess > kLossToleranceSeconds * rate_;
    const bool lost = beyond && pending_;
    if (lost)
        floor_ += std::min(excess, pendingExcess_);
    pending_ = beyond && !pending_;
    pendingExcess_ = excess;
    return lost;
}

} // namespace platform::audio
