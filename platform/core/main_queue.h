#pragma once

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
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
