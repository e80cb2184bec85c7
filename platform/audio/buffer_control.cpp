/*
 * Builds a ladder of periods and moves along it. configure() fills the levels and clears the
 * break-ups, start() restarts the clocks, and look() climbs a level on a break-up or steps down
 * once the quiet earned below has passed. Every change pushes settleUntil_ forward, so look()
 * ignores all reports until the new buffer settles.
 */
#include "platform/audio/buffer_control.h"

#include <algorithm>

namespace platform::audio {

void BufferControl::configure(std::size_t floorFrames, std::size_t ceilingFrames, double quietSpellSeconds,
                              double settleSeconds)
{
    const std::size_t floor = std::max<std::size_t>(1, floorFrames);
    const std::size_t ceiling = std::max(floor, ceilingFrames);
    count_ = 0;
    // With floor 256 and ceiling 1024 the levels are 256, 384, 576, 864 and 1024, since 1296
    // passes the ceiling; the added 1 lets a floor of 1 grow, as 1 * 3 / 2 is 1.
    for (std::size_t frames = floor; count_ < kMaxLevels; frames = frames * 3 / 2 + (frames < 2 ? 1 : 0)) {
        // The last level is the ceiling itself, also when half again the level below would pass it.
        const bool last = frames >= ceiling || count_ == kMaxLevels - 1;
        levels_[static_cast<std::size_t>(count_++)] = last ? ceiling : frames;
        if (last)
            break;
    }
    breaks_.fill(0);
    level_ = 0;
    setQuietSpell(quietSpellSeconds);
    settle_ = std::max(0.0, settleSeconds);
    start(0.0);
}

void BufferControl::start(double now)
{
    lastBreak_ = now;
    lastChange_ = now;
    settleUntil_ = now + settle_;
}

double BufferControl::waitBefore(int level) const
{
    // At a 30 s spell, a level that broke twice waits 30 * 4 = 120 s.
    const int doublings = std::clamp(breaksAt(level), 0, kMostDoublings);
    return quietSpell_ * static_cast<double>(1 << doublings);
}

std::size_t BufferControl::look(double now, bool brokeUp)
{
    // While settling, a break-up is neither counted nor acted on, and no step down is taken.
    if (now < settleUntil_)
        return 0;
    int next = level_;
    if (brokeUp) {
        lastBreak_ = now;
        int& breaks = breaks_[static_cast<std::size_t>(level_)];
        // The break-up is charged to the level in use, so stepping back down to it later waits
        // longer; at the top level the count still grows but the level stays.
        breaks = std::min(breaks + 1, kMostDoublings);
        next = std::min(level_ + 1, count_ - 1);
    } else if (level_ > 0 && now - lastBreak_ >= waitBefore(level_ - 1) &&
               now - lastChange_ >= quietSpell_ / 6.0) {
        // Reached only once the level below has had its wait since the last break-up, and a sixth
        // of a spell has passed since the last change (5 s at a 30 s spell).
        next = level_ - 1;
    }
    if (next == level_)
        return 0;
    level_ = next;
    lastChange_ = now;
    settleUntil_ = now + settle_;
    return period();
}

} // namespace platform::audio
