#pragma once

#include "platform/audio/audio_device.h"

#include <memory>
#include <string>
#include <utility>

namespace testing_support {

// A device that captures from the named source whenever it is opened without one, as a user's chosen device
// would: tests and benches that feed the app's input through a source of their own making (a copy of a sink's
// monitor, which the app never picks by itself) name it here. Everything else passes through.
class NamedInputDevice final : public platform::audio::AudioDevice
{
public:
    NamedInputDevice(std::shared_ptr<platform::audio::AudioDevice> inner, std::string input)
        : inner_(std::move(inner)), input_(std::move(input))
    {
    }

    std::string backendName() const override { return inner_->backendName(); }
    std::vector<platform::audio::DeviceInfo> inputDevices() override { return inner_->inputDevices(); }
    std::vector<platform::audio::DeviceInfo> outputDevices() override { return inner_->outputDevices(); }
    bool open(const platform::audio::OpenRequest& request, platform::audio::AudioCallback* callback,
              std::string& error) override
    {
        platform::audio::OpenRequest named = request;
        if (named.inputChannels > 0 && named.inputDeviceId.empty())
            named.inputDeviceId = input_;
        return inner_->open(named, callback, error);
    }
    bool start(std::string& error) override { return inner_->start(error); }
    void stop() override { inner_->stop(); }
    void close() override { inner_->close(); }
    bool isOpen() const override { return inner_->isOpen(); }
    bool isRunning() const override { return inner_->isRunning(); }
    platform::audio::GrantedFormat granted() const override { return inner_->granted(); }
    std::uint64_t xrunCount() const override { return inner_->xrunCount(); }
    std::uint64_t lostInputCount() const override { return inner_->lostInputCount(); }
    bool deviceLost() const override { return inner_->deviceLost(); }
    platform::audio::DeviceNotice takeNotice() override { return inner_->takeNotice(); }
    bool isSuspended(platform::audio::DeviceSide side) const override { return inner_->isSuspended(side); }
    int noticeWakeFd() const override { return inner_->noticeWakeFd(); }
    bool pausesAtRest() const override { return inner_->pausesAtRest(); }

private:
    std::shared_ptr<platform::audio::AudioDevice> inner_;
    std::string input_;
};

} // namespace testing_support
