#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>

namespace platform::ui {

// Time for the user interface: delayed calls and timed animations. Screens and controls take it from
// UiClock::current(), so a test can swap in a ManualUiClock and step time by hand. Main thread only.
class UiClock
{
public:
    virtual ~UiClock() = default;

    // Runs fn once, seconds from now, unless context is destroyed first (context may be null).
    virtual void schedule(double seconds, const QObject* context, std::function<void()> fn) = 0;

    // Calls step with the fraction done (0..1, linear) on every frame for seconds, then once with 1, then
    // done. A zero duration calls step(1) and done on the next turn. Nothing runs once context is gone.
    // Returns an id that cancel() takes.
    virtual int animate(double seconds, const QObject* context, std::function<void(double)> step,
                        std::function<void()> done = {}) = 0;
    // Stops an animation before it ends; neither its step nor its done runs again (a newer animation of the
    // same property has taken over).
    virtual void cancel(int animationId) = 0;

    // The clock in use; a QtUiClock unless a test installed another one.
    static UiClock& current();
    // Installs clock (nullptr restores the real clock). The caller keeps ownership.
    static void install(UiClock* clock);
};

// The real clock: QTimer and QVariantAnimation on the Qt event loop.
class QtUiClock final : public UiClock
{
public:
    void schedule(double seconds, const QObject* context, std::function<void()> fn) override;
    int animate(double seconds, const QObject* context, std::function<void(double)> step,
                std::function<void()> done) override;
    void cancel(int animationId) override;

private:
    int nextId_ = 1;
    std::map<int, QPointer<QObject>> running_;
};

// A clock for tests: nothing happens until advance() moves time on.
class ManualUiClock final : public UiClock
{
public:
    ManualUiClock();
    ~ManualUiClock() override;

    void schedule(double seconds, const QObject* context, std::function<void()> fn) override;
    int animate(double seconds, const QObject* context, std::function<void(double)> step,
                std::function<void()> done) override;
    void cancel(int animationId) override;

    // Moves time on by seconds, running due calls and animation frames in time order (frames every 1/60 s).
    void advance(double seconds);
    double now() const { return now_; }
    // Calls and animations still waiting.
    std::size_t pending() const;

private:
    struct Entry;
    void runDue(double until);
    double now_ = 0.0;
    int nextId_ = 1;
    std::map<int, std::shared_ptr<Entry>> entries_;
};

// Installs a clock for the life of a scope (tests).
class ScopedUiClock
{
public:
    explicit ScopedUiClock(UiClock& clock) { UiClock::install(&clock); }
    ~ScopedUiClock() { UiClock::install(nullptr); }
    ScopedUiClock(const ScopedUiClock&) = delete;
    ScopedUiClock& operator=(const ScopedUiClock&) = delete;
};

} // namespace platform::ui
