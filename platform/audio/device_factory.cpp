#include "platform/audio/device_factory.h"

#include "platform/audio/jack_device.h"
#include "platform/audio/pulse_device.h"
#include "platform/audio/rtaudio_device.h"

namespace platform::audio {

std::unique_ptr<AudioDevice> createSystemDevice()
{
    if (JackDevice::serverRunning())
        return std::make_unique<JackDevice>();
    if (PulseDevice::serverRunning())
        return std::make_unique<PulseDevice>();
    return std::make_unique<RtAudioDevice>();
}

} // namespace platform::audio
