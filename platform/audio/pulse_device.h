#pragma once

#include "platform/audio/audio_device.h"

#include <memory>

namespace platform::audio {

// PulseAudio (and PipeWire's pulse server) through two asynchronous libpulse streams on a threaded main loop.
// With an input, every captured frame is rendered as it arrives, in order; the rendered output waits in a
// ring for the playback stream's requests, and when playback falls behind it is the output that is dropped,
// never the microphone. Output only, the playback stream's requests drive the callback. The callback runs on
// libpulse's loop thread.
//
// On PulseAudio the device asks for a period a busy desktop keeps (5 ms) and grows it step by step up to
// 20 ms after the sound breaks up (an underrun or capture overflow the server reported); once the server has
// kept up for 30 s it shrinks back step by step, never below where it started, and a period where the sound
// broke up is tried again only after longer quiet, twice as long for each break-up there (BufferControl),
// so that it settles on a period the machine keeps. The capture fragment follows the period. What the device
// learnt on a route (server, sink and microphone) is kept while the device lives (BufferHistory): opened
// there again, it starts at the period that held. PipeWire chooses its own quantum from the period asked
// for, which the device keeps. The latency told is what the server holds for both streams: what the buffers
// granted add, and what the server's reports show beyond it (LatencyFigure). Stopped, the device has no stream on the daemon
// (a corked one keeps its sink and source waking) and keeps them corked on PipeWire (whose graph sleeps
// then), so the server rests; a start connects or uncorks them with the buffers they ran with.
//
// Capture the server lost (its queue for the device overran) is counted in lostInputCount(): neither server
// says so, and the device finds it by comparing what it read with the server's reports and the clock.
class PulseDevice final : public AudioDevice
{
public:
    PulseDevice();
    ~PulseDevice() override;

    // main thread: true when a PulseAudio server accepts a connection within timeoutSeconds
    static bool serverRunning(double timeoutSeconds = 1.0);

    // main thread, before open(): the most capture (seconds) the server queues for the device while it
    // reads nothing; 0 (the default) leaves the server's own limit, tens of seconds. Tests make it short to
    // make the server lose capture.
    void setCaptureLimit(double seconds);

    // main thread: how long the server must keep up (no underrun or overflow) before a grown buffer shrinks
    // back a step, and a further step each sixth of that while it stays quiet; 30 s by default, doubled for
    // each break-up at the period it shrinks to. Tests make it short.
    void setQuietSpell(double seconds);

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
    std::uint64_t lostInputCount() const override;

    // What the device itself changed in the playback stream since open, each a break in what is heard (the
    // microphone's frames all reach the callback; only output is changed): output it dropped (playback fell
    // a second behind, or output stood queued longer than a burst's jitter needs and was cut, so that it is
    // not heard late), and silence it put in while running: the margin ahead of playback after the server ran
    // dry (an underrun, which the server also fills with silence of its own), and a longer period's margin.
    struct PlaybackChanges
    {
        std::uint64_t drops = 0;
        std::uint64_t droppedFrames = 0;
        std::uint64_t silences = 0;
        std::uint64_t silenceFrames = 0;
    };
    // any thread
    PlaybackChanges playbackChanges() const;
    bool deviceLost() const override;
    DeviceNotice takeNotice() override;
    bool isSuspended(DeviceSide side) const override;
    int noticeWakeFd() const override;
    bool mayWait() const override { return true; }

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace platform::audio
