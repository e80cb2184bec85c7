#include "platform/audio/pulse_device.h"

#include "platform/audio/audio_session.h"
#include "platform/audio/block_support.h"
#include "platform/audio/buffer_history.h"
#include "platform/audio/capture_gap_check.h"
#include "platform/audio/device_notices.h"
#include "platform/audio/latency_figure.h"

#include "platform/audio/pulse_loop.h"
#include "platform/audio/thread_priority.h"
#include "platform/dsp/spsc_ring.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>
#include <type_traits>

namespace platform::audio {

namespace {

std::string contextError(pa_context* context)
{
    return pa_strerror(context ? pa_context_errno(context) : PA_ERR_CONNECTIONREFUSED);
}

// Periods on PulseAudio: what a busy desktop keeps, and the most the device grows to after break-ups.
constexpr double kPulseFloorSeconds = 0.005;
constexpr double kPulseCeilingSeconds = 0.020;

// Output that stayed queued before the playback stream this long, the server's buffer full, is cut.
constexpr double kExcessWindowSeconds = 0.1;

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
    GrantedFormat format; // written on the loop thread (with its lock) once the streams run
    std::size_t frameBytesOut = 0;
    std::size_t frameBytesIn = 0;
    int blockFrames = 0;   // the longest block the callback gets: the current period
    int scratchFrames = 0; // what the planar scratch holds: the longest period there can be

    // Loop-thread state, sized at open.
    dsp::SpscRing<float> out;   // rendered output (interleaved) waiting for the playback stream
    std::vector<float> staging; // one rendered block, interleaved
    std::vector<float> inPlanar;
    std::vector<float> outPlanar;
    std::vector<const float*> inPtrs;
    std::vector<float*> outPtrs;
    // Levels from what the server granted (again after each change of period). Captured frames arrive a
    // burst at a time; the playback buffer holds a burst and a margin of marginFrames, which is what it has
    // left when the next burst is due, so a burst that comes a little late is not a break-up. The margin is
    // written as silence whenever the server (re)starts playback.
    std::size_t burst = 0; // frames: the longer of the server's capture fragment and playback request
    std::size_t marginFrames = 0;
    // Output that waited in the queue through a whole window (the floor of the queue over it) is latency
    // no jitter needs: the start of the server's playback, capture that came in a burst after a stall, or
    // two clocks drifting apart. It is cut at the end of the window.
    std::size_t windowFrames = 0;   // the window, in frames requested by the server
    std::size_t framesInWindow = 0; // requested since the window began
    std::size_t queueFloor = 0;     // samples: the least the queue held after a request in the window

    // The period on PulseAudio (frames), between what a busy desktop keeps and the ceiling. PipeWire picks
    // its own quantum from the period asked for at open and is left alone.
    bool adaptive = false;
    std::size_t periodFrames = 0;
    std::size_t fragmentFrames = 0; // the capture fragment asked for
    // Stopped on the daemon, the device has no streams: a corked stream still holds its sink and source to
    // the latency it asked for, and they go on waking for it (measured without its suspend module: 124
    // server wake-ups a second for two corked streams with 25 ms buffers, against 3 with none). A start
    // connects them again as they were, in some 15 ms. PipeWire rests with corked streams (their nodes leave
    // the graph, and its driver sleeps), and links new ones only in hundreds of milliseconds: there the
    // streams stay, corked.
    bool relaxed = false;        // the streams are gone until the next start
    bool startWhenReady = false; // a start connected the streams; they were not ready when it returned
    OpenRequest opened;   // what open() was asked for, for the streams a start connects again
    pa_time_event* adaptTimer = nullptr;
    std::uint64_t xrunsAtCheck = 0;
    // The period on PulseAudio, from the break-ups the server reports: the control of the route open now,
    // one of those the device has opened, each kept as it was left (the level that held, the break-ups).
    BufferHistory history;
    BufferControl* control = nullptr; // the open route's, in history; set at open
    double captureLimitSeconds = 0.0; // the most capture the server queues for the device; 0: its own limit
    // Capture lost without a word: the frames read since the start, the start, and the check the server's
    // timing reports are fed to.
    pa_time_event* lossTimer = nullptr;
    std::uint64_t capturedFrames = 0;
    pa_usec_t captureStartUs = 0;
    bool timingAsked = false;
    pa_usec_t askedUs = 0;
    // The latency told in format, each side from its granted buffers and what the server lists for the
    // stream (asked for with the capture's timing, while running with an input).
    LatencyFigure captureFigure{true};
    LatencyFigure playbackFigure;
    int listingsAsked = 0; // of the two streams, not answered yet
    CaptureGapCheck gapCheck;

    std::atomic<bool> running{false};
    std::atomic<bool> lost{false};
    std::atomic<bool> captureSuspended{false};  // the server suspended the source of the capture stream
    std::atomic<bool> playbackSuspended{false}; // and the sink of the playback stream
    std::atomic<std::int64_t> lastWriteNs{0};
    std::atomic<std::uint64_t> xruns{0};
    std::atomic<std::uint64_t> inputLost{0};
    // What the device changed in the playback stream while running (playbackChanges()).
    std::atomic<std::uint64_t> outputDrops{0};
    std::atomic<std::uint64_t> outputDroppedFrames{0};
    std::atomic<std::uint64_t> silencesPutIn{0};
    std::atomic<std::uint64_t> silenceFramesPutIn{0};
    DeviceNotices notices;
    std::shared_ptr<NoticeWake> wake = std::make_shared<NoticeWake>();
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
        if (self->startWhenReady)
            self->finishLateStart();
        pa_threaded_mainloop_signal(self->loop, 0);
    }

    // loop thread: streams a start connected while the server did not answer are ready at last; the start
    // takes effect now if it is still wanted (nothing here waits for the server)
    void finishLateStart()
    {
        if (!streamsReady())
            return;
        startWhenReady = false;
        format.sampleRate = pa_stream_get_sample_spec(playback)->rate;
        takeGrantedLevels();
        if (!running.load(std::memory_order_acquire))
            return;
        if (format.inputChannels > 0)
            writeSilence(marginFrames);
        for (pa_stream* s : {capture, playback})
            if (s)
                if (pa_operation* op = pa_stream_cork(s, 0, nullptr, nullptr))
                    pa_operation_unref(op);
    }

    // The server ran dry and waits for its prebuffer again: the margin goes in first, so playback starts
    // again with room for a late burst.
    static void onUnderflow(pa_stream*, void* user)
    {
        auto* self = static_cast<Impl*>(user);
        self->xruns.fetch_add(1, std::memory_order_relaxed);
        if (self->running.load(std::memory_order_acquire) && self->format.inputChannels > 0)
            self->putInSilence(self->marginFrames);
    }

    // The server's capture buffer overran: it lost frames before we could read them.
    static void onOverflow(pa_stream*, void* user)
    {
        auto* self = static_cast<Impl*>(user);
        self->xruns.fetch_add(1, std::memory_order_relaxed);
        self->inputLost.fetch_add(1, std::memory_order_relaxed);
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
        self->gapCheck.forget(); // nor does a paused one
        self->notices.post(cork ? DeviceNotice::InterruptionBegan : DeviceNotice::InterruptionEnded);
    }

    static void onSuspended(pa_stream* s, void* user)
    {
        auto* self = static_cast<Impl*>(user);
        (s == self->capture ? self->captureSuspended : self->playbackSuspended)
            .store(pa_stream_is_suspended(s) == 1);
        if (s == self->capture)
            self->gapCheck.forget(); // a suspended source captures nothing, and loses nothing
    }

    static void onSuccess(pa_stream*, int, void* user)
    {
        pa_threaded_mainloop_signal(static_cast<Impl*>(user)->loop, 0);
    }

    // audio thread (the loop thread), noexcept: every captured frame is rendered now, in order
    static void onRead(pa_stream* s, size_t, void* user) noexcept
    {
        auto* self = static_cast<Impl*>(user);
        const void* data = nullptr;
        size_t bytes = 0;
        while (pa_stream_readable_size(s) > 0) {
            if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0)
                return;
            const std::size_t frames = bytes / self->frameBytesIn;
            // A hole is capture the server did not have: silence keeps the recording's timing, and the
            // loss is counted.
            if (!data)
                self->inputLost.fetch_add(1, std::memory_order_relaxed);
            self->renderCaptured(static_cast<const float*>(data), frames);
            pa_stream_drop(s);
            self->capturedFrames += frames;
        }
    }

    // audio thread, noexcept: input null is silence
    void renderCaptured(const float* input, std::size_t frames) noexcept
    {
        if (!running.load(std::memory_order_acquire) || !callback)
            return;
        const auto numIn = static_cast<std::size_t>(format.inputChannels);
        const auto numOut = static_cast<std::size_t>(format.outputChannels);
        const auto block = static_cast<std::size_t>(blockFrames);
        for (std::size_t done = 0; done < frames;) {
            const std::size_t n = std::min(block, frames - done);
            for (std::size_t c = 0; c < numIn; ++c) {
                float* plane = inPlanar.data() + c * static_cast<std::size_t>(scratchFrames);
                if (input)
                    for (std::size_t i = 0; i < n; ++i)
                        plane[i] = input[(done + i) * numIn + c];
                else
                    std::fill_n(plane, n, 0.0f);
                inPtrs[c] = plane;
            }
            renderBlock(staging.data(), static_cast<int>(n));
            // Playback that fell this far behind loses its oldest output, never the microphone.
            const std::size_t samples = n * numOut;
            if (out.writable() < samples)
                dropOutput(samples - out.writable());
            out.pushSome(staging.data(), samples);
            done += n;
        }
        feedPlayback();
    }

    // audio thread, noexcept: one block through the callback into interleaved, clamped output
    void renderBlock(float* interleaved, int frames) noexcept
    {
        const int numOut = format.outputChannels;
        const auto uFrames = static_cast<std::size_t>(frames);
        for (int c = 0; c < numOut; ++c)
            outPtrs[static_cast<std::size_t>(c)] =
                outPlanar.data() + static_cast<std::size_t>(c) * static_cast<std::size_t>(scratchFrames);
        callback->process(inPtrs.data(), format.inputChannels, outPtrs.data(), numOut, frames);
        for (int c = 0; c < numOut; ++c) {
            const float* plane = outPtrs[static_cast<std::size_t>(c)];
            for (std::size_t i = 0; i < uFrames; ++i)
                interleaved[i * static_cast<std::size_t>(numOut) + static_cast<std::size_t>(c)] = plane[i];
        }
        clampSamples(interleaved, frames * numOut);
    }

    // audio thread (the loop thread), noexcept: the server asks for output
    static void onWrite(pa_stream*, size_t requested, void* user) noexcept
    {
        auto* self = static_cast<Impl*>(user);
        self->lastWriteNs.store(nowNs(), std::memory_order_relaxed);
        if (self->format.inputChannels > 0) {
            self->feedPlayback();
            self->trackExcess(requested / self->frameBytesOut);
            return;
        }
        std::size_t framesLeft = requested / self->frameBytesOut;
        while (framesLeft > 0) {
            const std::size_t written = self->writeOut(
                std::min(framesLeft, static_cast<std::size_t>(self->blockFrames)),
                [self](float* dest, std::size_t frames) {
                    if (self->running.load(std::memory_order_acquire) && self->callback)
                        self->renderBlock(dest, static_cast<int>(frames));
                    else
                        std::fill_n(dest, frames * static_cast<std::size_t>(self->format.outputChannels),
                                    0.0f);
                });
            if (written == 0)
                return;
            framesLeft -= written;
        }
    }

    // audio thread, noexcept: one write of at most `frames` into the playback stream, its samples from
    // fill(dest, frames); the frames written, 0 when the server took none
    template <typename Fill> std::size_t writeOut(std::size_t frames, Fill&& fill) noexcept
    {
        void* data = nullptr;
        size_t bytes = frames * frameBytesOut;
        if (pa_stream_begin_write(playback, &data, &bytes) < 0 || !data)
            return 0;
        frames = std::min(frames, bytes / frameBytesOut);
        if (frames == 0) {
            pa_stream_cancel_write(playback);
            return 0;
        }
        fill(static_cast<float*>(data), frames);
        pa_stream_write(playback, data, frames * frameBytesOut, nullptr, 0, PA_SEEK_RELATIVE);
        return frames;
    }

    // audio thread, noexcept: rendered output goes to the server as soon as its buffer has room (so it
    // waits no longer than it must); what does not fit waits in the queue. A server that ran dry plays
    // silence (an underflow, counted) and starts again once a period is there.
    void feedPlayback() noexcept
    {
        if (!running.load(std::memory_order_acquire) || !playback)
            return;
        const std::size_t frameSamples = static_cast<std::size_t>(format.outputChannels);
        const size_t writable = pa_stream_writable_size(playback);
        if (writable == static_cast<size_t>(-1))
            return;
        std::size_t room = writable / frameBytesOut;
        while (room > 0) {
            const std::size_t queued = std::min(room, out.readable() / frameSamples);
            const std::size_t written =
                queued == 0 ? 0 : writeOut(queued, [this, frameSamples](float* dest, std::size_t frames) {
                    out.popSome(dest, frames * frameSamples);
                });
            if (written == 0)
                return;
            room -= written;
        }
    }

    // audio thread, noexcept: after the server took what it asked for, output still queued is latency;
    // what stayed queued through the whole window is cut (the queue's floor over it, so output that only
    // waits for a burst's jitter stays). What is cut is playback that would be heard late; it is recorded
    // already.
    void trackExcess(std::size_t requestedFrames) noexcept
    {
        queueFloor = std::min(queueFloor, out.readable());
        framesInWindow += requestedFrames;
        if (framesInWindow < windowFrames)
            return;
        dropOutput(queueFloor);
        framesInWindow = 0;
        queueFloor = out.capacity();
    }

    // audio thread, noexcept: the oldest samples of the output queue leave unplayed, counted
    void dropOutput(std::size_t samples) noexcept
    {
        const std::size_t frames = samples / static_cast<std::size_t>(format.outputChannels);
        if (frames == 0)
            return;
        out.discardSome(frames * static_cast<std::size_t>(format.outputChannels));
        outputDrops.fetch_add(1, std::memory_order_relaxed);
        outputDroppedFrames.fetch_add(frames, std::memory_order_relaxed);
    }

    // audio thread, noexcept: silence put into the running playback, counted. After an underrun its notice
    // can come after the output that ended it: the margin then lands inside what plays, a second break.
    // What is counted is what went in: a server whose buffer had no room for all of it took less.
    void putInSilence(std::size_t frames) noexcept
    {
        const std::size_t written = writeSilence(frames);
        if (written == 0)
            return;
        silencesPutIn.fetch_add(1, std::memory_order_relaxed);
        silenceFramesPutIn.fetch_add(written, std::memory_order_relaxed);
    }

    // audio thread (or the main thread with the loop's lock while the streams are corked), noexcept:
    // frames of silence into the playback stream, as many as the server takes; the frames it took
    std::size_t writeSilence(std::size_t frames) noexcept
    {
        const auto channels = static_cast<std::size_t>(format.outputChannels);
        std::size_t done = 0;
        while (done < frames) {
            const std::size_t written = writeOut(frames - done, [channels](float* dest, std::size_t n) {
                std::fill_n(dest, n * channels, 0.0f);
            });
            if (written == 0)
                break;
            done += written;
        }
        return done;
    }

    // loop thread, from the adaptation timer: the server's break-ups (underruns, capture overflows) since
    // the last look go to the buffer's control, which says when to ask for another period: a step up after
    // a break-up, back down after a quiet spell, and a level that broke up only after longer quiet
    // (BufferControl). Each change settles for a second before break-ups count again.
    static constexpr pa_usec_t kAdaptEveryUs = 250'000;
    static constexpr double kSettleSeconds = 1.0;
    static constexpr double kQuietSpellSeconds = 30.0;
    double quietSpellSeconds = kQuietSpellSeconds;

    static double seconds(pa_usec_t us) { return static_cast<double>(us) * 1e-6; }

    static void onAdaptTimer(pa_mainloop_api*, pa_time_event* event, const struct timeval*, void* user)
    {
        auto* self = static_cast<Impl*>(user);
        self->adapt();
        pa_context_rttime_restart(self->context, event, pa_rtclock_now() + kAdaptEveryUs);
    }

    void adapt()
    {
        if (!running.load() || !playback)
            return;
        const std::uint64_t seen = xruns.load(std::memory_order_relaxed);
        const bool broke = seen != xrunsAtCheck;
        xrunsAtCheck = seen;
        if (const std::size_t frames = control->look(seconds(pa_rtclock_now()), broke); frames > 0)
            requestPeriod(frames);
    }

    // loop thread: asks the server for another period, for both streams; the levels follow what it grants.
    // The capture fragment follows the period as a plain client's does: one held at the floor's would keep
    // the source and this loop waking four times a playback request at every level, which on a loaded
    // machine is itself what breaks the sound up (measured with two plain clients on two busy cores: a
    // 2.5 ms capture fragment beside 10 ms playback made 96 break-ups where 10 ms made 40). The capture
    // request goes first: the server answers in order, so its fragment is known when the playback answer
    // takes the levels.
    void requestPeriod(std::size_t frames)
    {
        periodFrames = frames;
        if (capture) {
            fragmentFrames = captureFragment(frames);
            const pa_buffer_attr captured = captureAttr(fragmentFrames);
            if (pa_operation* op = pa_stream_set_buffer_attr(capture, &captured, nullptr, nullptr))
                pa_operation_unref(op);
        }
        const pa_buffer_attr attr = playbackAttr(frames);
        if (pa_operation* op = pa_stream_set_buffer_attr(playback, &attr, &Impl::onPeriodGranted, this))
            pa_operation_unref(op);
    }

    // The capture fragment asked for at a period. The daemon keeps (buffer asked for - 2 requests) / 2 of
    // the playback buffer in the sink, which takes it ahead of time: what the buffer has left for a capture
    // burst that comes late is two requests less a fragment. With half-period requests and fragments that is
    // a request; whole-period fragments left nothing, and listening broke up within seconds on a quiet
    // machine. PipeWire takes its quantum from the period, and a fragment of it.
    std::size_t captureFragment(std::size_t period) const { return adaptive ? (period + 1) / 2 : period; }

    // loop thread: the server answered the playback stream's new period
    static void onPeriodGranted(pa_stream* s, int success, void* user)
    {
        auto* self = static_cast<Impl*>(user);
        // Answered after a stop (the next start asks for the new period's buffers itself), or for a stream
        // dropped since: the streams of a later start may not be ready yet, and have no levels to take.
        if (!success || self->relaxed || s != self->playback || !self->streamsReady())
            return;
        const std::size_t oldMargin = self->marginFrames;
        self->takeGrantedLevels();
        // A longer period keeps its larger margin from now on, not only from the next break-up on.
        if (self->running.load(std::memory_order_acquire) && self->format.inputChannels > 0 &&
            self->marginFrames > oldMargin)
            self->putInSilence(self->marginFrames - oldMargin);
        self->notices.post(DeviceNotice::BufferChanged);
    }

    // Neither server tells a client that capture overran the queue it keeps for it (measured here): the
    // loss shows against the clock in the server's timing reports (CaptureGapCheck). What the server still
    // holds or sends is its write index less the read index libpulse keeps, and a report that comes late is
    // taken at the server's own time. The same timer asks for the streams' listings (the latency told): a
    // quarter second and a little more, a multiple of no period the device asks for, so the listings find
    // the buffers at every point of their filling, not always at the same one.
    static constexpr pa_usec_t kLossCheckEveryUs = 263'000;

    // loop thread, from the loss timer: asks the server how far capture has come, and how long both streams
    // wait in it (the latency told)
    static void onLossTimer(pa_mainloop_api*, pa_time_event* event, const struct timeval*, void* user)
    {
        auto* self = static_cast<Impl*>(user);
        if (self->running.load() && !self->timingAsked &&
            pa_stream_get_state(self->capture) == PA_STREAM_READY) {
            if (pa_operation* op =
                    pa_stream_update_timing_info(self->capture, &Impl::onCaptureTiming, self)) {
                self->timingAsked = true;
                self->askedUs = pa_rtclock_now();
                pa_operation_unref(op);
            }
        }
        if (self->running.load() && self->listingsAsked == 0 && self->playback && self->capture &&
            pa_stream_get_state(self->playback) == PA_STREAM_READY &&
            pa_stream_get_state(self->capture) == PA_STREAM_READY) {
            // What the server lists for each stream: its buffer and its sink's or source's latency.
            for (pa_operation* op :
                 {pa_context_get_sink_input_info(self->context, pa_stream_get_index(self->playback),
                                                 &Impl::onPlaybackListed, self),
                  pa_context_get_source_output_info(self->context, pa_stream_get_index(self->capture),
                                                    &Impl::onCaptureListed, self)})
                if (op) {
                    ++self->listingsAsked;
                    pa_operation_unref(op);
                }
        }
        pa_context_rttime_restart(self->context, event, pa_rtclock_now() + kLossCheckEveryUs);
    }

    // loop thread: the server's report on the capture stream
    static void onCaptureTiming(pa_stream* s, int success, void* user)
    {
        auto* self = static_cast<Impl*>(user);
        self->timingAsked = false;
        const pa_timing_info* info = pa_stream_get_timing_info(s);
        // A report asked for before the last start is of the run before it (or of a stream dropped since).
        if (!success || !info || s != self->capture || !self->running.load() ||
            self->askedUs < self->captureStartUs)
            return;
        // A paused or suspended source produces nothing: the gap is measured afresh once it runs.
        if (info->read_index_corrupt || info->write_index_corrupt || pa_stream_is_corked(s) == 1 ||
            pa_stream_is_suspended(s) == 1) {
            self->gapCheck.forget();
            return;
        }
        // The monotonic time of the server's report: its wall-clock stamp, as old as it is now.
        const pa_usec_t now = pa_rtclock_now();
        const pa_usec_t age =
            std::min<pa_usec_t>(pa_timeval_age(&info->timestamp), now - self->captureStartUs);
        // A write index behind the read index is a report out of step with itself: the server holds nothing.
        const double held =
            info->write_index > info->read_index
                ? (static_cast<double>(info->write_index) - static_cast<double>(info->read_index)) /
                      static_cast<double>(self->frameBytesIn)
                : 0.0;
        if (self->gapCheck.report(now - age, held, self->capturedFrames))
            self->inputLost.fetch_add(1, std::memory_order_relaxed);
    }

    // loop thread: a listing of a stream answered (info null: the end of the answer). A listing of a
    // stream since dropped or paused is of no use, nor one of nothing at all: PipeWire's pulse server lists
    // 0 for every stream's buffer and device (a stream on the daemon always has its device's latency).
    template <typename Info> bool takeListing(const Info* info, pa_stream* stream, pa_usec_t deviceUs)
    {
        if (!info) {
            listingsAsked = std::max(0, listingsAsked - 1);
            return false;
        }
        return running.load() && stream && pa_stream_get_state(stream) == PA_STREAM_READY &&
               info->index == pa_stream_get_index(stream) && !info->corked &&
               (info->buffer_usec > 0 || deviceUs > 0);
    }

    // loop thread: the server's listing of the playback stream: a frame written waits in the stream's buffer
    // in the server, then the sink's latency. (Rendered output waits in the device's own queue only for the
    // server's next request, a burst's jitter: output that stays there is cut, trackExcess().)
    static void onPlaybackListed(pa_context*, const pa_sink_input_info* info, int, void* user)
    {
        auto* self = static_cast<Impl*>(user);
        if (!self->takeListing(info, self->playback, info ? info->sink_usec : 0))
            return;
        if (self->playbackFigure.report(seconds(info->buffer_usec) + seconds(info->sink_usec)))
            self->format.outputLatencySeconds = self->playbackFigure.seconds();
    }

    // loop thread: the server's listing of the capture stream: a captured frame waits the source's latency,
    // then in the stream's buffer in the server until it is sent
    static void onCaptureListed(pa_context*, const pa_source_output_info* info, int, void* user)
    {
        auto* self = static_cast<Impl*>(user);
        if (!self->takeListing(info, self->capture, info ? info->source_usec : 0))
            return;
        if (self->captureFigure.report(seconds(info->buffer_usec) + seconds(info->source_usec)))
            self->format.inputLatencySeconds = self->captureFigure.seconds();
    }

    pa_buffer_attr captureAttr(std::size_t frames) const
    {
        pa_buffer_attr attr;
        attr.maxlength = captureLimitSeconds > 0.0
                             ? static_cast<uint32_t>(captureLimitSeconds * format.sampleRate) *
                                   static_cast<uint32_t>(frameBytesIn)
                             : static_cast<uint32_t>(-1);
        attr.fragsize = static_cast<uint32_t>(frames * frameBytesIn);
        attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
        return attr;
    }

    // Two periods of output wait in the server, asked for half a period at a time. The server keeps
    // (target - 2 requests) / 2 of it in the sink itself: with whole-period requests that is nothing, and the
    // sink then runs at its shortest latency and wakes thousands of times a second (measured: 2,960 server
    // wake-ups a second at a 5 ms period, against about 1,150 with half-period requests, for the same latency).
    pa_buffer_attr playbackAttr(std::size_t frames) const
    {
        const auto bytes = static_cast<uint32_t>(frames * frameBytesOut);
        const auto requestBytes = static_cast<uint32_t>((frames + 1) / 2 * frameBytesOut);
        pa_buffer_attr attr;
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = bytes * 2;
        attr.prebuf = bytes;
        attr.minreq = requestBytes;
        attr.fragsize = static_cast<uint32_t>(-1);
        return attr;
    }

    // loop lock held: every stream of this start is ready (its buffers are known)
    bool streamsReady() const
    {
        for (pa_stream* s : {capture, playback})
            if (s && pa_stream_get_state(s) != PA_STREAM_READY)
                return false;
        return playback != nullptr;
    }

    // loop thread, or main thread with the loop's lock: the queue's level and the granted figures from
    // what the server granted, not from what was asked: the server delivers a fragment at a time and asks
    // for a request's worth of output at a time, both possibly far longer than a block (PipeWire grants at
    // least its minimum quantum).
    void takeGrantedLevels()
    {
        const pa_buffer_attr* granted = pa_stream_get_buffer_attr(playback);
        const double rate = format.sampleRate;
        // The server's figures, each bounded by the most its buffer holds (a figure beyond it is no
        // buffer the server keeps); no figure below is taken from another without a check, so none wraps.
        const std::size_t playbackMost = std::max<std::size_t>(1, granted->maxlength / frameBytesOut);
        const std::size_t requestFrames =
            std::clamp<std::size_t>(granted->minreq / frameBytesOut, 1, playbackMost);
        const std::size_t bufferFrames =
            std::min<std::size_t>(granted->tlength / frameBytesOut, playbackMost);
        std::size_t fragment = requestFrames;
        if (capture) {
            const pa_buffer_attr* captured = pa_stream_get_buffer_attr(capture);
            fragment = std::clamp<std::size_t>(captured->fragsize / frameBytesIn, 1,
                                               std::max<std::size_t>(1, captured->maxlength / frameBytesIn));
        }
        burst = std::max(fragment, requestFrames);
        // PipeWire's pulse server plays a quantum at a time from a buffer of two, and a margin there is
        // a whole quantum more latency (measured: a round trip of 21 ms against 11 without).
        marginFrames = adaptive && bufferFrames > burst ? bufferFrames - burst : 0;
        windowFrames = std::max(static_cast<std::size_t>(rate * kExcessWindowSeconds), 4 * burst);
        // On the daemon, what a frame waits from its write to the ear is the margin (a burst's frames wait
        // for each other at capture, or for the request they are written at) plus the sink's own latency,
        // which the daemon took out of the buffer asked for. A server may grant a capture fragment longer
        // than the whole buffer (a pipe source does): there is no margin then, and the sink's latency is
        // all the output adds. PipeWire picks its quantum itself, and the whole buffer it granted stands
        // for its output latency.
        const std::size_t askedFrames = adaptive ? playbackAttr(periodFrames).tlength / frameBytesOut : 0;
        const std::size_t outputFrames =
            askedFrames > bufferFrames ? (askedFrames - bufferFrames) + marginFrames : bufferFrames;
        // The estimate from the buffers, corrected by the server's reports once they come.
        playbackFigure.setEstimate(static_cast<double>(outputFrames) / rate);
        captureFigure.setEstimate(capture ? static_cast<double>(fragment) / rate : 0.0);
        format.outputLatencySeconds = playbackFigure.seconds();
        format.inputLatencySeconds = captureFigure.seconds();
        format.bufferFrames = static_cast<int>(std::min<std::size_t>(requestFrames, INT_MAX));
        // Blocks never exceed the scratch, nor the period a caller was told about.
        blockFrames = static_cast<int>(std::min(requestFrames, static_cast<std::size_t>(scratchFrames)));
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
        for (pa_time_event** timer : {&adaptTimer, &lossTimer})
            if (*timer) {
                pa_threaded_mainloop_get_api(loop)->time_free(*timer);
                *timer = nullptr;
            }
        timingAsked = false;
        listingsAsked = 0;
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

    // Corks or uncorks both streams, the two requests under way together. False when the server did not
    // answer both in time; the requests then stay with the server (a late answer still takes effect).
    bool corkAll(bool cork)
    {
        return requestBoth(
            [this, cork](pa_stream* s) { return pa_stream_cork(s, cork ? 1 : 0, &Impl::onSuccess, this); });
    }

    // loop lock held: connects the capture stream (with an input) and the playback stream as open() was
    // asked, both corked, and takes the levels the server granted. False with a reason; what was made stays
    // for dropStreams(). With allowLate, a server that does not answer in time (it is stopped for a while)
    // is no failure: the streams finish connecting when it answers, and a start that is still wanted then
    // takes effect (finishLateStart()).
    bool connectStreams(std::string& error, bool allowLate = false)
    {
        const int numIn = opened.inputChannels;
        const double rate = opened.sampleRate;
        // No automatic timing updates: libpulse would ask the server about each stream every 1.5 s, corked
        // or not, and nothing here reads them (the loss check asks for its own reports while running).
        const pa_stream_flags_t flags = static_cast<pa_stream_flags_t>(
            PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING);
        const char* outDevice = opened.outputDeviceId.empty() ? nullptr : opened.outputDeviceId.c_str();
        const char* inDevice = opened.inputDeviceId.empty() ? nullptr : opened.inputDeviceId.c_str();
        const auto period = static_cast<int>(periodFrames);
        if (numIn > 0) {
            capture = newStream("Aurivander capture", numIn, rate, period, error);
            if (!capture)
                return false;
            fragmentFrames = captureFragment(periodFrames);
            const pa_buffer_attr attr = captureAttr(fragmentFrames);
            pa_stream_set_read_callback(capture, &Impl::onRead, this);
            pa_stream_set_suspended_callback(capture, &Impl::onSuspended, this);
            pa_stream_set_overflow_callback(capture, &Impl::onOverflow, this);
            // Nor may the server move it later: a source that goes away would otherwise hand the stream to
            // the server's default, a monitor when no microphone is left. Without its source the stream
            // ends, and the device is lost.
            const auto captureFlags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_DONT_MOVE);
            if (pa_stream_connect_record(capture, inDevice, &attr, captureFlags) < 0) {
                error = "cannot open the PulseAudio capture stream: " + contextError(context);
                return false;
            }
        }
        playback = newStream("Aurivander playback", opened.outputChannels, rate, period, error);
        if (!playback)
            return false;
        const pa_buffer_attr attr = playbackAttr(periodFrames);
        pa_stream_set_write_callback(playback, &Impl::onWrite, this);
        pa_stream_set_underflow_callback(playback, &Impl::onUnderflow, this);
        pa_stream_set_event_callback(playback, &Impl::onEvent, this);
        pa_stream_set_suspended_callback(playback, &Impl::onSuspended, this);
        if (pa_stream_connect_playback(playback, outDevice, &attr, flags, nullptr, nullptr) < 0) {
            error = "cannot open the PulseAudio playback stream: " + contextError(context);
            return false;
        }
        // Both connect at once: one round trip of the server's, not two.
        const bool answered = waitPulse(loop, [this] {
            for (pa_stream* s : {capture, playback})
                if (s && pa_stream_get_state(s) != PA_STREAM_READY && PA_STREAM_IS_GOOD(pa_stream_get_state(s)))
                    return false;
            return true;
        });
        if (!answered && allowLate) {
            relaxed = false;
            startWhenReady = true;
            return true;
        }
        if (!answered) {
            error = "the PulseAudio server did not answer within " + answerLimit();
            return false;
        }
        for (pa_stream* s : {capture, playback})
            if (s && pa_stream_get_state(s) != PA_STREAM_READY) {
                error = "the PulseAudio stream failed: " + contextError(context);
                return false;
            }
        // A server whose request is longer than the block (PipeWire's quantum) drains two requests'
        // worth at a time only with that much queued: a target of two blocks would leave it short each
        // period, and it plays silence in the gap.
        const pa_buffer_attr* granted = pa_stream_get_buffer_attr(playback);
        if (granted->tlength < 2 * std::uint64_t{granted->minreq} && granted->minreq <= UINT32_MAX / 2) {
            pa_buffer_attr wider = *granted;
            wider.tlength = 2 * granted->minreq;
            wider.prebuf = granted->minreq;
            waitPulseOperation(loop, context, pa_stream_set_buffer_attr(playback, &wider, &Impl::onSuccess, this));
        }
        format.sampleRate = pa_stream_get_sample_spec(playback)->rate;
        takeGrantedLevels();
        relaxed = false;
        return true;
    }

    // loop lock held: the timers that look at running streams wait for the next start
    void pauseTimers()
    {
        for (pa_time_event** timer : {&adaptTimer, &lossTimer})
            if (*timer) {
                pa_threaded_mainloop_get_api(loop)->time_free(*timer);
                *timer = nullptr;
            }
        timingAsked = false;
        listingsAsked = 0;
    }

    // loop lock held: the streams go (the server forgets them, and rests), and so do the timers that look
    // at them; suspended and timing state start afresh with the next streams
    void dropStreams()
    {
        pauseTimers();
        for (pa_stream** s : {&capture, &playback})
            if (*s) {
                // The server forgets the stream only when it answers the disconnection; what it sends for
                // the stream until then (a request for output, an underrun) must not reach this device,
                // whose stream pointers are already cleared or belong to the next start.
                pa_stream_set_state_callback(*s, nullptr, nullptr);
                pa_stream_set_read_callback(*s, nullptr, nullptr);
                pa_stream_set_write_callback(*s, nullptr, nullptr);
                pa_stream_set_underflow_callback(*s, nullptr, nullptr);
                pa_stream_set_overflow_callback(*s, nullptr, nullptr);
                pa_stream_set_event_callback(*s, nullptr, nullptr);
                pa_stream_set_suspended_callback(*s, nullptr, nullptr);
                pa_stream_disconnect(*s);
                pa_stream_unref(*s);
                *s = nullptr;
            }
        captureSuspended.store(false);
        playbackSuspended.store(false);
        relaxed = true;
        startWhenReady = false;
    }

    // loop lock held: the timers run (again) from now
    void armTimers()
    {
        pauseTimers();
        if (capture)
            lossTimer = pa_context_rttime_new(context, pa_rtclock_now() + kLossCheckEveryUs, &Impl::onLossTimer,
                                              this);
        if (adaptive)
            adaptTimer = pa_context_rttime_new(context, pa_rtclock_now() + kAdaptEveryUs, &Impl::onAdaptTimer,
                                               this);
    }

    // Drops what waits in the server for both streams: output of an earlier run, capture from before a
    // pause. The server then prebuffers playback afresh.
    bool flushAll()
    {
        return requestBoth([this](pa_stream* s) { return pa_stream_flush(s, &Impl::onSuccess, this); });
    }

    template <typename Request> bool requestBoth(Request&& request)
    {
        pa_operation* ops[2] = {nullptr, nullptr};
        int n = 0;
        for (pa_stream* s : {capture, playback})
            if (s && pa_stream_get_state(s) == PA_STREAM_READY)
                ops[n++] = request(s);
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

    // What the device needs to know of the server it reached: whether it is PipeWire's pulse server (its
    // name says so) or the daemon, and its default sink.
    struct ServerFacts
    {
        bool pipewire = false;
        std::string defaultSink;
    };
    ServerFacts serverFacts()
    {
        struct Query
        {
            Impl* self;
            ServerFacts facts;
        } query{this, {}};
        waitPulseOperation(loop, context,
                           pa_context_get_server_info(
                               context,
                               [](pa_context*, const pa_server_info* info, void* user) {
                                   auto* q = static_cast<Query*>(user);
                                   q->facts.pipewire = info && info->server_name &&
                                                       std::strstr(info->server_name, "PipeWire") != nullptr;
                                   if (info && info->default_sink_name)
                                       q->facts.defaultSink = info->default_sink_name;
                                   pa_threaded_mainloop_signal(q->self->loop, 0);
                               },
                               &query));
        return query.facts;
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
        std::set<std::string> outputSources; // what the server plays: never a microphone

        // false for a source that carries what the server plays (the app's own output among it)
        bool isMicrophoneOrSink(const pa_sink_info&) const { return true; }
        bool isMicrophoneOrSink(const pa_source_info& info) const
        {
            return info.monitor_of_sink == PA_INVALID_INDEX && !outputSources.count(info.name);
        }

        // loop thread: one entry of the server's source or sink list; a source's channels are inputs, a
        // sink's outputs
        template <typename Info> static void add(pa_context*, const Info* info, int eol, void* user)
        {
            auto* q = static_cast<DeviceList*>(user);
            if (eol == 0 && info && q->isMicrophoneOrSink(*info)) {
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
            DeviceList query{this, &list, {}, {}, {}};
            if (inputs)
                query.outputSources = pulseOutputSources(loop, context);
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

PulseDevice::PulseDevice() : impl_(std::make_unique<Impl>())
{
    impl_->notices.setWake(impl_->wake);
}

int PulseDevice::noticeWakeFd() const
{
    return impl_->wake->fd();
}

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

void PulseDevice::setCaptureLimit(double seconds)
{
    impl_->captureLimitSeconds = std::max(0.0, seconds);
}

void PulseDevice::setQuietSpell(double seconds)
{
    impl_->quietSpellSeconds = std::max(0.0, seconds);
    if (impl_->control)
        impl_->control->setQuietSpell(impl_->quietSpellSeconds);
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
    // Capture names its source. Left to choose, the server takes its default source, which is the monitor
    // of an output where no microphone is connected: the app would capture what it plays, and howl.
    std::string inputId = numIn > 0 ? request.inputDeviceId : std::string();
    if (numIn > 0 && inputId.empty()) {
        const std::vector<DeviceInfo> microphones = d.listDevices(true);
        if (microphones.empty()) {
            error =
                "no microphone: the audio server offers no capture source but the monitors of its outputs";
            d.disconnect();
            return false;
        }
        const auto preferred = std::find_if(microphones.begin(), microphones.end(),
                                            [](const DeviceInfo& info) { return info.isDefault; });
        inputId = (preferred != microphones.end() ? *preferred : microphones.front()).id;
    }
    const double rate = request.sampleRate;
    d.callback = callback;
    d.frameBytesOut = static_cast<std::size_t>(numOut) * sizeof(float);
    d.frameBytesIn = static_cast<std::size_t>(numIn) * sizeof(float);
    d.format.sampleRate = rate;
    d.format.inputChannels = numIn;
    d.format.outputChannels = numOut;
    // PulseAudio itself grants the short periods it is asked for, and a busy desktop does not keep them:
    // the period starts at what it keeps and grows after break-ups. PipeWire takes its quantum from the
    // period asked for and grants at least its own minimum: it gets the block as asked.
    // The route names the server (where it listens), the sink (the default's own name when none is asked
    // for) and the microphone: the buffer's history on it is kept across openings.
    std::string route;
    {
        PulseLoopLock lock(d.loop);
        const Impl::ServerFacts facts = d.serverFacts();
        d.adaptive = !facts.pipewire;
        const char* server = pa_context_get_server(d.context);
        route = std::string(server ? server : "") + '\n' +
                (request.outputDeviceId.empty() ? facts.defaultSink : request.outputDeviceId) + '\n' + inputId;
    }
    const auto block = static_cast<std::size_t>(request.bufferFrames);
    const std::size_t floorFrames = std::max(block, static_cast<std::size_t>(rate * kPulseFloorSeconds));
    const std::size_t ceilingFrames =
        std::max(floorFrames, static_cast<std::size_t>(rate * kPulseCeilingSeconds));
    {
        // The loop thread looks at the control only through the timers of running streams: none run yet.
        PulseLoopLock lock(d.loop);
        d.control =
            &d.history.controlFor(route, floorFrames, ceilingFrames, d.quietSpellSeconds, Impl::kSettleSeconds);
    }
    d.periodFrames = d.adaptive ? d.control->period() : block;
    d.scratchFrames = static_cast<int>(d.adaptive ? ceilingFrames : block);
    d.blockFrames = d.scratchFrames;
    const auto scratch = static_cast<std::size_t>(d.scratchFrames);
    d.staging.assign(scratch * static_cast<std::size_t>(numOut), 0.0f);
    d.inPlanar.assign(scratch * static_cast<std::size_t>(numIn), 0.0f);
    d.outPlanar.assign(scratch * static_cast<std::size_t>(numOut), 0.0f);
    d.inPtrs.assign(static_cast<std::size_t>(numIn), nullptr);
    d.outPtrs.assign(static_cast<std::size_t>(numOut), nullptr);
    // A second of output: playback may stall that long before its oldest output is dropped.
    d.out.reset(static_cast<std::size_t>(rate) * static_cast<std::size_t>(numOut));
    d.xruns.store(0);
    d.inputLost.store(0);
    for (auto* counter : {&d.outputDrops, &d.outputDroppedFrames, &d.silencesPutIn, &d.silenceFramesPutIn})
        counter->store(0);
    d.captureSuspended.store(false);
    d.playbackSuspended.store(false);
    d.stalledTold = false;
    d.captureFigure.forget(); // new streams, perhaps on another sink and source
    d.playbackFigure.forget();

    bool ok = true;
    {
        PulseLoopLock lock(d.loop);
        for (const auto& [sink, name] :
             {std::pair{true, request.outputDeviceId}, std::pair{false, inputId}}) {
            if (ok && !name.empty() && !d.deviceExists(sink, name)) {
                error = "no such audio device: " + name;
                ok = false;
            }
        }
        d.opened = request;
        d.opened.inputDeviceId = inputId; // the microphone chosen above, never left to the server
        ok = ok && d.connectStreams(error);
        if (ok)
            d.armTimers();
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
    d.out.discardSome(d.out.readable());
    d.framesInWindow = 0;
    d.queueFloor = d.out.capacity();
    d.xrunsAtCheck = d.xruns.load();
    d.control->start(Impl::seconds(pa_rtclock_now()));
    d.lastWriteNs.store(nowNs());
    if (d.relaxed) {
        // The streams a stop dropped, connected again as they were.
        if (!d.connectStreams(error, true)) {
            d.dropStreams();
            return false;
        }
    } else {
        d.flushAll(); // nothing from before a pause is played late
    }
    d.armTimers();
    // The playback starts with its margin ahead of the first captured burst.
    if (d.format.inputChannels > 0)
        d.writeSilence(d.marginFrames);
    d.capturedFrames = 0;
    d.captureStartUs = pa_rtclock_now();
    d.gapCheck.start(d.format.sampleRate, d.captureStartUs);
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
    // Until the next start the server has no running stream of ours to wake for (a disconnection waits for
    // no answer; a server that did not answer the cork in time is not waited for twice).
    if (d.adaptive)
        d.dropStreams();
    else if (d.corkAll(true))
        d.pauseTimers();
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
    return impl_->callback != nullptr;
}

bool PulseDevice::isRunning() const
{
    return impl_->running.load() && !impl_->lost.load();
}

GrantedFormat PulseDevice::granted() const
{
    // The loop thread changes the figures when the period changes.
    if (!impl_->loop)
        return impl_->format;
    PulseLoopLock lock(impl_->loop);
    return impl_->format;
}

std::uint64_t PulseDevice::xrunCount() const
{
    return impl_->xruns.load(std::memory_order_relaxed);
}

std::uint64_t PulseDevice::lostInputCount() const
{
    return impl_->inputLost.load(std::memory_order_relaxed);
}

PulseDevice::PlaybackChanges PulseDevice::playbackChanges() const
{
    const Impl& d = *impl_;
    return {d.outputDrops.load(std::memory_order_relaxed),
            d.outputDroppedFrames.load(std::memory_order_relaxed),
            d.silencesPutIn.load(std::memory_order_relaxed),
            d.silenceFramesPutIn.load(std::memory_order_relaxed)};
}

bool PulseDevice::deviceLost() const
{
    return impl_->lost.load() && isOpen();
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
    const bool stalled = d.captureSuspended.load() || d.playbackSuspended.load() ||
                         nowNs() - d.lastWriteNs.load(std::memory_order_relaxed) > kFlowStallNs;
    if (stalled == d.stalledTold)
        return DeviceNotice::None;
    d.stalledTold = stalled;
    return stalled ? DeviceNotice::Stalled : DeviceNotice::Flowing;
}

bool PulseDevice::isSuspended(DeviceSide side) const
{
    return (side == DeviceSide::Input ? impl_->captureSuspended : impl_->playbackSuspended).load();
}

} // namespace platform::audio
