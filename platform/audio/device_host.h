#pragma once

#include "platform/audio/audio_device.h"
#include "platform/graph/render_host.h"

#include <memory>
#include <optional>

namespace platform::audio {

// Runs a graph engine from any AudioDevice: the device's callback forwards to the engine's render().
// Threads: everything but process() runs on the main thread. Input presence is asked of the device once and
// kept: listing a server's devices is a round trip to it. Whoever hears the audio session's route notices
// calls inputsChanged() (the engines do, before they act on a notice), and the next hasInput() asks again.
class DeviceHost final : public graph::RenderHost, public AudioCallback
{
public:
    explicit DeviceHost(std::shared_ptr<AudioDevice> device);
    ~DeviceHost() override;

    bool hasInput() const override;
    void inputsChanged() override;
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
    mutable std::optional<bool> hasInput_; // what the device said last; none until asked
};

} // namespace platform::audio
