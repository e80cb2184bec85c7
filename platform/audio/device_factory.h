#pragma once

#include "platform/audio/audio_device.h"

#include <memory>

namespace platform::audio {

// The sound servers a system device can go through, the first that answers chosen.
enum class SystemServer { Jack, Pulse, None };

// Any thread: which server answers now: JACK when a JACK server runs, else PulseAudio (or PipeWire's pulse
// server), else none (ALSA then). It waits for each server's answer (a second or more for one that stalls):
// never on the main thread.
SystemServer findSystemServer();

// Any thread, at once: the device for a server findSystemServer() found (ALSA for none).
std::unique_ptr<AudioDevice> createDevice(SystemServer server);

// The device for this machine, chosen when called: createDevice(findSystemServer()). It waits as
// findSystemServer() does.
std::unique_ptr<AudioDevice> createSystemDevice();

} // namespace platform::audio
