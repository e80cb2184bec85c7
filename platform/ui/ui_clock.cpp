/*
 * Supplies the clock that UI delays and animations run on. current() returns the clock set with
 * install(), or a real QtUiClock driven by Qt timers and animations. ManualUiClock lets tests move
 * time by hand through advance(). Both clocks skip callbacks whose context object has been
 * destroyed, and both feed animations progress from 0 to 1, ending with exactly 1 before done
 * runs.
 */
#include "platform/ui/ui_clock.h"

#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform::ui {

namespace {
UiClock* installed = nullptr;
constexpr double kEpsilon = 1e-9;
constexpr double kFrame = 1.0 / 60.0;
} // namespace

UiClock& UiClock::current()
{
    static QtUiClock real;
    // install(nullptr) brings back the real clock.
    return installed ? *installed : real;
}

void UiClock::install(UiClock* clock)
{
    installed = clock;
}

// ---- QtUiClock

void QtUiClock::schedule(double seconds, const QObject* context, std::function<void()> fn)
{
    // Negative delays run as 0 ms; 0.0104 s rounds to 10 ms.
    const int ms = std::max(0, static_cast<int>(std::lround(seconds * 1000.0)));
    QPointer<const QObject> guard(context);
    // hasContext tells "no context given", which always runs, apart from a context that has since
    // been destroyed, which skips fn.
    const bool hasContext = context != nullptr;
    QTimer::singleShot(ms, [guard, hasContext, fn = std::move(fn)]() {
        if (hasContext && !guard)
            return;
        fn();
    });
}

int QtUiClock::animate(double seconds, const QObject* context, std::function<void(double)> step,
                       std::function<void()> done)
{
    const int id = nextId_++;
    auto* animation = new QVariantAnimation();
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(std::max(0, static_cast<int>(std::lround(seconds * 1000.0))));
    QPointer<const QObject> guard(context);
    const bool hasContext = context != nullptr;
    // The animation is the connection context, so both handlers end when it deletes itself on
    // stopping.
    QObject::connect(animation, &QVariantAnimation::valueChanged, animation,
                     [guard, hasContext, step](const QVariant& value) {
                         if (hasContext && !guard)
                             return;
                         step(value.toDouble());
                     });
    QObject::connect(animation, &QAbstractAnimation::finished, animation,
                     [this, id, guard, hasContext, step, done = std::move(done)]() {
                         running_.erase(id);
                         if (hasContext && !guard)
                             return;
                         // A final step(1.0) runs before done even when the last valueChanged
                         // already carried 1.
                         step(1.0);
                         if (done)
                             done();
                     });
    running_[id] = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return id;
}

void QtUiClock::cancel(int animationId)
{
    auto it = running_.find(animationId);
    if (it == running_.end())
        return;
    QPointer<QObject> animation = it->second;
    running_.erase(it);
    if (animation) {
        // Cutting every connection keeps the finished handler from calling step and done for a
        // cancelled animation.
        QObject::disconnect(animation, nullptr, nullptr, nullptr);
        animation->deleteLater();
    }
}

// ---- ManualUiClock

struct ManualUiClock::Entry
{
    double start = 0.0;
    double duration = 0.0;
    bool isAnimation = false;
    bool hasContext = false;
    QPointer<const QObject> context;
    std::function<void()> call;
    std::function<void(double)> step;
    double nextFrame = 0.0;
};

ManualUiClock::ManualUiClock() = default;
ManualUiClock::~ManualUiClock() = default;

void ManualUiClock::schedule(double seconds, const QObject* context, std::function<void()> fn)
{
    auto e = std::make_shared<Entry>();
    e->start = now_;
    e->duration = std::max(0.0, seconds);
    e->hasContext = context != nullptr;
    e->context = context;
    e->call = std::move(fn);
    entries_[nextId_++] = std::move(e);
}

int ManualUiClock::animate(double seconds, const QObject* context, std::function<void(double)> step,
                           std::function<void()> done)
{
    auto e = std::make_shared<Entry>();
    e->start = now_;
    e->duration = std::max(0.0, seconds);
    e->isAnimation = true;
    e->hasContext = context != nullptr;
    e->context = context;
    e->step = std::move(step);
    e->call = std::move(done);
    e->nextFrame = now_ + kFrame;
    const int id = nextId_++;
    entries_[id] = std::move(e);
    return id;
}

void ManualUiClock::cancel(int animationId)
{
    auto it = entries_.find(animationId);
    // Only animations can be cancelled; schedule() returns no id.
    if (it == entries_.end() || !it->second->isAnimation)
        return;
    entries_.erase(it);
}

std::size_t ManualUiClock::pending() const
{
    return entries_.size();
}

void ManualUiClock::advance(double seconds)
{
    runDue(now_ + std::max(0.0, seconds));
}

void ManualUiClock::runDue(double until)
{
    // Each pass runs one due event and then scans again, so entries that callbacks add, when due
    // before until, run in the same call.
    for (;;) {
        // The earliest moment something happens, no later than until.
        double next = until + 1.0;
        int nextId = 0;
        for (const auto& [id, e] : entries_) {
            const double end = e->start + e->duration;
            const double t = e->isAnimation ? std::min(e->nextFrame, end) : end;
            // An entry must be earlier by more than kEpsilon to win, so near-ties go to the first
            // entry met.
            if (t < next - kEpsilon) {
                next = t;
                nextId = id;
            }
        }
        if (nextId == 0 || next > until + kEpsilon)
            break;
        // A zero delay is due at its start; max keeps the clock from moving backwards.
        now_ = std::max(now_, next);
        // The copied shared pointer keeps the entry alive after erasure, so its callback may
        // schedule or cancel.
        auto e = entries_.at(nextId);
        const bool alive = !e->hasContext || e->context;
        const double end = e->start + e->duration;
        if (!e->isAnimation) {
            entries_.erase(nextId);
            if (alive)
                e->call();
            continue;
        }
        // An animation whose context is gone is dropped, with neither step nor done.
        if (!alive) {
            entries_.erase(nextId);
            continue;
        }
        if (now_ >= end - kEpsilon) {
            entries_.erase(nextId);
            e->step(1.0);
            if (e->call)
                e->call();
        } else {
            e->nextFrame = now_ + kFrame;
            // animate(0.05) at time 0, then advance(1): steps 1/3 at 1/60 s and 2/3 at 2/60 s,
            // then 1.0 and done at 0.05. A zero-duration animation ends at its start.
            e->step(e->duration > 0.0 ? (now_ - e->start) / e->duration : 1.0);
        }
    }
    // Time reaches until even when nothing was due.
    now_ = std::max(now_, until);
}

} // namespace platform::ui
