#pragma once

#include "platform/audio/audio_device.h"

#include <memory>

namespace platform::audio {

// A device whose start is held back until release(): whoever drives a graph over it (a test, an offline run)
// can build and configure the running graph before the first frame flows. Everything else passes through.
class HeldDevice final : public AudioDevice
{
public:
    explicit HeldDevice(std::shared_ptr<AudioDevice> inner) : inner_(std::move(inner)) {}

    // main thread: starts the inner device if a start was asked for (now or later)
    bool release(std::string& error)
    {
        held_ = false;
        return !wanted_ || inner_->start(error);
    }
    AudioDevice& inner() { return *inner_; }

    std::string backendName() const override { return inner_->backendName(); }
    std::vector<DeviceInfo> inputDevices() override { return inner_->inputDevices(); }
    std::vector<DeviceInfo> outputDevices() override { return inner_->outputDevices(); }
    bool open(const OpenRequest& request, AudioCallback* callback, std::string& error) override
    {
        return inner_->open(request, callback, error);
    }
    bool start(std::string& error) override
    {
        wanted_ = true;
        return held_ || inner_->start(error);
    }
    void stop() override
    {
        wanted_ = false;
        inner_->stop();
    }
    void close() override
    {
        wanted_ = false;
        inner_->close();
    }
    bool isOpen() const override { return inner_->isOpen(); }
    bool isRunning() const override { return wanted_ && (held_ || inner_->isRunning()); }
    GrantedFormat granted() const override { return inner_->granted(); }
    std::uint64_t xrunCount() const override { return inner_->xrunCount(); }
    std::uint64_t lostInputCount() const override { return inner_->lostInputCount(); }
    bool deviceLost() const override { return inner_->deviceLost(); }
    DeviceNotice takeNotice() override { return inner_->takeNotice(); }
    bool isSuspended(DeviceSide side) const override { return inner_->isSuspended(side); }
    int noticeWakeFd() const override { return inner_->noticeWakeFd(); }
    bool pausesAtRest() const override { return inner_->pausesAtRest(); }
    bool mayWait() const override { return inner_->mayWait(); }

private:
    std::shared_ptr<AudioDevice> inner_;
    bool held_ = true;
    bool wanted_ = false;
};

} // namespace platform::audio
