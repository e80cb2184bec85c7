/*
 * Decides from a route's ports whether headphones are listening: a port counts by its type or by
 * its lower-cased name, and any Bluetooth A2DP or HFP output counts as well.
 */
#include "platform/audio/audio_session.h"

namespace platform::audio {

bool isHeadphonePort(const AudioPort& port)
{
    if (port.type == PortType::Headphones)
        return true;
    // The name test matches substrings of the lower-cased name, so names such as "Headset" or
    // "Earbuds" also count.
    const QString name = port.name.toLower();
    return name.contains(QLatin1String("airpod")) || name.contains(QLatin1String("head")) ||
           name.contains(QLatin1String("ear"));
}

bool isBluetoothConnected(const AudioRoute& route)
{
    for (const AudioPort& port : route.outputs)
        if (port.type == PortType::BluetoothA2DP || port.type == PortType::BluetoothHFP)
            return true;
    return false;
}

bool headphonesConnected(const AudioRoute& route)
{
    for (const AudioPort& port : route.outputs)
        if (isHeadphonePort(port))
            return true;
    return isBluetoothConnected(route);
}

} // namespace platform::audio
