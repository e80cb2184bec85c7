#include "platform/core/main_queue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace platform {

namespace {

#if defined(__SANITIZE_THREAD__)
// Qt hands a posted closure to the receiving thread under a lock inside QtCore, and frees it on whichever thread
// lets its reference count go last; neither is instrumented, so ThreadSanitizer sees neither hand-off and
// would take every closure posted from a worker for a race. These marks state what Qt guarantees.
char g_handoff;
void markHandedOver() { __tsan_release(&g_handoff); }
void markTakenOver() { __tsan_acquire(&g_handoff); }
#else
void markHandedOver() {}
void markTakenOver() {}
#endif

// The closure as Qt stores it. Qt allocates its queued call and moves this into it: the last move is the
// last thing our code does before Qt takes over, so that is where the hand-off is marked. The poster's
// thread may also be the one that destroys it, after it ran on the receiving thread.
class PostedClosure
{
public:
    explicit PostedClosure(std::function<void()> fn) : fn_(std::move(fn)) {}
    PostedClosure(PostedClosure&& other) noexcept : fn_(std::move(other.fn_)) { markHandedOver(); }
    PostedClosure(const PostedClosure& other) : fn_(other.fn_) { markHandedOver(); }
    PostedClosure& operator=(const PostedClosure&) = delete;
    PostedClosure& operator=(PostedClosure&&) = delete;
    ~PostedClosure() { markTakenOver(); }

    void operator()() const
    {
        markTakenOver();
        fn_();
        markHandedOver();
    }

private:
    std::function<void()> fn_;
};

} // namespace

MainQueue& MainQueue::instance()
{
    static MainQueue queue;
    return queue;
}

void MainQueue::post(std::function<void()> fn)
{
    post(nullptr, std::move(fn));
}

void MainQueue::post(const QObject* context, std::function<void()> fn)
{
    QObject* target = context ? const_cast<QObject*>(context) : QCoreApplication::instance();
    if (!target)
        return; // no event loop: nothing could ever run it
    QMetaObject::invokeMethod(target, PostedClosure(std::move(fn)), Qt::QueuedConnection);
}

QObject* MainQueue::relay()
{
    // Made by whichever thread asks first, and handed to the main thread before anything is posted to it.
    static QObject* const relay = [] {
        auto* object = new QObject;
        if (QCoreApplication* app = QCoreApplication::instance())
            object->moveToThread(app->thread());
        return object;
    }();
    return relay;
}

void MainQueue::postGuarded(std::function<const QObject*()> context, std::function<void()> fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return; // no event loop: nothing could ever run it
    if (QThread::currentThread() == app->thread()) {
        if (const QObject* target = context())
            post(target, std::move(fn));
        return;
    }
    QMetaObject::invokeMethod(
        relay(),
        PostedClosure([context = std::move(context), fn = std::move(fn)]() mutable {
            if (const QObject* target = context())
                post(target, std::move(fn));
        }),
        Qt::QueuedConnection);
}

void postWhileAlive(Dispatcher& dispatcher, std::weak_ptr<const void> alive, std::function<void()> fn)
{
    dispatcher.post([alive = std::move(alive), fn = std::move(fn)] {
        if (alive.lock() && fn)
            fn();
    });
}

void ManualQueue::post(std::function<void()> fn)
{
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(fn));
}

int ManualQueue::drain()
{
    int ran = 0;
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty())
                return ran;
            fn = std::move(queue_.front());
            queue_.pop_front();
        }
        fn();
        ++ran;
    }
}

std::size_t ManualQueue::size() const
{
    std::lock_guard lock(mutex_);
    return queue_.size();
}

} // namespace platform
