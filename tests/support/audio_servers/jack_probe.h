#pragma once

#include "tests/support/event_wait/condition_wait.h"

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#if defined(__SANITIZE_THREAD__)
extern "C" void AnnotateBenignRaceSized(const char* file, int line, const volatile void* mem, long size,
                                        const char* description);
#endif

namespace audio_test {

// A port's buffer for this cycle. Port buffers live in the JACK server's shared memory and pass from client
// to client in the order of the server's process graph, which it keeps with futexes in shared memory that
// ThreadSanitizer does not see: a sanitizer build is told that the accesses to them are ordered elsewhere
// (for the clients of this process that share the buffer too: the device under test).
inline float* portBuffer(jack_port_t* port, jack_nframes_t n)
{
    auto* buffer = static_cast<float*>(jack_port_get_buffer(port, n));
#if defined(__SANITIZE_THREAD__)
    AnnotateBenignRaceSized(__FILE__, __LINE__, buffer, static_cast<long>(n * sizeof(float)),
                            "JACK port buffer, ordered by the server's process graph");
#endif
    return buffer;
}

// The first port matching the pattern (a regular expression, as jack_get_ports() takes it), as another
// client sees it; empty when none does.
inline std::string firstPort(jack_client_t* client, const char* pattern, unsigned long flags)
{
    const char** ports = jack_get_ports(client, pattern, nullptr, flags);
    if (!ports)
        return {};
    std::string name = ports[0];
    jack_free(ports);
    return name;
}

// Two raw JACK clients around whatever sits between them: the source writes an impulse every tenth of a
// second and notes the server's frame time of it, the sink notes how many frames after the latest one it
// arrives. Both clocks are the server's, so what a client in the middle adds is counted in frames.
// Header-only, so the benchmarks can use it without the test libraries.
struct ImpulseProbe
{
    jack_client_t* source = nullptr;
    jack_client_t* sink = nullptr;
    jack_port_t* out = nullptr;
    jack_port_t* in = nullptr;
    std::atomic<bool> armed{false};
    std::atomic<long long> emitted{-100000}; // frame time of the latest impulse
    std::atomic<long long> arrived{-1};      // fewest frames from an impulse to its arrival
    std::atomic<long long> lastHeard{-1};    // frame time of the latest impulse heard
    std::atomic<int> heard{0};
    std::atomic<float> loudest{0.0f};

    bool open()
    {
        source = jack_client_open("aur-source", JackNoStartServer, nullptr);
        sink = jack_client_open("aur-sink", JackNoStartServer, nullptr);
        if (!source || !sink)
            return false;
        out = jack_port_register(source, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        in = jack_port_register(sink, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(source, &ImpulseProbe::sendImpulse, this);
        jack_set_process_callback(sink, &ImpulseProbe::listen, this);
        return out && in && jack_activate(source) == 0 && jack_activate(sink) == 0;
    }

    ~ImpulseProbe()
    {
        if (source)
            jack_client_close(source);
        if (sink)
            jack_client_close(sink);
    }

    ImpulseProbe() = default;
    ImpulseProbe(const ImpulseProbe&) = delete;
    ImpulseProbe& operator=(const ImpulseProbe&) = delete;

    // Connects the probe's output to `to` and `from` to the probe's input (ports of the client between).
    bool connectAround(const char* to, const char* from)
    {
        return jack_connect(source, jack_port_name(out), to) == 0 &&
               jack_connect(sink, from, jack_port_name(in)) == 0;
    }
    bool connectDirect() { return jack_connect(source, jack_port_name(out), jack_port_name(in)) == 0; }

    // Fires, waits up to five seconds for three impulses, and returns the fewest frames between writing and
    // hearing (-1: never heard). While the server is still ordering the graph after new connections (slow on
    // a loaded machine), an impulse can arrive a cycle or two late; never early.
    long long measure()
    {
        // Kept as a time: after new connections the server reorders its graph within a few cycles; impulses
        // sent meanwhile arrive late, and the fewest of three is the measure.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        arrived.store(-1);
        heard.store(0);
        armed.store(true);
        testing_support::waitWithoutEvents([this] { return heard.load() >= 3; }, 5000);
        armed.store(false);
        return arrived.load();
    }

    // Every tenth of a second, so that an impulse sent before a new connection took effect is not the last.
    static int sendImpulse(jack_nframes_t n, void* arg)
    {
        auto* p = static_cast<ImpulseProbe*>(arg);
        float* buf = portBuffer(p->out, n);
        std::fill_n(buf, n, 0.0f);
        const auto now = static_cast<long long>(jack_last_frame_time(p->source));
        const jack_nframes_t at = std::min<jack_nframes_t>(17, n - 1);
        if (p->armed.load() && now + at - p->emitted.load() >= 4800) {
            buf[at] = 0.8f;
            p->emitted.store(now + at);
        }
        return 0;
    }

    static int listen(jack_nframes_t n, void* arg)
    {
        auto* p = static_cast<ImpulseProbe*>(arg);
        const float* buf = portBuffer(p->in, n);
        for (jack_nframes_t i = 0; i < n; ++i) {
            if (std::fabs(buf[i]) > p->loudest.load())
                p->loudest.store(std::fabs(buf[i]));
            const long long latest = p->emitted.load();
            if (buf[i] > 0.4f && latest >= 0 && p->lastHeard.load() != latest) {
                p->lastHeard.store(latest);
                const long long frames = static_cast<long long>(jack_last_frame_time(p->sink)) + i - latest;
                if (p->arrived.load() < 0 || frames < p->arrived.load())
                    p->arrived.store(frames);
                p->heard.fetch_add(1);
            }
        }
        return 0;
    }
};

} // namespace audio_test
