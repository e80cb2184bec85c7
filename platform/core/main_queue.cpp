#include "platform/core/main_queue.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace platform {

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
    QMetaObject::invokeMethod(target, std::move(fn), Qt::QueuedConnection);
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
