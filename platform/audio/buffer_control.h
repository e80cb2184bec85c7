#pragma once

#include <array>
#include <cstddef>

namespace platform::audio {

// Which period a device asks its server for, from the break-ups the server reports. The periods are levels,
// each half again the one below, from a floor (what a busy desktop keeps) to a ceiling. A break-up moves up a
// level. Once the server has kept up for a quiet spell the device steps back down, a level at a time, a
// sixth of a spell apart. A level where the sound broke up is tried again only after longer quiet: two
// spells after one break-up there, four after two, and so on (a level that never broke waits one). A level
// the machine does not hold is tried ever more rarely, so a load that comes and goes costs one break-up, not
// one each time the buffer comes back down, and a machine that does not keep the floor even when idle
// settles a level above it. After each change the buffer settles for a moment before break-ups count again
// (a new buffer can miss a period while it fills).
//
// Plain arithmetic on times it is handed (seconds, any monotonic clock); nothing here allocates, so the
// device runs it on its loop thread, which is also its audio thread.
class BufferControl
{
public:
    static constexpr int kMaxLevels = 12;
    // A level's wait stops doubling here (64 spells: half an hour at the app's spell).
    static constexpr int kMostDoublings = 6;

    // main thread, the device not running: the levels from floorFrames (at least 1) up to ceilingFrames,
    // the quiet spell and the settling time; the control starts at the floor with nothing broken
    void configure(std::size_t floorFrames, std::size_t ceilingFrames, double quietSpellSeconds,
                   double settleSeconds);
    // The quiet spell alone (the break-ups seen and the level in use stay).
    void setQuietSpell(double seconds) { quietSpell_ = seconds > 0.0 ? seconds : 0.0; }

    // The device starts (again) at the level in use: the quiet spell counts from now.
    void start(double now);
    // One look at the server, brokeUp when it reported a break-up since the last look. Returns the period
    // to ask for now when the level changed, 0 when it stays.
    std::size_t look(double now, bool brokeUp);

    std::size_t period() const { return levels_[static_cast<std::size_t>(level_)]; }
    int level() const { return level_; }
    int levelCount() const { return count_; }
    std::size_t periodAt(int level) const { return levels_[static_cast<std::size_t>(level)]; }
    // The break-ups seen at a level since configure() (counted up to kMostDoublings).
    int breaksAt(int level) const { return breaks_[static_cast<std::size_t>(level)]; }
    // How long the server must have kept up before a level is tried again: a spell, doubled for each
    // break-up there.
    double waitBefore(int level) const;

private:
    std::array<std::size_t, kMaxLevels> levels_{};
    std::array<int, kMaxLevels> breaks_{};
    int count_ = 1;
    int level_ = 0;
    double quietSpell_ = 30.0;
    double settle_ = 1.0;
    double lastBreak_ = 0.0;  // or the start
    double lastChange_ = 0.0; // or the start
    double settleUntil_ = 0.0;
};

} // namespace platform::audio
