#pragma once

// Helpers shared by the two libpulse adapters (the device and the session). The libpulse types are only
// declared here; pulse_loop.cpp is where their header is included.
struct pa_threaded_mainloop;
struct pa_context;
struct pa_operation;

#include <functional>

namespace platform::audio {

// How long any single wait on the PulseAudio server may take. The server is local; one that has not answered
// by then is stuck (stopped, or swapped out for good), and the caller reports it.
constexpr double kPulseAnswerSeconds = 5.0;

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

// With the loop's lock held: waits until done() holds, at most seconds; false on time-out. The loop's
// callbacks that change what done() looks at must signal the loop.
bool waitPulse(pa_threaded_mainloop* loop, const std::function<bool()>& done,
               double seconds = kPulseAnswerSeconds);

// With the loop's lock held: waits until the operation has ended or the connection has dropped, then
// releases it. A null operation (the request could not be sent) returns at once. The operation's callback
// must signal the loop. On time-out the operation is cancelled (its callback is not called later) and false
// is returned; true otherwise.
bool waitPulseOperation(pa_threaded_mainloop* loop, pa_context* context, pa_operation* op);

} // namespace platform::audio
