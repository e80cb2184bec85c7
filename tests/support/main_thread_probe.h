#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace testing_support {

// The longest gap a window that keeps answering may show: a quarter of a second, which a person does not notice
// as a freeze. The instrumented builds run the same work several times slower, so they allow four times that.
#ifdef AUR_SANITIZE
inline constexpr qint64 kAnsweringGapMs = 1000;
#else
inline constexpr qint64 kAnsweringGapMs = 250;
#endif
// On a machine loaded several times over (two busy threads per core beside the test while the rest of the
// suite runs at once) an instrumented main thread waits longer still for its turn (1.6 s seen under the
// thread checker on eight cores); the plain build holds the quarter second there too.
#ifdef AUR_SANITIZE
inline constexpr qint64 kLoadedAnsweringGapMs = 4000;
#else
inline constexpr qint64 kLoadedAnsweringGapMs = kAnsweringGapMs;
#endif

// Measures how long the main thread went without answering: a 10 ms timer notes the time between its own
// firings, so anything that holds the event loop (a file call on a frozen disk, a layout of a huge text)
// shows as one long gap. Construct it on the main thread before the work, read longestGapMs() after the
// work has run with the event loop turning (waitUntil, drainEvents).
class MainThreadProbe final : public QObject
{
public:
    explicit MainThreadProbe(int intervalMs = 10) : intervalMs_(intervalMs)
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(intervalMs_);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { note(); });
        clock_.start();
        timer_.start();
    }

    // The longest time between two turns of the event loop seen so far, in milliseconds, counting the time
    // since the last turn too (a probe read right after a long call on the main thread sees that call).
    qint64 longestGapMs() const { return std::max(longest_, clock_.elapsed() - last_); }

    // Forgets what was seen so far (after a set-up that may block on purpose).
    void reset()
    {
        last_ = clock_.elapsed();
        longest_ = 0;
    }

private:
    void note()
    {
        const qint64 now = clock_.elapsed();
        longest_ = std::max(longest_, now - last_);
        last_ = now;
    }

    int intervalMs_;
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

} // namespace testing_support
