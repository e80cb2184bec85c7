#pragma once

namespace platform {

// What kind of device the app runs on. A desktop machine is neither a tablet nor a phone.
struct DeviceKind
{
    static bool isTablet();
    static bool isPhone();
};

} // namespace platform
