/*
 * Implements the loop lock, the bounded waits and the monitor-source search that the libpulse
 * adapters share; every function expects the caller to hold the loop's lock. waitPulse sleeps on
 * the threaded loop until a condition holds or a deadline passes, with a loop timer so that a
 * silent server still wakes it. waitPulseOperation uses it to wait for one request and always
 * releases that request. pulseOutputSources sends two list requests through waitPulseOperation,
 * copies the answers into local records, then spreads the "carries playback" mark from monitors to
 * the sources built on them until a pass changes nothing.
 */
#include "platform/audio/pulse_loop.h"

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <vector>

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
    // A condition that already holds returns true without creating a timer.
    if (done())
        return true;
    // A timer on the loop wakes the wait at the deadline even when the server stays silent.
    timeval deadline;
    pa_gettimeofday(&deadline);
    // The deadline is wall-clock time plus the bound in microseconds, e.g. 5.0 s adds 5,000,000
    // µs.
    pa_timeval_add(&deadline, static_cast<pa_usec_t>(seconds * 1e6));
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
    // The timer's callback runs on the loop thread and only signals; the loop below checks the
    // clock itself, so a wake caused by any other signal simply sleeps again.
    pa_time_event* alarm = api->time_new(
        api, &deadline,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* user) {
            pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(user), 0);
        },
        loop);
    bool ok = true;
    // done() is checked before the clock, so a condition that became true just as the deadline
    // passed still counts as success.
    while (!done()) {
        timeval now;
        pa_gettimeofday(&now);
        if (pa_timeval_cmp(&now, &deadline) >= 0) {
            ok = false;
            break;
        }
        // Releases the loop's lock while sleeping so the loop thread can run callbacks, and takes
        // it back before returning.
        pa_threaded_mainloop_wait(loop);
    }
    // The timer is freed whether or not it fired, so it does not outlive this wait.
    if (alarm)
        api->time_free(alarm);
    return ok;
}

bool waitPulseOperation(pa_threaded_mainloop* loop, pa_context* context, pa_operation* op)
{
    if (!op)
        return true;
    // A dropped connection also ends the wait, since the operation would not finish after it.
    const bool answered = waitPulse(loop, [&] {
        return pa_operation_get_state(op) != PA_OPERATION_RUNNING ||
               pa_context_get_state(context) != PA_CONTEXT_READY;
    });
    // On time-out the request is cancelled before its reference is released.
    if (!answered)
        pa_operation_cancel(op);
    pa_operation_unref(op);
    return answered;
}

namespace {

std::string property(const pa_proplist* list, const char* key)
{
    // A missing list or key gives an empty string instead of null.
    const char* value = list ? pa_proplist_gets(list, key) : nullptr;
    return value ? value : "";
}

} // namespace

std::set<std::string> pulseOutputSources(pa_threaded_mainloop* loop, pa_context* context)
{
    // One record per listed source; fromOutput starts true for monitors (a monitored sink or the
    // "monitor" device class) and is set for more sources by the passes below.
    struct Source
    {
        uint32_t index;
        std::string name;
        bool fromOutput;    // known to carry what the server plays
        std::string master; // "device.master_device"
        uint32_t module;
        std::string linkGroup;
    };
    // One record per capture stream: the source it records and the module or link group that owns
    // it, which ties it to a filter source.
    struct Capture
    {
        uint32_t source;
        bool ofSink; // records a sink (PipeWire: "stream.capture.sink")
        uint32_t module;
        std::string linkGroup;
    };
    struct Query
    {
        pa_threaded_mainloop* loop;
        std::vector<Source> sources;
        std::vector<Capture> captures;
    } q{loop, {}, {}};
    // Each callback appends one record and signals the loop so the wait looks at the operation's
    // state again; a non-zero eol ends the list and brings no info.
    waitPulseOperation(loop, context,
                       pa_context_get_source_info_list(
                           context,
                           [](pa_context*, const pa_source_info* info, int eol, void* user) {
                               auto* query = static_cast<Query*>(user);
                               if (eol == 0 && info)
                                   query->sources.push_back(
                                       {info->index, info->name ? info->name : "",
                                        info->monitor_of_sink != PA_INVALID_INDEX ||
                                            property(info->proplist, PA_PROP_DEVICE_CLASS) == "monitor",
                                        property(info->proplist, PA_PROP_DEVICE_MASTER_DEVICE),
                                        info->owner_module, property(info->proplist, "node.link-group")});
                               pa_threaded_mainloop_signal(query->loop, 0);
                           },
                           &q));
    waitPulseOperation(loop, context,
                       pa_context_get_source_output_info_list(
                           context,
                           [](pa_context*, const pa_source_output_info* info, int eol, void* user) {
                               auto* query = static_cast<Query*>(user);
                               if (eol == 0 && info)
                                   query->captures.push_back(
                                       {info->source,
                                        property(info->proplist, "stream.capture.sink") == "true",
                                        info->owner_module, property(info->proplist, "node.link-group")});
                               pa_threaded_mainloop_signal(query->loop, 0);
                           },
                           &q));
    // True when a source already marked matches by index, or by name when a name is given;
    // PA_INVALID_INDEX matches only by name, an empty name only by index.
    const auto carries = [&](uint32_t index, const std::string& name) {
        for (const Source& s : q.sources)
            if (s.fromOutput && (s.index == index || (!name.empty() && s.name == name)))
                return true;
        return false;
    };
    // A capture stream belongs to source s when both come from the same owner module (and s has
    // one) or share a non-empty link group.
    const auto feeds = [](const Capture& c, const Source& s) {
        return (s.module != PA_INVALID_INDEX && c.module == s.module) ||
               (!s.linkGroup.empty() && c.linkGroup == s.linkGroup);
    };
    // Each pass marks the sources one step further from a monitor; a chain (even a circular one) settles
    // within as many passes as there are sources.
    for (bool changed = true; changed;) {
        changed = false;
        for (Source& s : q.sources) {
            if (s.fromOutput)
                continue;
            bool fed = !s.master.empty() && carries(PA_INVALID_INDEX, s.master);
            for (const Capture& c : q.captures)
                fed = fed || (feeds(c, s) && (c.ofSink || carries(c.source, {})));
            if (fed)
                s.fromOutput = changed = true;
        }
    }
    std::set<std::string> names;
    for (const Source& s : q.sources)
        if (s.fromOutput)
            names.insert(s.name);
    return names;
}

} // namespace platform::audio
