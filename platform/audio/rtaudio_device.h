#pragma once

#include "platform/audio/audio_device.h"

#include <atomic>
#include <memory>

namespace platform::audio {

// JACK and ALSA through RtAudio. The stream is planar float; the callback runs on the server's (JACK) or
// RtAudio's (ALSA) audio thread and is handed exactly what the server delivers.
class RtAudioDevice final : public AudioDevice
{
public:
    enum class Api { Jack, Alsa };

    explicit RtAudioDevice(Api api);
    ~RtAudioDevice() override;

    // main thread: true when a JACK server answers (none is started for the question)
    static bool jackServerRunning();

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

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace platform::audio
