#pragma once

#include "platform/audio/audio_device.h"

#include <memory>

namespace testing_support {

// Allocations and releases made on a thread while it is marked as rendering (any thread may read them).
int allocationsInRender();
int releasesInRender();
void resetRenderCounts();
// Marks the calling thread as rendering or not.
void setInRender(bool inRender);

// A device whose callback runs marked as rendering; everything else passes through to the inner device.
class GuardedDevice final : public platform::audio::AudioDevice, private platform::audio::AudioCallback
{
public:
    explicit GuardedDevice(std::shared_ptr<platform::audio::AudioDevice> inner) : inner_(std::move(inner)) {}
    std::string backendName() const override { return inner_->backendName(); }
    std::vector<platform::audio::DeviceInfo> inputDevices() override { return inner_->inputDevices(); }
    std::vector<platform::audio::DeviceInfo> outputDevices() override { return inner_->outputDevices(); }
    bool open(const platform::audio::OpenRequest& r, platform::audio::AudioCallback* cb,
              std::string& error) override
    {
        callback_ = cb;
        return inner_->open(r, this, error);
    }
    bool start(std::string& error) override { return inner_->start(error); }
    void stop() override { inner_->stop(); }
    void close() override { inner_->close(); }
    bool isOpen() const override { return inner_->isOpen(); }
    bool isRunning() const override { return inner_->isRunning(); }
    bool pausesAtRest() const override { return inner_->pausesAtRest(); }
    platform::audio::GrantedFormat granted() const override { return inner_->granted(); }
    std::uint64_t xrunCount() const override { return 0; }
    bool deviceLost() const override { return false; }

private:
    void process(const float* const* in, int nIn, float* const* out, int nOut, int n) noexcept override
    {
        setInRender(true);
        callback_->process(in, nIn, out, nOut, n);
        setInRender(false);
    }
    std::shared_ptr<platform::audio::AudioDevice> inner_;
    platform::audio::AudioCallback* callback_ = nullptr;
};

} // namespace testing_support
