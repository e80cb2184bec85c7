#pragma once

// Helpers shared by the two libpulse adapters (the device and the session). The libpulse types are only
// declared here; pulse_loop.cpp is where their header is included.
struct pa_threaded_mainloop;
struct pa_context;
struct pa_operation;

namespace platform::audio {

// Holds a threaded loop's lock for a scope. Main thread only; never on the loop's own thread.
class PulseLoopLock
{
public:
    explicit PulseLoopLock(pa_threaded_mainloop* loop);
    ~PulseLoopLock();
    PulseLoopLock(const PulseLoopLock&) = delete;
    PulseLoopLock& operator=(const PulseLoopLock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

// With the loop's lock held: waits until the operation has ended or the connection has dropped, then
// releases it. A null operation (the request could not be sent) returns at once. The operation's callback
// must signal the loop.
void waitPulseOperation(pa_threaded_mainloop* loop, pa_context* context, pa_operation* op);

} // namespace platform::audio
