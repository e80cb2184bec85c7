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

void waitPulseOperation(pa_threaded_mainloop* loop, pa_context* context, pa_operation* op)
{
    if (!op)
        return;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING &&
           pa_context_get_state(context) == PA_CONTEXT_READY)
        pa_threaded_mainloop_wait(loop);
    pa_operation_unref(op);
}

} // namespace platform::audio
