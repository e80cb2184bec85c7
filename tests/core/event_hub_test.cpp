/*
 * Tests EventHub<Ev> and MainQueue, the way handlers registered under an id for an event are
 * called. Most tests bind the hub to a ManualQueue, so publish only queues work and nothing runs
 * until the test calls drain; this lets them check replacement by id, unsubscription, re-entrant
 * calls and a hub destroyed before delivery. The MainQueueTest cases use the real main queue, with
 * QCoreApplication::processEvents, to check delivery on the main thread from other threads and
 * that work tied to a deleted QObject never runs.
 */
#include "platform/core/event_hub.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Two events, so a test can show that publishing one never reaches handlers of the other.
enum class Ev { A, B };

using platform::EventHub;
using platform::ManualQueue;

// Each test gets a fresh queue and a hub bound to it, and calls records handler names in the order
// they run.
struct EventHubTest : ::testing::Test
{
    ManualQueue queue;
    EventHub<Ev> hub{queue};
    QStringList calls;
    // The closure captures this, so it must not run after the fixture is gone; every drain happens
    // inside the test body.
    auto recorder(const QString& name)
    {
        return [this, name] { calls << name; };
    }
};

TEST_F(EventHubTest, DeliversOnlyAfterThePublisherReturnsAndOncePerHandler)
{
    hub.subscribe(Ev::A, QStringLiteral("spy"), recorder(QStringLiteral("spy")));
    hub.subscribe(Ev::A, QStringLiteral("list"), recorder(QStringLiteral("list")));
    hub.subscribe(Ev::B, QStringLiteral("other"), recorder(QStringLiteral("other")));
    hub.publish(Ev::A);
    EXPECT_TRUE(calls.isEmpty());
    // One publish queues a single piece of work that calls both Ev::A handlers, so drain reports
    // 1, not 2.
    EXPECT_EQ(queue.drain(), 1);
    // Sorted because the order between two handlers of one event is not part of the contract.
    calls.sort();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("list"), QStringLiteral("spy")}));
}

TEST_F(EventHubTest, SameIdReplacesAndEmptyIdIsIgnored)
{
    hub.subscribe(Ev::A, QStringLiteral("spy"), recorder(QStringLiteral("first")));
    hub.subscribe(Ev::A, QStringLiteral("spy"), recorder(QStringLiteral("second")));
    hub.subscribe(Ev::A, QString(), recorder(QStringLiteral("empty")));
    // The second subscribe under "spy" replaced the first and the empty id was never stored, so
    // only one handler remains.
    EXPECT_EQ(hub.subscriberCount(Ev::A), 1u);
    hub.publish(Ev::A);
    queue.drain();
    EXPECT_EQ(calls, QStringList{QStringLiteral("second")});
}

TEST_F(EventHubTest, UsesTheRegistrationsAtDeliveryTime)
{
    // The publish comes before the subscribe, yet "late" runs: the handler list is read when the
    // queued work runs, not when it is published.
    hub.publish(Ev::A);
    hub.subscribe(Ev::A, QStringLiteral("late"), recorder(QStringLiteral("late")));
    queue.drain();
    EXPECT_EQ(calls, QStringList{QStringLiteral("late")});
}

TEST_F(EventHubTest, HandlerMaySubscribeAndReplaceItselfWhileCalled)
{
    hub.subscribe(Ev::A, QStringLiteral("spy"), [this] {
        calls << QStringLiteral("outer");
        hub.subscribe(Ev::A, QStringLiteral("spy"), recorder(QStringLiteral("replaced")));
        hub.subscribe(Ev::A, QStringLiteral("new"), recorder(QStringLiteral("new")));
        // "replaced" and "new" can only come from this nested publish, so the one drain also runs
        // work queued while it drains; "outer" appears once because it was replaced before that
        // second delivery.
        hub.publish(Ev::A);
    });
    hub.publish(Ev::A);
    queue.drain();
    calls.sort();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("new"), QStringLiteral("outer"), QStringLiteral("replaced")}));
}

TEST_F(EventHubTest, UnsubscribeRemovesTheIdFromEveryEventOnly)
{
    hub.subscribe(Ev::A, QStringLiteral("x"), recorder(QStringLiteral("xa")));
    hub.subscribe(Ev::B, QStringLiteral("x"), recorder(QStringLiteral("xb")));
    hub.subscribe(Ev::B, QStringLiteral("y"), recorder(QStringLiteral("yb")));
    hub.unsubscribe(QStringLiteral("x"));
    hub.publish(Ev::A);
    hub.publish(Ev::B);
    queue.drain();
    EXPECT_EQ(calls, QStringList{QStringLiteral("yb")});
}

TEST_F(EventHubTest, DeliveryAfterTheHubIsGoneDoesNothing)
{
    {
        // The hub is destroyed while its delivery is still queued; the later drain must call
        // nothing rather than reach the gone hub.
        EventHub<Ev> shortLived(queue);
        shortLived.subscribe(Ev::A, QStringLiteral("spy"), recorder(QStringLiteral("spy")));
        shortLived.publish(Ev::A);
    }
    queue.drain();
    EXPECT_TRUE(calls.isEmpty());
}

TEST(MainQueueTest, RunsOnTheMainThreadFromAnyThreadAndDropsWorkOfDeadContexts)
{
    EventHub<Ev> hub; // the real main queue
    std::thread::id ranOn;
    int runs = 0;
    hub.subscribe(Ev::A, QStringLiteral("spy"), [&] {
        ranOn = std::this_thread::get_id();
        ++runs;
    });
    // Published from another thread and joined before any event is processed, so runs stays 0
    // until this thread's event loop turns.
    std::thread publisher([&] { hub.publish(Ev::A); });
    publisher.join();
    EXPECT_EQ(runs, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ranOn, std::this_thread::get_id());

    bool ran = false;
    auto* context = new QObject;
    // The context is deleted before the event loop turns, so the posted closure must be dropped
    // instead of run.
    platform::MainQueue::post(context, [&] { ran = true; });
    delete context;
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

// A guard whose object has already gone stops the closure wherever it is posted from: on the main thread as
// from a worker, nothing runs (an empty guard is no stand-in for the application).
TEST(MainQueueTest, AGuardAlreadyEmptyRunsNothing)
{
    // Both paths are checked: a post on the main thread and one from a worker thread.
    for (const bool fromWorker : {false, true}) {
        auto* context = new QObject;
        const QPointer<QObject> guard(context);
        delete context;
        bool ran = false;
        if (fromWorker)
            std::thread([&, guard] { platform::MainQueue::post(guard, [&] { ran = true; }); }).join();
        else
            platform::MainQueue::post(guard, [&] { ran = true; });
        QCoreApplication::processEvents();
        QCoreApplication::processEvents(); // a worker's closure passes the relay first
        EXPECT_FALSE(ran) << (fromWorker ? "from a worker" : "on the main thread");
    }
}

// A worker posts back to a screen for as long as it likes while the main thread ends the screen: through the
// guard, nothing is posted to the ended object (a use after free under the address checker) and no closure
// runs for it afterwards.
TEST(MainQueueTest, AWorkerPostingThroughAGuardNeverReachesAnEndedContext)
{
    // Fifty rounds, so that deleting the context lands at varying points in the worker's posting
    // loop.
    for (int round = 0; round < 50; ++round) {
        auto* context = new QObject;
        const QPointer<QObject> guard(context);
        std::atomic<bool> stop{false};
        std::atomic<int> posted{0};
        bool ended = false;
        int ranAfterEnd = 0;
        std::thread worker([&, guard] {
            while (!stop.load()) {
                platform::MainQueue::post(guard, [&] { ranAfterEnd += ended ? 1 : 0; });
                posted.fetch_add(1);
            }
        });
        // Waiting for 20 posts makes sure the worker is actively posting when the context is
        // deleted.
        while (posted.load() < 20)
            std::this_thread::yield();
        delete context;
        ended = true;
        stop.store(true);
        worker.join();
        // Even closures posted while the context lived run only now, after ended is set, so a
        // count of zero requires all of them to be dropped with the context.
        QCoreApplication::processEvents();
        EXPECT_EQ(ranAfterEnd, 0);
    }
}

} // namespace
