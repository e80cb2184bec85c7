// The control of the PulseAudio device's period on a made-up clock, against a made-up machine: break-ups
// at a level push its next try back (1, 2, 4 ... quiet spells), and after a load the buffer settles with no
// sawtooth of break-ups, on a machine that keeps the floor when idle and on one that does not.
#include "platform/audio/buffer_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using platform::audio::BufferControl;

namespace {

constexpr double kSpell = 30.0; // the app's quiet spell
constexpr double kSettle = 1.0; // and its settling time
constexpr double kLookEvery = 0.25;

BufferControl fiveToTwentyMs()
{
    BufferControl control;
    control.configure(240, 960, kSpell, kSettle); // 5 ms to 20 ms at 48 kHz, as the device asks
    return control;
}

// A machine as the device sees it: from `loadFrom` to `loadUntil` a load breaks up every level but the
// ceiling, half a second after it is in use and every half second after; when idle, the levels below
// `idleHolds` break up every two seconds they are in use (the period is too short for this machine).
struct Machine
{
    int idleHolds = 0;
    double loadFrom = 10.0;
    double loadUntil = 30.0;
    double until = 600.0;
};

struct History
{
    std::vector<double> breaks;  // when the machine broke the sound up
    std::vector<double> retries; // when a lower level was tried (the level went down)
    double belowIdleHolds = 0.0; // seconds after the load in use at a level the idle machine does not keep
    double aboveIdleHolds = 0.0; // and above the lowest it keeps
    int finalLevel = -1;
    std::vector<int> levels; // the level in use at each whole minute

    int breaksAfter(double t) const
    {
        int n = 0;
        for (double b : breaks)
            n += b >= t ? 1 : 0;
        return n;
    }
};

History run(BufferControl& control, const Machine& machine)
{
    History r;
    control.start(0.0);
    double inUseSince = 0.0;
    double lastBreak = 0.0;
    for (int step = 1; step * kLookEvery <= machine.until; ++step) {
        const double now = step * kLookEvery;
        const bool loaded = now >= machine.loadFrom && now < machine.loadUntil;
        const int level = control.level();
        const bool holds = loaded ? level == control.levelCount() - 1 : level >= machine.idleHolds;
        const double grace = loaded ? 0.5 : 2.0;
        const bool broke = !holds && now - std::max(inUseSince, lastBreak) >= grace;
        if (broke) {
            r.breaks.push_back(now);
            lastBreak = now;
        }
        if (control.look(now, broke) > 0) {
            inUseSince = now;
            if (control.level() < level)
                r.retries.push_back(now);
        }
        if (now >= machine.loadUntil && control.level() < machine.idleHolds)
            r.belowIdleHolds += kLookEvery;
        if (now >= machine.loadUntil && control.level() > machine.idleHolds)
            r.aboveIdleHolds += kLookEvery;
        if (step % static_cast<int>(60.0 / kLookEvery) == 0)
            r.levels.push_back(control.level());
    }
    r.finalLevel = control.level();
    return r;
}

std::string said(const History& r)
{
    std::string s = "break-ups at";
    for (std::size_t i = 0; i < r.breaks.size() && i < 20; ++i)
        s += " " + std::to_string(static_cast<int>(r.breaks[i])) + " s";
    s += r.breaks.size() > 20 ? " ..." : "";
    s += "; levels each minute:";
    for (std::size_t i = 0; i < r.levels.size() && i < 30; ++i)
        s += " " + std::to_string(r.levels[i]);
    return s;
}

} // namespace

TEST(BufferControl, LevelsRunFromTheFloorToTheCeilingHalfAgainEachStep)
{
    BufferControl control = fiveToTwentyMs();
    ASSERT_EQ(control.levelCount(), 5);
    const std::size_t expected[] = {240, 360, 540, 810, 960};
    for (int i = 0; i < control.levelCount(); ++i)
        EXPECT_EQ(control.periodAt(i), expected[i]) << i;
    EXPECT_EQ(control.period(), 240u);

    // A floor at the ceiling is one level; a floor of a frame still climbs.
    control.configure(960, 480, kSpell, kSettle);
    EXPECT_EQ(control.levelCount(), 1);
    EXPECT_EQ(control.look(5.0, true), 0u) << "no level above the ceiling";
    control.configure(1, 1u << 30, kSpell, kSettle);
    EXPECT_EQ(control.levelCount(), BufferControl::kMaxLevels);
    EXPECT_EQ(control.periodAt(BufferControl::kMaxLevels - 1), 1u << 30);
}

// Each time the floor is tried again and breaks up there, the quiet it waits for before the next try doubles:
// 2, 4, 8 ... spells (a level that never broke waits one), up to 64.
TEST(BufferControl, EachBreakUpAtALevelDoublesTheWaitBeforeItIsTriedAgain)
{
    BufferControl control = fiveToTwentyMs();
    EXPECT_DOUBLE_EQ(control.waitBefore(0), kSpell);
    Machine floorNeverHolds{1, 0.0, 0.0, 300.0 * kSpell};
    const History r = run(control, floorNeverHolds);
    ASSERT_GE(r.breaks.size(), 7u) << said(r);
    ASSERT_GE(r.retries.size(), 6u) << said(r);
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // The break-up that left the floor, and the try that came back to it.
        const double quiet = r.retries[i] - r.breaks[i];
        EXPECT_NEAR(quiet, kSpell * std::pow(2.0, static_cast<double>(i + 1)), kLookEvery) << said(r);
    }
    // Then it waits 64 spells between tries, no longer.
    EXPECT_DOUBLE_EQ(control.waitBefore(0), 64.0 * kSpell);
    EXPECT_EQ(control.breaksAt(0), BufferControl::kMostDoublings);
    EXPECT_EQ(control.breaksAt(1), 0) << "level 1 held throughout";
}

// After a twenty-second load the buffer comes back down, and the idle machine hears no sawtooth: where it
// keeps the floor, the buffer returns there with no further break-up; where it does not, the level below the
// lowest it keeps is tried at gaps that double (two tries in the three minutes after the load at most, where
// a buffer that always came back after one spell broke up once a minute) and the buffer stays on that level.
TEST(BufferControl, AfterALoadTheBufferSettlesWithNoSawtooth)
{
    const struct
    {
        int idleHolds;
        int mostBreaksInThreeMinutes;
    } cases[] = {{0, 0}, {1, 2}, {2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE("the idle machine keeps level " + std::to_string(c.idleHolds));
        BufferControl control = fiveToTwentyMs();
        const Machine machine{c.idleHolds, 10.0, 30.0, 30.0 + 20.0 * 60.0};
        const History r = run(control, machine);
        EXPECT_GE(r.breaks.size(), 1u) << "the load broke the sound up";
        EXPECT_LE(r.breaksAfter(machine.loadUntil) - r.breaksAfter(machine.loadUntil + 180.0),
                  c.mostBreaksInThreeMinutes)
            << said(r);
        std::vector<double> after;
        for (double b : r.breaks)
            if (b >= machine.loadUntil)
                after.push_back(b);
        if (c.idleHolds == 0) {
            EXPECT_TRUE(after.empty()) << said(r);
        }
        for (std::size_t i = 2; i < after.size(); ++i)
            EXPECT_GE(after[i] - after[i - 1], 1.9 * (after[i - 1] - after[i - 2])) << said(r);
        EXPECT_EQ(r.finalLevel, c.idleHolds) << said(r);
        // Nearly all the time after the load at the lowest level the machine keeps: the load's levels are
        // left within a few spells, and a level below is tried only for moments.
        const double afterLoad = machine.until - machine.loadUntil;
        EXPECT_LT(r.belowIdleHolds, 0.01 * afterLoad) << said(r);
        EXPECT_LT(r.aboveIdleHolds, 3.0 * kSpell) << said(r);
    }
}
