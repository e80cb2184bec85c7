#include "platform/audio/pulse_loop.h"

#include <pulse/pulseaudio.h>

namespace platform::audio {

PulseLoopLock::PulseLoopLock(pa_threaded_mainloop* loop) : loop_(loop)
{
    pa_threaded_mainloop_lock(loop_);
}

PulseLoopLock::~PulseLoopLock()
{
    pa_threaded_mainloop_unlock(loop_);
}

bool waitPulse(pa_threaded_mainloop* loop, const std::function<bool()>& done, double seconds)
{
    if (done())
        return true;
    // A timer on the loop wakes the wait at the deadline even when the server stays silent.
    timeval deadline;
    pa_gettimeofday(&deadline);
    pa_timeval_add(&deadline, static_cast<pa_usec_t>(seconds * 1e6));
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
    pa_time_event* alarm = api->time_new(
        api, &deadline,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* user) {
            pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(user), 0);
        },
        loop);
    bool ok = true;
    while (!done()) {
        timeval now;
        pa_gettimeofday(&now);
        if (pa_timeval_cmp(&now, &deadline) >= 0) {
            ok = false;
            break;
        }
        pa_threaded_mainloop_wait(loop);
    }
    if (alarm)
        api->time_free(alarm);
    return ok;
}

bool waitPulseOperation(pa_threaded_mainloop* loop, pa_context* context, pa_operation* op)
{
    if (!op)
        return true;
    const bool answered = waitPulse(loop, [&] {
        return pa_operation_get_state(op) != PA_OPERATION_RUNNING ||
               pa_context_get_state(context) != PA_CONTEXT_READY;
    });
    if (!answered)
        pa_operation_cancel(op);
    pa_operation_unref(op);
    return answered;
}

} // namespace platform::audio
