#include "platform/audio/pulse_device.h"

#include "platform/audio/audio_session.h"
#include "platform/audio/block_support.h"
#include "platform/audio/device_notices.h"

#include "platform/audio/pulse_loop.h"
#include "platform/audio/thread_priority.h"
#include "platform/dsp/spsc_ring.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <type_traits>

namespace platform::audio {

namespace {

constexpr int kMaxChannels = 32;

std::string contextError(pa_context* context)
{
    return pa_strerror(context ? pa_context_errno(context) : PA_ERR_CONNECTIONREFUSED);
}

std::int64_t nowNs() noexcept
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A running stream that has not been asked for frames for this long has stopped flowing (a suspended sink,
// a server that stopped answering).
constexpr std::int64_t kFlowStallNs = 1'000'000'000;

// loop thread, once as it starts: the loop renders audio, so it runs at real-time priority where the system
// allows it (below JACK's and the servers' own threads), and as before where it does not.
void raiseLoopThread(pa_mainloop_api*, void*)
{
    constexpr int kWanted = 40;
    raiseToRealTime(kWanted);
}

std::string answerLimit()
{
    return std::to_string(static_cast<int>(kPulseAnswerSeconds)) + " s";
}

} // namespace

struct PulseDevice::Impl
{
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* playback = nullptr;
    pa_stream* capture = nullptr;

    AudioCallback* callback = nullptr;
    GrantedFormat format;
    std::size_t frameBytesOut = 0;
    std::size_t frameBytesIn = 0;
    int blockFrames = 0;

    // Loop-thread state, sized at open.
    dsp::SpscRing<float> ring;
    std::vector<float> inInterleaved;
    std::vector<float> inPlanar;
    std::vector<float> outPlanar;
    std::vector<const float*> inPtrs;
    std::vector<float*> outPtrs;
    // The capture queue's levels, in frames (set in open() from what the server granted). The margin grows
    // on the loop thread each time the queue runs dry, up to maxMargin.
    std::size_t burst = 0;
    std::size_t margin = 0;
    std::size_t maxMargin = 0;
    std::size_t primeLevel = 0; // samples queued beyond a block before capture is used
    std::size_t ringTarget = 0; // samples kept queued at most, beyond what a block needs
    bool capturePrimed = false;
    std::size_t framesOverTarget = 0; // rendered in a row while the queue stood above ringTarget
    std::size_t driftFrames = 0;      // how long that must last before the queue is cut back

    // loop thread (or main thread before the streams run), noexcept
    void setMargin(std::size_t frames) noexcept
    {
        const auto block = static_cast<std::size_t>(blockFrames);
        const auto channels = static_cast<std::size_t>(std::max(format.inputChannels, 1));
        margin = std::min(frames, maxMargin);
        primeLevel = (burst - block + margin) * channels;
        ringTarget = (burst - block + margin + burst + block) * channels;
    }

    std::atomic<bool> running{false};
    std::atomic<bool> lost{false};
    std::atomic<bool> suspended{false}; // the server suspended the sink or source of a stream
    std::atomic<std::int64_t> lastWriteNs{0};
    std::atomic<std::uint64_t> xruns{0};
    DeviceNotices notices;
    bool stalledTold = false; // main thread: the last flow notice handed out was Stalled

    // loop thread: the connection or a stream failed; told once
    void markLost()
    {
        if (!lost.exchange(true))
            notices.post(DeviceNotice::Lost);
    }

    // ---- loop thread ----------------------------------------------------------------------------------

    static void onContextState(pa_context* c, void* user)
    {
        auto* self = static_cast<Impl*>(user);
        const pa_context_state_t state = pa_context_get_state(c);
        if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
            self->markLost();
        pa_threaded_mainloop_signal(self->loop, 0);
    }

    static void onStreamState(pa_stream* s, void* user)
    {
        auto* self = static_cast<Impl*>(user);
        if (pa_stream_get_state(s) == PA_STREAM_FAILED)
            self->markLost();
        pa_threaded_mainloop_signal(self->loop, 0);
    }

    static void onXrun(pa_stream*, void* user)
    {
        static_cast<Impl*>(user)->xruns.fetch_add(1, std::memory_order_relaxed);
    }

    // A cork request is the server asking us to fall silent for another sound (a call, an alarm); as on
    // other systems the streams pause until it is over, and the device tells it as an interruption.
    static void onEvent(pa_stream*, const char* name, pa_proplist*, void* user)
    {
        auto* self = static_cast<Impl*>(user);
        const bool cork = std::strcmp(name, PA_STREAM_EVENT_REQUEST_CORK) == 0;
        if (!cork && std::strcmp(name, PA_STREAM_EVENT_REQUEST_UNCORK) != 0)
            return;
        if (self->running.load())
            for (pa_stream* s : {self->capture, self->playback})
                if (s)
                    if (pa_operation* op = pa_stream_cork(s, cork ? 1 : 0, nullptr, nullptr))
                        pa_operation_unref(op);
        self->notices.post(cork ? DeviceNotice::InterruptionBegan : DeviceNotice::InterruptionEnded);
    }

    static void onSuspended(pa_stream* s, void* user)
    {
        static_cast<Impl*>(user)->suspended.store(pa_stream_is_suspended(s) == 1);
    }

    static void onSuccess(pa_stream*, int, void* user)
    {
        pa_threaded_mainloop_signal(static_cast<Impl*>(user)->loop, 0);
    }

    // audio thread (the loop thread), noexcept
    static void onRead(pa_stream* s, size_t, void* user) noexcept
    {
        auto* self = static_cast<Impl*>(user);
        const void* data = nullptr;
        size_t bytes = 0;
        while (pa_stream_readable_size(s) > 0) {
            if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0)
                return;
            const std::size_t samples = bytes / sizeof(float);
            if (data) {
                const std::size_t pushed = self->ring.pushSome(static_cast<const float*>(data), samples);
                if (pushed < samples)
                    self->xruns.fetch_add(1, std::memory_order_relaxed);
            } else {
                // A hole in the capture: keep the timing with silence.
                for (std::size_t left = samples; left > 0;) {
                    const std::size_t n = std::min(left, self->inInterleaved.size());
                    std::fill_n(self->inInterleaved.begin(), n, 0.0f);
                    if (self->ring.pushSome(self->inInterleaved.data(), n) < n) {
                        self->xruns.fetch_add(1, std::memory_order_relaxed);
                        break;
                    }
                    left -= n;
                }
            }
            pa_stream_drop(s);
        }
    }

    // audio thread (the loop thread), noexcept
    static void onWrite(pa_stream* s, size_t requested, void* user) noexcept
    {
        auto* self = static_cast<Impl*>(user);
        self->lastWriteNs.store(nowNs(), std::memory_order_relaxed);
        const std::size_t frameBytes = self->frameBytesOut;
        std::size_t framesLeft = requested / frameBytes;
        while (framesLeft > 0) {
            std::size_t frames = std::min(framesLeft, static_cast<std::size_t>(self->blockFrames));
            void* data = nullptr;
            size_t bytes = frames * frameBytes;
            if (pa_stream_begin_write(s, &data, &bytes) < 0 || !data)
                return;
            frames = std::min(frames, bytes / frameBytes);
            if (frames == 0) {
                pa_stream_cancel_write(s);
                return;
            }
            self->render(static_cast<float*>(data), static_cast<int>(frames));
            pa_stream_write(s, data, frames * frameBytes, nullptr, 0, PA_SEEK_RELATIVE);
            framesLeft -= frames;
        }
    }

    void render(float* out, int frames) noexcept
    {
        const int numIn = format.inputChannels;
        const int numOut = format.outputChannels;
        const auto uFrames = static_cast<std::size_t>(frames);
        if (!running.load(std::memory_order_acquire) || !callback) {
            std::fill_n(out, uFrames * static_cast<std::size_t>(numOut), 0.0f);
            return;
        }
        if (numIn > 0) {
            const std::size_t want = uFrames * static_cast<std::size_t>(numIn);
            // Keep the capture queue short: audio that waited too long is dropped, so latency cannot creep.
            // The two streams tick on their own: capture waits until a block and a bit more is queued (a
            // small jitter buffer) before it is used, and again after it ran dry.
            const std::size_t queued = ring.readable();
            if (!capturePrimed && queued >= want + primeLevel)
                capturePrimed = true;
            std::size_t got = 0;
            if (capturePrimed) {
                // Only a queue that stays far beyond its level for a while (the two clocks drift apart) is
                // cut back, to where capture starts: each cut is audible, and a server that sends two
                // fragments at once sends the next one late.
                framesOverTarget = queued > want + ringTarget ? framesOverTarget + uFrames : 0;
                if (framesOverTarget > driftFrames) {
                    ring.discardSome(queued - want - primeLevel);
                    framesOverTarget = 0;
                }
                got = ring.popSome(inInterleaved.data(), want);
                if (got < want) {
                    // Ran dry: the server's timing is rougher than the margin allowed for.
                    xruns.fetch_add(1, std::memory_order_relaxed);
                    capturePrimed = false;
                    setMargin(margin * 2);
                }
            }
            std::fill(inInterleaved.begin() + static_cast<std::ptrdiff_t>(got),
                      inInterleaved.begin() + static_cast<std::ptrdiff_t>(want), 0.0f);
            for (int c = 0; c < numIn; ++c) {
                float* plane =
                    inPlanar.data() + static_cast<std::size_t>(c) * static_cast<std::size_t>(blockFrames);
                for (std::size_t i = 0; i < uFrames; ++i)
                    plane[i] =
                        inInterleaved[i * static_cast<std::size_t>(numIn) + static_cast<std::size_t>(c)];
                inPtrs[static_cast<std::size_t>(c)] = plane;
            }
        }
        for (int c = 0; c < numOut; ++c)
            outPtrs[static_cast<std::size_t>(c)] =
                outPlanar.data() + static_cast<std::size_t>(c) * static_cast<std::size_t>(blockFrames);
        callback->process(inPtrs.data(), numIn, outPtrs.data(), numOut, frames);
        for (int c = 0; c < numOut; ++c) {
            const float* plane = outPtrs[static_cast<std::size_t>(c)];
            for (std::size_t i = 0; i < uFrames; ++i)
                out[i * static_cast<std::size_t>(numOut) + static_cast<std::size_t>(c)] = plane[i];
        }
        clampSamples(out, frames * numOut);
    }

    // ---- main thread ----------------------------------------------------------------------------------

    bool connect(std::string& error)
    {
        if (context)
            return true;
        loop = pa_threaded_mainloop_new();
        if (!loop) {
            error = "cannot create the PulseAudio loop";
            return false;
        }
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Aurivander");
        pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "Aurivander");
        context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop), "Aurivander", props);
        pa_proplist_free(props);
        pa_context_set_state_callback(context, &Impl::onContextState, this);
        if (pa_threaded_mainloop_start(loop) < 0) {
            error = "cannot start the PulseAudio loop";
            disconnect();
            return false;
        }
        PulseLoopLock lock(loop);
        pa_mainloop_api_once(pa_threaded_mainloop_get_api(loop), &raiseLoopThread, nullptr);
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            error = "cannot reach the PulseAudio server: " + contextError(context);
            return false; // the caller disconnects after the lock is released
        }
        const bool settled = waitPulse(loop, [this] {
            const pa_context_state_t state = pa_context_get_state(context);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        });
        if (!settled) {
            error = "the PulseAudio server did not answer within " + answerLimit();
            return false;
        }
        if (pa_context_get_state(context) != PA_CONTEXT_READY) {
            error = "cannot reach the PulseAudio server: " + contextError(context);
            return false;
        }
        lost.store(false);
        return true;
    }

    void disconnect()
    {
        if (loop)
            pa_threaded_mainloop_stop(loop);
        if (capture) {
            pa_stream_disconnect(capture);
            pa_stream_unref(capture);
            capture = nullptr;
        }
        if (playback) {
            pa_stream_disconnect(playback);
            pa_stream_unref(playback);
            playback = nullptr;
        }
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
            context = nullptr;
        }
        if (loop) {
            pa_threaded_mainloop_free(loop);
            loop = nullptr;
        }
        notices.clear(); // a closed device has nothing more to tell (not even its own disconnection)
    }

    bool waitReady(pa_stream* s, std::string& error)
    {
        if (!waitPulse(loop, [s] {
                const pa_stream_state_t state = pa_stream_get_state(s);
                return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
            })) {
            error = "the PulseAudio server did not answer within " + answerLimit();
            return false;
        }
        if (pa_stream_get_state(s) != PA_STREAM_READY) {
            error = "the PulseAudio stream failed: " + contextError(context);
            return false;
        }
        return true;
    }

    // Corks or uncorks both streams, the two requests under way together. False when the server did not
    // answer both in time; the requests then stay with the server (a late answer still takes effect).
    bool corkAll(bool cork)
    {
        pa_operation* ops[2] = {nullptr, nullptr};
        int n = 0;
        for (pa_stream* s : {capture, playback})
            if (s && pa_stream_get_state(s) == PA_STREAM_READY)
                ops[n++] = pa_stream_cork(s, cork ? 1 : 0, &Impl::onSuccess, this);
        const bool answered = waitPulse(loop, [&] {
            if (pa_context_get_state(context) != PA_CONTEXT_READY)
                return true;
            for (int i = 0; i < n; ++i)
                if (ops[i] && pa_operation_get_state(ops[i]) == PA_OPERATION_RUNNING)
                    return false;
            return true;
        });
        for (int i = 0; i < n; ++i)
            if (ops[i])
                pa_operation_unref(ops[i]);
        return answered;
    }

    // True when the server has a sink (or source) of this name. The server would otherwise play on its
    // default (PipeWire does), which is not what was asked for.
    bool deviceExists(bool sink, const std::string& name)
    {
        struct Query
        {
            Impl* self;
            bool found = false;
        } query{this};
        const auto onInfo = [](auto*, const auto* info, int eol, void* user) {
            auto* q = static_cast<Query*>(user);
            if (eol == 0 && info)
                q->found = true;
            pa_threaded_mainloop_signal(q->self->loop, 0);
        };
        pa_operation* op =
            sink ? pa_context_get_sink_info_by_name(
                       context, name.c_str(),
                       static_cast<void (*)(pa_context*, const pa_sink_info*, int, void*)>(onInfo), &query)
                 : pa_context_get_source_info_by_name(
                       context, name.c_str(),
                       static_cast<void (*)(pa_context*, const pa_source_info*, int, void*)>(onInfo), &query);
        waitPulseOperation(loop, context, op);
        return query.found;
    }

    struct DeviceList
    {
        Impl* self;
        std::vector<DeviceInfo>* list;
        std::string defaultSink;
        std::string defaultSource;

        // loop thread: one entry of the server's source or sink list; a source's channels are inputs, a
        // sink's outputs
        template <typename Info> static void add(pa_context*, const Info* info, int eol, void* user)
        {
            auto* q = static_cast<DeviceList*>(user);
            if (eol == 0 && info) {
                constexpr bool source = std::is_same_v<Info, pa_source_info>;
                const int channels = static_cast<int>(info->sample_spec.channels);
                q->list->push_back({info->name, info->description ? info->description : info->name,
                                    source ? channels : 0, source ? 0 : channels,
                                    (source ? q->defaultSource : q->defaultSink) == info->name});
            }
            pa_threaded_mainloop_signal(q->self->loop, 0);
        }
    };

    std::vector<DeviceInfo> listDevices(bool inputs)
    {
        std::vector<DeviceInfo> list;
        std::string error;
        const bool ownConnection = !context;
        if (!connect(error)) {
            disconnect();
            return list;
        }
        {
            PulseLoopLock lock(loop);
            DeviceList query{this, &list, {}, {}};
            waitPulseOperation(loop, context,
                               pa_context_get_server_info(
                                   context,
                                   [](pa_context*, const pa_server_info* info, void* user) {
                                       auto* q = static_cast<DeviceList*>(user);
                                       if (info) {
                                           q->defaultSink =
                                               info->default_sink_name ? info->default_sink_name : "";
                                           q->defaultSource =
                                               info->default_source_name ? info->default_source_name : "";
                                       }
                                       pa_threaded_mainloop_signal(q->self->loop, 0);
                                   },
                                   &query));
            waitPulseOperation(
                loop, context,
                inputs ? pa_context_get_source_info_list(context, &DeviceList::add<pa_source_info>, &query)
                       : pa_context_get_sink_info_list(context, &DeviceList::add<pa_sink_info>, &query));
        }
        if (ownConnection)
            disconnect();
        return list;
    }

    pa_stream* newStream(const char* name, int channels, double rate, int latencyFrames, std::string& error)
    {
        pa_sample_spec spec;
        spec.format = PA_SAMPLE_FLOAT32NE;
        spec.rate = static_cast<uint32_t>(rate);
        spec.channels = static_cast<uint8_t>(channels);
        pa_channel_map map;
        pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "music");
        // PipeWire's pulse server takes the period from this property (as PULSE_LATENCY_MSEC would set it);
        // the buffer attributes alone give a quantum of its minimum request (256 frames by default).
        const std::string latency =
            std::to_string(latencyFrames) + "/" + std::to_string(static_cast<unsigned>(rate));
        pa_proplist_sets(props, "node.latency", latency.c_str());
        pa_stream* s = pa_stream_new_with_proplist(context, name, &spec, &map, props);
        pa_proplist_free(props);
        if (!s)
            error = "cannot create a PulseAudio stream: " + contextError(context);
        else
            pa_stream_set_state_callback(s, &Impl::onStreamState, this);
        return s;
    }
};

PulseDevice::PulseDevice() : impl_(std::make_unique<Impl>()) {}

PulseDevice::~PulseDevice()
{
    close();
}

bool PulseDevice::serverRunning(double timeoutSeconds)
{
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop)
        return false;
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Aurivander probe");
    bool ready = false;
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
        while (std::chrono::steady_clock::now() < deadline) {
            pa_mainloop_iterate(loop, 0, nullptr);
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) {
                ready = true;
                break;
            }
            if (!PA_CONTEXT_IS_GOOD(state))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    if (context) {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_mainloop_free(loop);
    return ready;
}

std::string PulseDevice::backendName() const
{
    return "pulse";
}

std::vector<DeviceInfo> PulseDevice::inputDevices()
{
    return impl_->listDevices(true);
}

std::vector<DeviceInfo> PulseDevice::outputDevices()
{
    return impl_->listDevices(false);
}

bool PulseDevice::open(const OpenRequest& request, AudioCallback* callback, std::string& error)
{
    if (isOpen()) {
        error = "the device is already open";
        return false;
    }
    if (!callback || request.outputChannels < 1 || request.outputChannels > kMaxChannels ||
        request.inputChannels < 0 || request.inputChannels > kMaxChannels || request.bufferFrames < 1 ||
        request.sampleRate < 1000.0 || request.sampleRate > 384000.0) {
        error = "invalid open request";
        return false;
    }
    Impl& d = *impl_;
    if (!d.connect(error)) {
        d.disconnect();
        return false;
    }
    const int numIn = request.inputChannels;
    const int numOut = request.outputChannels;
    d.callback = callback;
    d.blockFrames = request.bufferFrames;
    d.frameBytesOut = static_cast<std::size_t>(numOut) * sizeof(float);
    d.frameBytesIn = static_cast<std::size_t>(numIn) * sizeof(float);
    const auto block = static_cast<std::size_t>(request.bufferFrames);
    d.inInterleaved.assign(block * static_cast<std::size_t>(std::max(numIn, 1)), 0.0f);
    d.inPlanar.assign(block * static_cast<std::size_t>(numIn), 0.0f);
    d.outPlanar.assign(block * static_cast<std::size_t>(numOut), 0.0f);
    d.inPtrs.assign(static_cast<std::size_t>(numIn), nullptr);
    d.outPtrs.assign(static_cast<std::size_t>(numOut), nullptr);
    d.xruns.store(0);
    d.suspended.store(false);
    d.stalledTold = false;

    bool ok = true;
    {
        PulseLoopLock lock(d.loop);
        for (const auto& [sink, name] :
             {std::pair{true, request.outputDeviceId},
              std::pair{false, numIn > 0 ? request.inputDeviceId : std::string()}}) {
            if (ok && !name.empty() && !d.deviceExists(sink, name)) {
                error = "no such audio device: " + name;
                ok = false;
            }
        }
        const auto blockBytes = static_cast<uint32_t>(block * d.frameBytesOut);
        const pa_stream_flags_t flags =
            static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY |
                                           PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
        const char* outDevice = request.outputDeviceId.empty() ? nullptr : request.outputDeviceId.c_str();
        const char* inDevice = request.inputDeviceId.empty() ? nullptr : request.inputDeviceId.c_str();
        if (ok && numIn > 0) {
            d.capture =
                d.newStream("Aurivander capture", numIn, request.sampleRate, request.bufferFrames, error);
            ok = d.capture != nullptr;
            if (ok) {
                pa_buffer_attr attr;
                attr.maxlength = static_cast<uint32_t>(-1);
                attr.fragsize = static_cast<uint32_t>(block * d.frameBytesIn);
                attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
                pa_stream_set_read_callback(d.capture, &Impl::onRead, &d);
                pa_stream_set_suspended_callback(d.capture, &Impl::onSuspended, &d);
                pa_stream_set_overflow_callback(d.capture, &Impl::onXrun, &d);
                ok = pa_stream_connect_record(d.capture, inDevice, &attr, flags) >= 0 &&
                     d.waitReady(d.capture, error);
                if (!ok && error.empty())
                    error = "cannot open the PulseAudio capture stream: " + contextError(d.context);
            }
        }
        if (ok) {
            d.playback =
                d.newStream("Aurivander playback", numOut, request.sampleRate, request.bufferFrames, error);
            ok = d.playback != nullptr;
        }
        if (ok) {
            pa_buffer_attr attr;
            attr.maxlength = static_cast<uint32_t>(-1);
            attr.tlength = blockBytes * 2;
            attr.prebuf = blockBytes;
            attr.minreq = blockBytes;
            attr.fragsize = static_cast<uint32_t>(-1);
            pa_stream_set_write_callback(d.playback, &Impl::onWrite, &d);
            pa_stream_set_underflow_callback(d.playback, &Impl::onXrun, &d);
            pa_stream_set_event_callback(d.playback, &Impl::onEvent, &d);
            pa_stream_set_suspended_callback(d.playback, &Impl::onSuspended, &d);
            ok = pa_stream_connect_playback(d.playback, outDevice, &attr, flags, nullptr, nullptr) >= 0 &&
                 d.waitReady(d.playback, error);
            if (!ok && error.empty())
                error = "cannot open the PulseAudio playback stream: " + contextError(d.context);
        }
        if (ok) {
            // A server whose request is longer than the block (PipeWire's quantum) drains two requests'
            // worth at a time only with that much queued: a target of two blocks would leave it short each
            // period, and it plays silence in the gap.
            const pa_buffer_attr* granted = pa_stream_get_buffer_attr(d.playback);
            if (granted->tlength < 2 * granted->minreq) {
                pa_buffer_attr attr = *granted;
                attr.tlength = 2 * granted->minreq;
                attr.prebuf = granted->minreq;
                waitPulseOperation(d.loop, d.context,
                                   pa_stream_set_buffer_attr(d.playback, &attr, &Impl::onSuccess, &d));
            }
        }
        if (ok) {
            const pa_buffer_attr* out = pa_stream_get_buffer_attr(d.playback);
            const pa_sample_spec* spec = pa_stream_get_sample_spec(d.playback);
            d.format.sampleRate = spec->rate;
            d.format.outputChannels = numOut;
            d.format.inputChannels = numIn;
            const std::size_t requestFrames = out->minreq / d.frameBytesOut;
            d.format.bufferFrames = static_cast<int>(requestFrames);
            d.format.outputLatencySeconds = static_cast<double>(out->tlength / d.frameBytesOut) / spec->rate;
            // The capture queue is sized from what the server granted, not from what was asked: it delivers
            // a fragment at a time and asks for a request's worth of output at a time, both possibly far
            // longer than a block (PipeWire grants at least its minimum quantum). Capture is used once the
            // longer of the two, less the block in hand, plus a margin for the server's jitter is queued; a
            // queue grown beyond that by another burst and margin is cut back, so latency cannot creep.
            std::size_t fragmentFrames = block;
            if (d.capture)
                fragmentFrames = pa_stream_get_buffer_attr(d.capture)->fragsize / d.frameBytesIn;
            d.burst = std::max({fragmentFrames, requestFrames, block});
            // The margin grows to a quarter of the server's burst or 5 ms, whichever is longer: beyond that a
            // rough server costs more latency than the gaps it saves.
            d.maxMargin = std::max(d.burst / 4, static_cast<std::size_t>(spec->rate / 200.0));
            d.driftFrames = static_cast<std::size_t>(spec->rate / 2.0);
            d.setMargin(std::max({block / 2, d.burst / 4, static_cast<std::size_t>(spec->rate / 1000.0)}));
            const auto channels = static_cast<std::size_t>(std::max(numIn, 1));
            const auto rateFrames = static_cast<std::size_t>(request.sampleRate / 5.0);
            d.ring.reset(std::max({block * 8, rateFrames, 4 * (2 * d.burst + 2 * d.maxMargin)}) * channels);
            if (d.capture)
                d.format.inputLatencySeconds =
                    static_cast<double>(fragmentFrames + d.primeLevel / channels) / spec->rate;
            // The server may grant a longer request size than asked for; blocks never exceed the scratch.
            d.blockFrames = std::min(d.blockFrames, std::max(1, d.format.bufferFrames));
        }
    }
    if (!ok) {
        d.disconnect();
        d.callback = nullptr;
        d.format = {};
    }
    return ok;
}

bool PulseDevice::start(std::string& error)
{
    Impl& d = *impl_;
    if (!isOpen()) {
        error = "the device is not open";
        return false;
    }
    if (d.lost.load()) {
        error = "the PulseAudio server has gone away";
        return false;
    }
    if (d.running.load())
        return true;
    PulseLoopLock lock(d.loop);
    d.capturePrimed = false;
    d.framesOverTarget = 0;
    d.ring.discardSome(d.ring.readable());
    d.lastWriteNs.store(nowNs());
    d.running.store(true, std::memory_order_release);
    // A server that answers late (it was stopped for a while) still uncorks the streams when it goes on: the
    // device stays started, and the missing frames are a Stalled notice until they flow.
    d.corkAll(false);
    return true;
}

void PulseDevice::stop()
{
    Impl& d = *impl_;
    if (!d.loop || !d.running.load())
        return;
    // The callback runs only on the loop thread with this lock held, so once we hold it and clear running,
    // it is not called again.
    PulseLoopLock lock(d.loop);
    d.running.store(false, std::memory_order_release);
    d.corkAll(true);
}

void PulseDevice::close()
{
    stop();
    impl_->disconnect();
    impl_->callback = nullptr;
    impl_->format = {};
}

bool PulseDevice::isOpen() const
{
    return impl_->playback != nullptr;
}

bool PulseDevice::isRunning() const
{
    return impl_->running.load() && !impl_->lost.load();
}

GrantedFormat PulseDevice::granted() const
{
    return impl_->format;
}

std::uint64_t PulseDevice::xrunCount() const
{
    return impl_->xruns.load(std::memory_order_relaxed);
}

bool PulseDevice::deviceLost() const
{
    return impl_->lost.load() && impl_->playback != nullptr;
}

DeviceNotice PulseDevice::takeNotice()
{
    Impl& d = *impl_;
    if (const DeviceNotice notice = d.notices.take(); notice != DeviceNotice::None)
        return notice;
    // Frames stopping and flowing again are seen here, on the main thread: no server callback says so.
    if (!d.playback || !d.running.load() || d.lost.load()) {
        d.stalledTold = false; // a stopped stream has nothing to flow
        return DeviceNotice::None;
    }
    const bool stalled =
        d.suspended.load() || nowNs() - d.lastWriteNs.load(std::memory_order_relaxed) > kFlowStallNs;
    if (stalled == d.stalledTold)
        return DeviceNotice::None;
    d.stalledTold = stalled;
    return stalled ? DeviceNotice::Stalled : DeviceNotice::Flowing;
}

} // namespace platform::audio
