/*
 * Keeps process-wide maps of screen factories, initial identifiers and shared screens inside one
 * function-local registry. Registration fills the factory and initial maps. instantiate() and
 * instantiateInitial() call a factory for a new screen on each call, while shared() caches one
 * screen per key and arranges for it to be deleted when the application object goes away.
 */
#include "platform/ui/storyboard.h"

#include "platform/ui/screen.h"

#include <QCoreApplication>
#include <QPointer>

#include <map>
#include <utility>

namespace platform::ui {

namespace {
using Key = std::pair<QString, QString>;

struct Registry
{
    std::map<Key, Storyboard::Factory> factories;
    std::map<QString, QString> initial;
    // QPointer slots turn null when a shared screen is deleted elsewhere, so the next shared()
    // call for that key makes a new one.
    std::map<Key, QPointer<Screen>> shared;
};

Registry& registry()
{
    static Registry r;
    return r;
}

void deleteShared()
{
    for (auto& [key, screen] : registry().shared)
        delete screen.data();
    registry().shared.clear();
}
} // namespace

void Storyboard::registerScreen(const QString& storyboard, const QString& identifier, Factory factory,
                                bool initial)
{
    registry().factories[{storyboard, identifier}] = std::move(factory);
    if (initial)
        registry().initial[storyboard] = identifier;
}

bool Storyboard::contains(const QString& storyboard, const QString& identifier)
{
    return registry().factories.count({storyboard, identifier}) > 0;
}

Screen* Storyboard::instantiate(const QString& storyboard, const QString& identifier)
{
    auto it = registry().factories.find({storyboard, identifier});
    // Null both for an unknown key and for a key registered with an empty factory.
    return it == registry().factories.end() || !it->second ? nullptr : it->second();
}

Screen* Storyboard::instantiateInitial(const QString& storyboard)
{
    auto it = registry().initial.find(storyboard);
    return it == registry().initial.end() ? nullptr : instantiate(storyboard, it->second);
}

Screen* Storyboard::shared(const QString& storyboard, const QString& identifier)
{
    auto& slot = registry().shared[{storyboard, identifier}];
    // A factory that returns null leaves the slot empty, so every later call tries the factory
    // again.
    if (!slot) {
        static bool cleanupRegistered = false;
        // Cleanup is hooked only once an application object exists; screens made before that stay
        // undeleted until a later call registers it.
        if (!cleanupRegistered && QCoreApplication::instance()) {
            qAddPostRoutine(deleteShared); // widgets must go before the application object
            cleanupRegistered = true;
        }
        slot = instantiate(storyboard, identifier);
    }
    return slot;
}

void Storyboard::reset()
{
    deleteShared();
    registry().factories.clear();
    registry().initial.clear();
}

} // namespace platform::ui
