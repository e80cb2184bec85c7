#pragma once

#include "platform/audio/audio_device.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace platform::audio {

// Runs the calls on one audio device (open, start, stop, close, its listings and notices) one at a time, in
// the order they were asked for, on a thread of its own: a sound server that stops answering holds that
// thread, never the one that asked. Each call's answer comes back through `answers` (the main queue), in the
// same order. A device that never waits (AudioDevice::mayWait() false: the offline one) is called at once on
// the asking thread, and its answer runs before run() returns.
//
// Threads: run(), known() and busy() on the thread answers come back to (the main thread); jobs on the
// control thread. Once a DeviceControl owns a device, nothing else calls it.
class DeviceControl final
{
public:
    using Post = std::function<void(std::function<void()>)>;

    DeviceControl(std::shared_ptr<AudioDevice> device, Post answers);
    // Lets the calls already asked for run, then ends the thread (or leaves it to end by itself when the last
    // owner goes on the control thread).
    ~DeviceControl();
    DeviceControl(const DeviceControl&) = delete;
    DeviceControl& operator=(const DeviceControl&) = delete;

    // main thread: job(device) on the control thread after every call asked before it, then answer() on the
    // main thread. Inline for a device that never waits.
    void run(std::function<void(AudioDevice&)> job, std::function<void()> answer = {});
    // main thread: runs job on the control thread and waits for it, at most bound; false when it did not end
    // in time (it still runs then). For going away only: the window must not wait for a server.
    bool runAndWait(std::function<void(AudioDevice&)> job, std::chrono::milliseconds bound);
    // main thread: calls asked for whose answer has not come back yet
    int busy() const { return busy_; }
    bool runsInline() const { return inline_; }
    // main thread: since when the thread works on a call without having answered (none while idle)
    std::optional<std::chrono::steady_clock::time_point> waitingSince() const { return waitingSince_; }

    // What the answers told the main thread of the device so far (main thread only).
    struct Known
    {
        std::optional<bool> hasInput; // none until listed (again, after the inputs changed)
        bool silent = false;          // the last listing found neither inputs nor outputs: no server answered
        bool open = false;
        GrantedFormat granted;
    };
    Known& known() { return known_; }

private:
    std::shared_ptr<AudioDevice> device_;
    Post answers_;
    bool inline_;
    int busy_ = 0;
    std::optional<std::chrono::steady_clock::time_point> waitingSince_;
    Known known_;
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> jobs;
        bool ending = false;
        bool ended = false;
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::shared_ptr<int> alive_ = std::make_shared<int>(0); // answers whose control has gone are dropped
    std::thread thread_;
};

} // namespace platform::audio
