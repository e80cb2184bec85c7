#pragma once

#include "platform/audio/audio_device.h"

#include <memory>

namespace platform::audio {

// main thread: the device for this machine, chosen when called: JACK when a JACK server runs, else
// PulseAudio (or PipeWire's pulse server) when one answers, else ALSA.
std::unique_ptr<AudioDevice> createSystemDevice();

} // namespace platform::audio
