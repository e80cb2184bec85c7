// The buffer's control kept per route for the life of the device, on a made-up clock: a route opened again
// (STOP and START, or a microphone picked and back) goes on at the level that held and with the waits its
// break-ups earned; another route, or the same one at other levels, starts at the floor.
#include "platform/audio/buffer_history.h"

#include <gtest/gtest.h>

#include <string>

using platform::audio::BufferControl;
using platform::audio::BufferHistory;

namespace {

constexpr double kRouteSpell = 30.0;
constexpr double kRouteSettle = 1.0;
const std::string kHeadphonesMicrophone = "/run/pulse/native\nheadphones\nmicrophone";
const std::string kHeadphonesHeadset = "/run/pulse/native\nheadphones\nheadset_mic";

BufferControl& openRoute(BufferHistory& history, const std::string& route, std::size_t floor = 240)
{
    return history.controlFor(route, floor, 960, kRouteSpell, kRouteSettle); // 5 ms to 20 ms at 48 kHz
}

// The floor breaks up as soon as it is tried (after its settling), `times` times: the control ends a level up,
// with the floor's wait doubled for each.
void breakAtTheFloor(BufferControl& control, double& now, int times)
{
    control.start(now);
    for (int i = 0; i < times; ++i) {
        ASSERT_EQ(control.level(), 0);
        now += kRouteSettle;
        ASSERT_GT(control.look(now, true), 0u) << "the floor broke up: a level up";
        if (i + 1 < times) {
            now += control.waitBefore(0);
            ASSERT_GT(control.look(now, false), 0u) << "the floor tried again after its wait";
        }
    }
}

} // namespace

TEST(BufferHistory, AReopenedRouteGoesOnAtTheLevelThatHeldWithTheWaitsItEarned)
{
    BufferHistory history;
    double now = 0.0;
    BufferControl& first = openRoute(history, kHeadphonesMicrophone);
    breakAtTheFloor(first, now, 3);
    ASSERT_EQ(first.level(), 1);
    ASSERT_DOUBLE_EQ(first.waitBefore(0), 8.0 * kRouteSpell);

    // Opened again a minute later: at the level that held, and the floor is not tried before its wait is
    // over, counted from the new start (a stopped stream shows nothing of the machine).
    now += 60.0;
    BufferControl& again = openRoute(history, kHeadphonesMicrophone);
    EXPECT_EQ(again.level(), 1);
    EXPECT_EQ(again.period(), 360u);
    EXPECT_EQ(again.breaksAt(0), 3);
    again.start(now);
    EXPECT_EQ(again.look(now + 7.9 * kRouteSpell, false), 0u) << "the floor tried before its wait was over";
    EXPECT_EQ(again.look(now + 8.0 * kRouteSpell, false), 240u) << "the floor not tried after its wait";

    // Another microphone is a route of its own, at the floor with nothing broken; back on the first one,
    // its history is there.
    BufferControl& headset = openRoute(history, kHeadphonesHeadset);
    EXPECT_EQ(headset.level(), 0);
    EXPECT_EQ(headset.breaksAt(0), 0);
    EXPECT_EQ(openRoute(history, kHeadphonesMicrophone).breaksAt(0), 3);
    EXPECT_EQ(history.routeCount(), 2u);

    // The same route at other levels (another rate or block) starts afresh.
    BufferControl& otherRate = openRoute(history, kHeadphonesMicrophone, 220);
    EXPECT_EQ(otherRate.level(), 0);
    EXPECT_EQ(otherRate.breaksAt(0), 0);
    EXPECT_EQ(otherRate.period(), 220u);
}

TEST(BufferHistory, KeepsAtMostItsRoutesDroppingTheOneUnusedLongest)
{
    BufferHistory history;
    double now = 0.0;
    breakAtTheFloor(openRoute(history, "route 0"), now, 2);
    for (std::size_t i = 1; i < BufferHistory::kMostRoutes; ++i)
        openRoute(history, "route " + std::to_string(i));
    openRoute(history, "route 0"); // used again: route 1 is now the one unused longest
    openRoute(history, "one more");
    EXPECT_EQ(history.routeCount(), BufferHistory::kMostRoutes);
    EXPECT_EQ(openRoute(history, "route 0").breaksAt(0), 2) << "a route in use was dropped";
    EXPECT_EQ(history.routeCount(), BufferHistory::kMostRoutes);
    // Route 1 went, so it starts afresh and takes the place of the next unused longest.
    EXPECT_EQ(openRoute(history, "route 1").breaksAt(0), 0);
    EXPECT_EQ(history.routeCount(), BufferHistory::kMostRoutes);
}
