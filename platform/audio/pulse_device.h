#pragma once

#include "platform/audio/audio_device.h"

#include <memory>

namespace platform::audio {

// PulseAudio (and PipeWire's pulse server) through two asynchronous libpulse streams on a threaded main loop.
// The playback stream's requests drive the callback; captured audio reaches it through a lock-free ring sized
// at open. The callback runs on libpulse's loop thread.
class PulseDevice final : public AudioDevice
{
public:
    PulseDevice();
    ~PulseDevice() override;

    // main thread: true when a PulseAudio server accepts a connection within timeoutSeconds
    static bool serverRunning(double timeoutSeconds = 1.0);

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

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace platform::audio
