#pragma once

#include "platform/audio/audio_device.h"
#include "platform/graph/render_host.h"

#include <memory>

namespace platform::audio {

// Runs a graph engine from any AudioDevice: the device's callback forwards to the engine's render().
class DeviceHost final : public graph::RenderHost, public AudioCallback
{
public:
    explicit DeviceHost(std::shared_ptr<AudioDevice> device);
    ~DeviceHost() override;

    bool hasInput() const override;
    double inputSampleRate() const override;
    bool open(const Request& request, graph::RenderCallback* callback, Granted& granted,
              std::string& error) override;
    bool start(std::string& error) override;
    void stop() override;
    void close() override;

    void process(const float* const* input, int numInputChannels, float* const* output, int numOutputChannels,
                 int numFrames) noexcept override;

    AudioDevice& device() { return *device_; }

private:
    std::shared_ptr<AudioDevice> device_;
    graph::RenderCallback* callback_ = nullptr;
};

} // namespace platform::audio
