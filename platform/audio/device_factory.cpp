/*
 * Picks the device back-end by asking the servers in a fixed order: JACK first, then PulseAudio.
 * When neither answers, it falls back to the RtAudio device.
 */
#include "platform/audio/device_factory.h"

#include "platform/audio/jack_device.h"
#include "platform/audio/pulse_device.h"
#include "platform/audio/rtaudio_device.h"

namespace platform::audio {

SystemServer findSystemServer()
{
    // JACK is asked first, so when both servers run, the JACK device wins.
    if (JackDevice::serverRunning())
        return SystemServer::Jack;
    if (PulseDevice::serverRunning())
        return SystemServer::Pulse;
    return SystemServer::None;
}

std::unique_ptr<AudioDevice> createDevice(SystemServer server)
{
    switch (server) {
    case SystemServer::Jack:
        return std::make_unique<JackDevice>();
    case SystemServer::Pulse:
        return std::make_unique<PulseDevice>();
    case SystemServer::None:
        break;
    }
    // None, and any value the switch does not list, reach the RtAudio device.
    return std::make_unique<RtAudioDevice>();
}

std::unique_ptr<AudioDevice> createSystemDevice()
{
    return createDevice(findSystemServer());
}

} // namespace platform::audio
