/*
 * Tests UI clocks that run one-shot calls and animations. ManualUiClock moves time only on
 * advance, so each step can be checked; QtUiClock runs on real time and is polled with a bounded
 * wait.
 */
#include "platform/ui/ui_clock.h"
#include "tests/support/event_wait/event_wait.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using platform::ui::ManualUiClock;

TEST(ManualUiClock, RunsCallsAndAnimationEndsInTimeOrder)
{
    ManualUiClock clock;
    std::vector<QString> log;
    clock.schedule(0.5, nullptr, [&]() { log.push_back(QStringLiteral("call 0.5")); });
    double last = -1.0;
    clock.animate(
        0.3, nullptr, [&](double t) { last = t; }, [&]() { log.push_back(QStringLiteral("fade done")); });
    // Halfway through the 0.3 animation, progress should be about 0.5.
    clock.advance(0.15);
    EXPECT_NEAR(last, 0.5, 0.06);
    EXPECT_TRUE(log.empty());
    // At 0.3 the animation ends with progress exactly 1.0 and logs its end, while the 0.5 call is
    // still pending.
    clock.advance(0.15);
    EXPECT_DOUBLE_EQ(last, 1.0);
    ASSERT_EQ(log.size(), 1u);
    clock.advance(0.2);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], QStringLiteral("call 0.5"));
    EXPECT_EQ(clock.pending(), 0u);
}

TEST(ManualUiClock, WorkOfAGoneContextAndCancelledAnimationsNeverRuns)
{
    ManualUiClock clock;
    int calls = 0;
    auto context = std::make_unique<QObject>();
    clock.schedule(0.1, context.get(), [&]() { ++calls; });
    const int id = clock.animate(
        0.3, nullptr, [&](double) { ++calls; }, [&]() { ++calls; });
    clock.cancel(id);
    // Destroying the context before 0.1 passes drops its call.
    context.reset();
    clock.advance(1.0);
    EXPECT_EQ(calls, 0);
}

TEST(ManualUiClock, WorkScheduledByWorkRunsWhenDue)
{
    ManualUiClock clock;
    double ranAt = -1.0;
    // The inner call is scheduled at 0.3 for 0.2 later, so the one advance must also run it, at
    // 0.5.
    clock.schedule(0.3, nullptr, [&]() { clock.schedule(0.2, nullptr, [&]() { ranAt = clock.now(); }); });
    clock.advance(1.0);
    EXPECT_NEAR(ranAt, 0.5, 1e-9);
}

TEST(QtUiClock, RealClockRunsAnimationsToTheEndAndHonoursCancel)
{
    platform::ui::QtUiClock clock;
    double last = -1.0;
    bool done = false;
    bool cancelledRan = false;
    bool called = false;
    clock.animate(
        0.03, nullptr, [&](double t) { last = t; }, [&]() { done = true; });
    const int id = clock.animate(
        0.03, nullptr, [&](double) { cancelledRan = true; }, [&]() { cancelledRan = true; });
    clock.cancel(id);
    clock.schedule(0.01, nullptr, [&]() { called = true; });
    EXPECT_TRUE(testing_support::waitUntil([&] { return done && called; }, 2000));
    // Even on real time, the last progress value is exactly 1.0.
    EXPECT_DOUBLE_EQ(last, 1.0);
    EXPECT_FALSE(cancelledRan);
}
