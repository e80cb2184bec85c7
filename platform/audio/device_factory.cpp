#include "platform/audio/device_factory.h"

#include "platform/audio/pulse_device.h"
#include "platform/audio/rtaudio_device.h"

namespace platform::audio {

std::unique_ptr<AudioDevice> createSystemDevice()
{
    if (RtAudioDevice::jackServerRunning())
        return std::make_unique<RtAudioDevice>(RtAudioDevice::Api::Jack);
    if (PulseDevice::serverRunning())
        return std::make_unique<PulseDevice>();
    return std::make_unique<RtAudioDevice>(RtAudioDevice::Api::Alsa);
}

} // namespace platform::audio
