#pragma once

#include "platform/core/main_queue.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace platform {

// Subscribers registered under (event, subscriber id). A later registration under the same id replaces the
// earlier one; an empty id is ignored. Publishing queues one delivery on the dispatcher, so no handler runs
// before the publisher returns; the delivery runs every handler registered for the event at delivery time,
// over a copy of the registrations (a handler may subscribe while it is being called).
// Main thread only, except publish(), which may be called from any thread that the dispatcher accepts.
template <typename Event>
class EventHub
{
public:
    using Handler = std::function<void()>;

    explicit EventHub(Dispatcher& dispatcher = MainQueue::instance())
        : dispatcher_(&dispatcher), subscriptions_(std::make_shared<Registry>())
    {
    }

    void subscribe(Event event, const QString& subscriberId, Handler handler)
    {
        if (subscriberId.isEmpty())
            return;
        (*subscriptions_)[event][subscriberId] = std::move(handler);
    }

    // Removes the id from every event; other ids stay.
    void unsubscribe(const QString& subscriberId)
    {
        for (auto& [event, handlers] : *subscriptions_)
            handlers.erase(subscriberId);
    }

    void publish(Event event)
    {
        // A delivery that arrives after the hub is gone does nothing.
        dispatcher_->post([weak = std::weak_ptr<Registry>(subscriptions_), event] {
            if (auto registry = weak.lock())
                deliver(*registry, event);
        });
    }

    // The delivery itself: runs each handler of the event once.
    void deliver(Event event) { deliver(*subscriptions_, event); }

    std::size_t subscriberCount(Event event) const
    {
        auto found = subscriptions_->find(event);
        return found == subscriptions_->end() ? 0 : found->second.size();
    }

    bool isSubscribed(Event event, const QString& subscriberId) const
    {
        auto found = subscriptions_->find(event);
        return found != subscriptions_->end() && found->second.count(subscriberId) > 0;
    }

private:
    using Registry = std::map<Event, std::map<QString, Handler>>;

    static void deliver(Registry& registry, Event event)
    {
        auto found = registry.find(event);
        if (found == registry.end())
            return;
        const auto handlers = found->second; // copy: handlers may change the registrations
        for (const auto& [id, handler] : handlers)
            if (handler)
                handler();
    }

    Dispatcher* dispatcher_;
    std::shared_ptr<Registry> subscriptions_;
};

} // namespace platform
