#pragma once

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

// Somewhere closures can be queued to run later, one at a time, in the order queued.
class Dispatcher
{
public:
    virtual ~Dispatcher() = default;
    // any thread
    virtual void post(std::function<void()> fn) = 0;
};

// Queues fn on dispatcher for an owner that may go away before it runs: fn runs only if alive (a pointer the
// owner holds and drops when it goes) still has an owner then. The owner lives and dies on the dispatcher's
// thread, so nothing can end it between the check and the call. Any thread.
void postWhileAlive(Dispatcher& dispatcher, std::weak_ptr<const void> alive, std::function<void()> fn);

// The Qt main thread's event loop. A closure posted with a context object is dropped if the context is
// destroyed before the closure runs (a screen that has gone away is not called back).
class MainQueue final : public Dispatcher
{
public:
    static MainQueue& instance();

    // any thread
    void post(std::function<void()> fn) override;
    // context may be null (then the application object is the context). Any thread that knows context
    // lives until this returns: its own thread, or one that context ends before it ends itself.
    static void post(const QObject* context, std::function<void()> fn);
    // Any thread, also one that context may not outlive (a worker a screen handed work): a raw pointer to an
    // object another thread may be ending cannot be posted to, so from another thread the closure passes
    // through relay() on the main thread, which posts it to context if the guard (made on context's own
    // thread) still holds it then.
    template <typename T> static void post(QPointer<T> context, std::function<void()> fn)
    {
        postGuarded([context = std::move(context)]() -> const QObject* { return context.data(); }, std::move(fn));
    }
    // The main-thread object the closures posted from other threads through a guard pass (tests deliver its
    // events to move such closures on to their contexts).
    static QObject* relay();

private:
    // context() is called on the main thread only.
    static void postGuarded(std::function<const QObject*()> context, std::function<void()> fn);
};

// A queue drained by hand, for tests that want to see exactly when queued work runs.
class ManualQueue final : public Dispatcher
{
public:
    void post(std::function<void()> fn) override;
    // Runs what is queued, including what running closures queue; returns how many ran.
    int drain();
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
};

} // namespace platform
