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
    // any thread; context may be null (then the application object is the context)
    static void post(const QObject* context, std::function<void()> fn);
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
