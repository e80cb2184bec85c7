#pragma once

#include "platform/audio/buffer_control.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace platform::audio {

// The buffer's control of each route (a server and the sink and source on it) a device has opened, kept for
// the life of the device, which the app makes once: what the machine showed on a route, the level that held
// and the break-ups at each level below it, is not forgotten when the streams close. A STOP and a START, or
// another microphone picked and back, then opens at the level that held, and a level known to break up
// there is tried only after the quiet its break-ups earned, not afresh at each opening.
//
// Plain bookkeeping, no clock and no server: the device hands it the route's name.
class BufferHistory
{
public:
    // The routes kept; the one unused longest makes room for a new one.
    static constexpr std::size_t kMostRoutes = 16;

    // main thread, the device not running: the control of `route` as its last opening left it, or one
    // configured afresh (at the floor, nothing broken) for a route not seen yet or seen with other levels
    // (another rate or block). The reference holds until the next call.
    BufferControl& controlFor(const std::string& route, std::size_t floorFrames, std::size_t ceilingFrames,
                              double quietSpellSeconds, double settleSeconds);

    std::size_t routeCount() const { return routes_.size(); }

private:
    struct Route
    {
        BufferControl control;
        std::uint64_t lastUse = 0;
    };
    std::map<std::string, Route> routes_;
    std::uint64_t uses_ = 0;
};

} // namespace platform::audio
