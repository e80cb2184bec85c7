#pragma once

#include "platform/audio/audio_device.h"
#include "platform/audio/device_control.h"
#include "platform/graph/render_host.h"

#include <memory>
#include <optional>

namespace platform::audio {

// Runs a graph engine from any AudioDevice: the device's callback forwards to the engine's render().
// Input presence is asked of the device once and kept: listing a server's devices is a round trip to it.
// Whoever hears the audio session's route notices calls inputsChanged() (the engines do, before they act on a
// notice), and the next hasInput() asks again.
//
// Threads: made over a device, everything but process() runs on the main thread and waits for the device.
// Made over a DeviceControl, the device is called on the control's thread only: the *Later() calls return at
// once and answer on the main thread, hasInput() and inputSampleRate() answer from what the control last
// learnt (lookAtInputs() asks again), and the waiting calls are for going away only.
class DeviceHost final : public graph::RenderHost,
                         public AudioCallback,
                         public std::enable_shared_from_this<DeviceHost>
{
public:
    explicit DeviceHost(std::shared_ptr<AudioDevice> device);
    explicit DeviceHost(std::shared_ptr<DeviceControl> control);
    ~DeviceHost() override;

    bool hasInput() const override;
    void inputsChanged() override;
    double inputSampleRate() const override;
    bool open(const Request& request, graph::RenderCallback* callback, Granted& granted,
              std::string& error) override;
    bool start(std::string& error) override;
    void stop() override;
    void close() override;

    void startLater(std::optional<Request> openFirst, graph::RenderCallback* callback,
                    std::shared_ptr<void> keepAlive, std::function<void(const Outcome&)> answer) override;
    void stopLater(bool closeToo, std::function<void()> then) override;
    void lookAtInputs(std::function<void()> then) override;

    void process(const float* const* input, int numInputChannels, float* const* output, int numOutputChannels,
                 int numFrames) noexcept override;

private:
    static bool listsInput(AudioDevice& device);
    static OpenRequest openRequest(const Request& request);

    std::shared_ptr<AudioDevice> device_;    // made over a device
    std::shared_ptr<DeviceControl> control_; // made over a control
    graph::RenderCallback* callback_ = nullptr;
    std::shared_ptr<void> keepAlive_;      // control thread: the callback's owner, while the stream is open
    mutable std::optional<bool> hasInput_; // what the device said last; none until asked
};

} // namespace platform::audio
