/*
 * Answers that this device is neither a tablet nor a phone.
 */
#include "platform/core/device_kind.h"

namespace platform {

bool DeviceKind::isTablet()
{
    return false;
}

bool DeviceKind::isPhone()
{
    return false;
}

} // namespace platform
