#include "platform/audio/device_host.h"

#include "platform/graph/settings.h"

#include <algorithm>

namespace platform::audio {

DeviceHost::DeviceHost(std::shared_ptr<AudioDevice> device) : device_(std::move(device)) {}

DeviceHost::~DeviceHost()
{
    close();
}

bool DeviceHost::hasInput() const
{
    if (!hasInput_) {
        const auto inputs = device_->inputDevices();
        hasInput_ = std::any_of(inputs.begin(), inputs.end(),
                                [](const DeviceInfo& info) { return info.maxInputChannels > 0; });
    }
    return *hasInput_;
}

void DeviceHost::inputsChanged()
{
    hasInput_.reset();
}

double DeviceHost::inputSampleRate() const
{
    if (!hasInput())
        return 0.0;
    const GrantedFormat granted = device_->granted();
    return device_->isOpen() && granted.sampleRate > 0.0 ? granted.sampleRate : graph::Settings::sampleRate();
}

bool DeviceHost::open(const Request& request, graph::RenderCallback* callback, Granted& granted,
                      std::string& error)
{
    callback_ = callback;
    OpenRequest r;
    r.sampleRate = request.sampleRate;
    r.bufferFrames = request.bufferFrames;
    r.inputChannels = request.inputChannels;
    r.outputChannels = request.outputChannels;
    if (!device_->open(r, this, error))
        return false;
    const GrantedFormat g = device_->granted();
    granted = {g.sampleRate, g.bufferFrames, g.inputChannels, g.outputChannels};
    return true;
}

bool DeviceHost::start(std::string& error)
{
    return device_->start(error);
}

void DeviceHost::stop()
{
    device_->stop();
}

void DeviceHost::close()
{
    if (device_->isOpen())
        device_->close();
}

void DeviceHost::process(const float* const* input, int numInputChannels, float* const* output,
                         int numOutputChannels, int numFrames) noexcept
{
    callback_->render(input, numInputChannels, output, numOutputChannels, numFrames);
}

} // namespace platform::audio
