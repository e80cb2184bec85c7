#pragma once

#include "platform/audio/audio_device.h"

#include <memory>

namespace platform::audio {

class NoticeWake;

// A JACK client of our own. Its process callback hands the port buffers of the current cycle straight to the
// AudioCallback, so the device adds no frames to the server's own latency. The period and rate are the
// server's (a request is a wish): the callback takes any block size, and a change of either under a running
// stream comes as a FormatChanged notice. When the server shuts the client down, the device is marked lost
// and nothing calls into that client again but its close. Stopped, the client leaves the server's graph
// (neither wakes for it each period) and keeps its connections for the next start.
//
// Device ids are JACK client names ("system" is the hardware); an empty id means the physical ports. The
// client's ports are connected to them when it starts.
class JackDevice final : public AudioDevice
{
public:
    JackDevice();
    ~JackDevice() override;

    // main thread: true when a JACK server answers (none is started for the question)
    static bool serverRunning();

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
    int noticeWakeFd() const override;
    bool mayWait() const override { return true; }

    struct Impl;

private:
    void freshState();

    std::shared_ptr<NoticeWake> wake_;
    // Shared with a close that waits on a stalled server past close(): the process callback's target lives
    // until libjack has let go of the client.
    std::shared_ptr<Impl> impl_;
};

} // namespace platform::audio
