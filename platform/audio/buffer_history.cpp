/*
 * Keeps one BufferControl per route name in a map, each stamped with a rising use counter. When
 * the map is full, a new name evicts the least recently used entry. controlFor() keeps a route's
 * control only if its levels match what the given floor and ceiling would build now.
 */
#include "platform/audio/buffer_history.h"

#include <algorithm>

namespace platform::audio {

BufferControl& BufferHistory::controlFor(const std::string& route, std::size_t floorFrames,
                                         std::size_t ceilingFrames, double quietSpellSeconds,
                                         double settleSeconds)
{
    auto found = routes_.find(route);
    // Only a new name evicts; found is end() then, and erasing another element leaves it valid.
    if (found == routes_.end() && routes_.size() >= kMostRoutes) {
        const auto oldest = std::min_element(routes_.begin(), routes_.end(), [](const auto& a, const auto& b) {
            return a.second.lastUse < b.second.lastUse;
        });
        routes_.erase(oldest);
    }
    const bool known = found != routes_.end();
    Route& entry = known ? found->second : routes_[route];
    entry.lastUse = ++uses_;
    BufferControl& control = entry.control;
    // The levels the control would be configured with now: a route seen with other levels starts afresh.
    BufferControl fresh;
    // A throwaway control supplies the levels to compare against, and the state copied in for a
    // new or changed route.
    fresh.configure(floorFrames, ceilingFrames, quietSpellSeconds, settleSeconds);
    bool sameLevels = known && control.levelCount() == fresh.levelCount();
    for (int i = 0; sameLevels && i < fresh.levelCount(); ++i)
        sameLevels = control.periodAt(i) == fresh.periodAt(i);
    if (!sameLevels)
        control = fresh;
    // A kept control keeps its level and break-ups; only the spell comes from this call.
    control.setQuietSpell(quietSpellSeconds);
    return control;
}

} // namespace platform::audio
