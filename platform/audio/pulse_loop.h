#pragma once

// Helpers shared by the two libpulse adapters (the device and the session). The libpulse types are only
// declared here; pulse_loop.cpp is where their header is included.
struct pa_threaded_mainloop;
struct pa_context;
struct pa_operation;

#include <functional>
#include <set>
#include <string>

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

// With the loop's lock held: the names of the sources that carry what the server plays, none of them a
// microphone. Those are the monitors of its sinks and every source made from one, however many steps lie
// between: a remapped or virtual source whose master is such a source (the daemon names it in the source's
// "device.master_device"), or a filter source whose own capture stream, one of the same module or link group,
// records such a source or a sink (how PipeWire's pulse server shows its remaps and loopbacks).
std::set<std::string> pulseOutputSources(pa_threaded_mainloop* loop, pa_context* context);

} // namespace platform::audio
