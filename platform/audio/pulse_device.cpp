#include "platform/audio/pulse_device.h"

#include "platform/audio/audio_session.h"
#include "platform/audio/block_support.h"
#include "platform/audio/device_notices.h"

#include "platform/audio/pulse_loop.h"
#include "platform/dsp/spsc_ring.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace platform::audio {

namespace {

constexpr int kMaxChannels = 32;

std::string contextError(pa_context* context)
{
    return pa_strerror(context ? pa_context_errno(context) : PA_ERR_CONNECTIONREFUSED);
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
    std::size_t ringTarget = 0; // samples kept queued at most, beyond what a block needs
    std::size_t primeLevel = 0; // samples queued beyond a block before capture is used
    bool capturePrimed = false;

    std::atomic<bool> running{false};
    std::atomic<bool> lost{false};
    std::atomic<std::uint64_t> xruns{0};
    DeviceNotices notices;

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
                if (queued > want + ringTarget)
                    ring.discardSome(queued - want - ringTarget);
                got = ring.popSome(inInterleaved.data(), want);
                if (got < want) {
                    xruns.fetch_add(1, std::memory_order_relaxed);
                    capturePrimed = false;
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

    // False when the server did not answer in time.
    bool corkAll(bool cork)
    {
        bool answered = true;
        for (pa_stream* s : {capture, playback}) {
            if (!s || pa_stream_get_state(s) != PA_STREAM_READY)
                continue;
            pa_operation* op = pa_stream_cork(s, cork ? 1 : 0, &Impl::onSuccess, this);
            answered = waitPulseOperation(loop, context, op) && answered;
        }
        return answered;
    }

    struct DeviceList
    {
        Impl* self;
        std::vector<DeviceInfo>* list;
        std::string defaultSink;
        std::string defaultSource;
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
            if (inputs) {
                waitPulseOperation(loop, context,
                                   pa_context_get_source_info_list(
                                       context,
                                       [](pa_context*, const pa_source_info* info, int eol, void* user) {
                                           auto* q = static_cast<DeviceList*>(user);
                                           if (eol == 0 && info)
                                               q->list->push_back(
                                                   {info->name,
                                                    info->description ? info->description : info->name,
                                                    static_cast<int>(info->sample_spec.channels), 0,
                                                    q->defaultSource == info->name});
                                           pa_threaded_mainloop_signal(q->self->loop, 0);
                                       },
                                       &query));
            } else {
                waitPulseOperation(loop, context,
                                   pa_context_get_sink_info_list(
                                       context,
                                       [](pa_context*, const pa_sink_info* info, int eol, void* user) {
                                           auto* q = static_cast<DeviceList*>(user);
                                           if (eol == 0 && info)
                                               q->list->push_back(
                                                   {info->name,
                                                    info->description ? info->description : info->name, 0,
                                                    static_cast<int>(info->sample_spec.channels),
                                                    q->defaultSink == info->name});
                                           pa_threaded_mainloop_signal(q->self->loop, 0);
                                       },
                                       &query));
            }
        }
        if (ownConnection)
            disconnect();
        return list;
    }

    pa_stream* newStream(const char* name, int channels, double rate, std::string& error)
    {
        pa_sample_spec spec;
        spec.format = PA_SAMPLE_FLOAT32NE;
        spec.rate = static_cast<uint32_t>(rate);
        spec.channels = static_cast<uint8_t>(channels);
        pa_channel_map map;
        pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "music");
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
    // Room for a fifth of a second of capture; at most two blocks may wait beyond the block in hand.
    const auto rateFrames = static_cast<std::size_t>(request.sampleRate / 5.0);
    d.ring.reset(std::max(block * 8, rateFrames) * static_cast<std::size_t>(numIn));
    d.ringTarget = block * 2 * static_cast<std::size_t>(numIn);
    d.primeLevel = block / 2 * static_cast<std::size_t>(numIn);
    d.xruns.store(0);

    bool ok = true;
    {
        PulseLoopLock lock(d.loop);
        const auto blockBytes = static_cast<uint32_t>(block * d.frameBytesOut);
        const pa_stream_flags_t flags =
            static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY |
                                           PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
        const char* outDevice = request.outputDeviceId.empty() ? nullptr : request.outputDeviceId.c_str();
        const char* inDevice = request.inputDeviceId.empty() ? nullptr : request.inputDeviceId.c_str();
        if (numIn > 0) {
            d.capture = d.newStream("Aurivander capture", numIn, request.sampleRate, error);
            ok = d.capture != nullptr;
            if (ok) {
                pa_buffer_attr attr;
                attr.maxlength = static_cast<uint32_t>(-1);
                attr.fragsize = static_cast<uint32_t>(block * d.frameBytesIn);
                attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
                pa_stream_set_read_callback(d.capture, &Impl::onRead, &d);
                pa_stream_set_overflow_callback(d.capture, &Impl::onXrun, &d);
                ok = pa_stream_connect_record(d.capture, inDevice, &attr, flags) >= 0 &&
                     d.waitReady(d.capture, error);
                if (!ok && error.empty())
                    error = "cannot open the PulseAudio capture stream: " + contextError(d.context);
            }
        }
        if (ok) {
            d.playback = d.newStream("Aurivander playback", numOut, request.sampleRate, error);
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
            ok = pa_stream_connect_playback(d.playback, outDevice, &attr, flags, nullptr, nullptr) >= 0 &&
                 d.waitReady(d.playback, error);
            if (!ok && error.empty())
                error = "cannot open the PulseAudio playback stream: " + contextError(d.context);
        }
        if (ok) {
            const pa_buffer_attr* out = pa_stream_get_buffer_attr(d.playback);
            const pa_sample_spec* spec = pa_stream_get_sample_spec(d.playback);
            d.format.sampleRate = spec->rate;
            d.format.outputChannels = numOut;
            d.format.inputChannels = numIn;
            d.format.bufferFrames = static_cast<int>(out->minreq / d.frameBytesOut);
            d.format.outputLatencySeconds = static_cast<double>(out->tlength / d.frameBytesOut) / spec->rate;
            if (d.capture) {
                const pa_buffer_attr* in = pa_stream_get_buffer_attr(d.capture);
                d.format.inputLatencySeconds =
                    static_cast<double>(in->fragsize / d.frameBytesIn) / spec->rate;
            }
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
    d.ring.discardSome(d.ring.readable());
    d.running.store(true, std::memory_order_release);
    if (!d.corkAll(false)) {
        d.running.store(false, std::memory_order_release);
        error = "the PulseAudio server did not answer within " + answerLimit();
        return false;
    }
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
    return impl_->notices.take();
}

} // namespace platform::audio
