#pragma once

#include "platform/audio/audio_device.h"

#include <memory>

namespace platform::audio {

// ALSA through RtAudio. The stream is planar float; the callback runs on RtAudio's audio thread and is handed
// exactly what the hardware delivers. (JACK has a device of its own: jack_device.h.)
class RtAudioDevice final : public AudioDevice
{
public:
    RtAudioDevice();
    ~RtAudioDevice() override;

    std::string backendName() const override;
    std::vector<DeviceInfo> inputDevices() override;
    std::vector<DeviceInfo> outputDevices() override;
    bool open(const OpenRequest& request, AudioCallback* callback, std::string& error) override;
    bool start(std::string& error) override;
    void stop() override;
    void close() override;
    bool isOpen() const override;
    bool isRunning() const override;
    GrantedFormat granted() const override;
    std::uint64_t xrunCount() const override;
    bool deviceLost() const override;
    DeviceNotice takeNotice() override;
    bool mayWait() const override { return true; }

    struct Impl;

private:
    // Shared with a close that waits on stalled hardware past close(): RtAudio's callback target lives until
    // its stream has really stopped.
    std::shared_ptr<Impl> impl_;
};

} // namespace platform::audio
