#include "platform/audio/rtaudio_device.h"

#include "platform/audio/block_support.h"
#include "platform/audio/bounded_close.h"

#include <rtaudio/RtAudio.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

namespace platform::audio {

namespace {

// A running stream whose callback has not come for this long has lost its server or hardware.
constexpr std::int64_t kSilentCallbackLimitNs = 2'000'000'000;

} // namespace

struct RtAudioDevice::Impl
{
    std::unique_ptr<RtAudio> rt;
    AudioCallback* callback = nullptr;
    GrantedFormat format;
    bool lostTaken = false; // the Lost notice was handed out
    // The gate between the callback and stop(): the callback sets `inside` before it looks at `running`,
    // stop() clears `running` before it looks at `inside` (both sequentially consistent), so either the
    // callback sees the gate closed or stop() waits for it to leave.
    std::atomic<bool> running{false};
    std::atomic<bool> inside{false};
    std::atomic<std::uint64_t> xruns{0};
    std::atomic<std::int64_t> lastCallbackNs{0};
    // Sized at open; the audio thread only writes pointers into them.
    std::vector<const float*> inputs;
    std::vector<float*> outputs;

    bool ensureRt(std::string& error)
    {
        if (rt)
            return true;
        try {
            rt = std::make_unique<RtAudio>(RtAudio::LINUX_ALSA);
            rt->showWarnings(false);
        } catch (const RtAudioError& e) {
            error = e.getMessage();
            return false;
        }
        if (rt->getCurrentApi() != RtAudio::LINUX_ALSA) {
            error = "this RtAudio has no ALSA support";
            rt.reset();
            return false;
        }
        return true;
    }

    // audio thread, noexcept
    static int onAudio(void* out, void* in, unsigned int numFrames, double, RtAudioStreamStatus status,
                       void* user) noexcept
    {
        auto* self = static_cast<Impl*>(user);
        self->lastCallbackNs.store(nowNs(), std::memory_order_relaxed);
        if (status != 0)
            self->xruns.fetch_add(1, std::memory_order_relaxed);
        const int frames = static_cast<int>(numFrames);
        const int numIn = self->format.inputChannels;
        const int numOut = self->format.outputChannels;
        auto* inBase = static_cast<const float*>(in);
        auto* outBase = static_cast<float*>(out);
        self->inside.store(true);
        if (!self->running.load()) {
            if (outBase)
                std::fill_n(outBase, numOut * frames, 0.0f);
            self->inside.store(false);
            return 0;
        }
        for (int c = 0; c < numIn; ++c)
            self->inputs[static_cast<std::size_t>(c)] = inBase + c * frames;
        for (int c = 0; c < numOut; ++c)
            self->outputs[static_cast<std::size_t>(c)] = outBase + c * frames;
        self->callback->process(self->inputs.data(), numIn, self->outputs.data(), numOut, frames);
        if (outBase)
            clampSamples(outBase, numOut * frames);
        self->inside.store(false);
        return 0;
    }

    // main thread: once this returns, the callback is not called again (it may still run and write silence)
    void closeGate()
    {
        running.store(false);
        const auto deadline = std::chrono::steady_clock::now() + kCallbackEndLimit;
        while (inside.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }

    // main thread: a started stream whose callbacks stopped coming (stopping or closing it would wait)
    bool stalled() const
    {
        return rt && rt->isStreamRunning() &&
               nowNs() - lastCallbackNs.load(std::memory_order_relaxed) > kSilentCallbackLimitNs;
    }

    std::vector<DeviceInfo> devices(bool wantInputs)
    {
        std::vector<DeviceInfo> list;
        std::string error;
        if (!ensureRt(error))
            return list;
        try {
            const unsigned count = rt->getDeviceCount();
            for (unsigned i = 0; i < count; ++i) {
                const RtAudio::DeviceInfo info = rt->getDeviceInfo(i);
                if (!info.probed)
                    continue;
                const unsigned channels = wantInputs ? info.inputChannels : info.outputChannels;
                if (channels == 0)
                    continue;
                list.push_back({info.name, info.name, static_cast<int>(info.inputChannels),
                                static_cast<int>(info.outputChannels),
                                wantInputs ? info.isDefaultInput : info.isDefaultOutput});
            }
        } catch (const RtAudioError&) {
            // A device that vanishes while it is probed leaves the rest of the list.
        }
        return list;
    }

    // Finds a device by id (its name); an empty id means the default.
    bool findDevice(const std::string& id, bool input, unsigned& index, unsigned& channels,
                    std::string& error)
    {
        const unsigned count = rt->getDeviceCount();
        if (count == 0) {
            error = "no audio devices";
            return false;
        }
        if (id.empty()) {
            index = input ? rt->getDefaultInputDevice() : rt->getDefaultOutputDevice();
            const RtAudio::DeviceInfo info = rt->getDeviceInfo(index);
            channels = input ? info.inputChannels : info.outputChannels;
            if (channels == 0) {
                error = input ? "no input device" : "no output device";
                return false;
            }
            return true;
        }
        for (unsigned i = 0; i < count; ++i) {
            const RtAudio::DeviceInfo info = rt->getDeviceInfo(i);
            if (info.probed && info.name == id) {
                index = i;
                channels = input ? info.inputChannels : info.outputChannels;
                return true;
            }
        }
        error = "no such audio device: " + id;
        return false;
    }
};

namespace {

// Closes the stream. A stream whose callbacks stopped coming (whether or not that was noticed yet) keeps
// RtAudio waiting for its audio thread; the close then goes on in the background, holding the device's state
// (the callback's target) until RtAudio has let go of it.
void closeStream(std::shared_ptr<RtAudioDevice::Impl> impl)
{
    const auto close = [](RtAudioDevice::Impl& d) {
        try {
            if (d.rt->isStreamRunning())
                d.rt->stopStream();
            if (d.rt->isStreamOpen())
                d.rt->closeStream();
        } catch (const RtAudioError&) {
            // The hardware is gone: nothing will call back any more.
        }
    };
    closeWithin(kStalledCloseLimit, [impl, close] { close(*impl); });
}

} // namespace

RtAudioDevice::RtAudioDevice() : impl_(std::make_shared<Impl>()) {}

RtAudioDevice::~RtAudioDevice()
{
    close();
}

std::string RtAudioDevice::backendName() const
{
    return "alsa";
}

std::vector<DeviceInfo> RtAudioDevice::inputDevices()
{
    return impl_->devices(true);
}

std::vector<DeviceInfo> RtAudioDevice::outputDevices()
{
    return impl_->devices(false);
}

bool RtAudioDevice::open(const OpenRequest& request, AudioCallback* callback, std::string& error)
{
    if (isOpen()) {
        error = "the device is already open";
        return false;
    }
    if (!callback || request.outputChannels < 1 || request.inputChannels < 0 || request.bufferFrames < 1 ||
        request.sampleRate <= 0.0) {
        error = "invalid open request";
        return false;
    }
    if (!impl_->ensureRt(error))
        return false;
    Impl& d = *impl_;
    try {
        RtAudio::StreamParameters out;
        RtAudio::StreamParameters in;
        unsigned outChannels = 0;
        unsigned inChannels = 0;
        if (!d.findDevice(request.outputDeviceId, false, out.deviceId, outChannels, error))
            return false;
        out.nChannels =
            std::min(outChannels, static_cast<unsigned>(std::min(request.outputChannels, kMaxChannels)));
        const bool duplex = request.inputChannels > 0;
        if (duplex) {
            if (!d.findDevice(request.inputDeviceId, true, in.deviceId, inChannels, error))
                return false;
            in.nChannels =
                std::min(inChannels, static_cast<unsigned>(std::min(request.inputChannels, kMaxChannels)));
        }
        RtAudio::StreamOptions options;
        options.flags = RTAUDIO_NONINTERLEAVED | RTAUDIO_MINIMIZE_LATENCY | RTAUDIO_SCHEDULE_REALTIME;
        options.numberOfBuffers = 2;
        options.streamName = "Aurivander";
        unsigned frames = static_cast<unsigned>(request.bufferFrames);
        d.format = {};
        d.format.inputChannels = duplex ? static_cast<int>(in.nChannels) : 0;
        d.format.outputChannels = static_cast<int>(out.nChannels);
        d.inputs.assign(static_cast<std::size_t>(kMaxChannels), nullptr);
        d.outputs.assign(static_cast<std::size_t>(kMaxChannels), nullptr);
        d.callback = callback;
        d.rt->openStream(&out, duplex ? &in : nullptr, RTAUDIO_FLOAT32,
                         static_cast<unsigned>(request.sampleRate), &frames, &Impl::onAudio, &d, &options);
        d.format.sampleRate = static_cast<double>(d.rt->getStreamSampleRate());
        d.format.bufferFrames = static_cast<int>(frames);
        // RtAudio reports input and output latency as one sum: one buffer is counted on the input side.
        const double total = static_cast<double>(d.rt->getStreamLatency());
        const double inFrames = duplex ? std::min(total, static_cast<double>(frames)) : 0.0;
        d.format.inputLatencySeconds = inFrames / d.format.sampleRate;
        d.format.outputLatencySeconds = (total - inFrames) / d.format.sampleRate;
        d.xruns.store(0);
        return true;
    } catch (const RtAudioError& e) {
        error = e.getMessage();
        d.callback = nullptr;
        return false;
    }
}

bool RtAudioDevice::start(std::string& error)
{
    Impl& d = *impl_;
    if (!isOpen()) {
        error = "the device is not open";
        return false;
    }
    if (d.running)
        return true;
    try {
        d.lastCallbackNs.store(nowNs());
        d.running = true;
        if (!d.rt->isStreamRunning())
            d.rt->startStream();
        return true;
    } catch (const RtAudioError& e) {
        d.running = false;
        error = e.getMessage();
        return false;
    }
}

void RtAudioDevice::stop()
{
    Impl& d = *impl_;
    if (!d.running)
        return;
    const bool stalled = d.stalled();
    d.closeGate();
    if (stalled)
        return; // stopping a stream whose hardware stalled waits for it: close() does that in the background
    try {
        if (d.rt->isStreamRunning())
            d.rt->stopStream();
    } catch (const RtAudioError&) {
        // The hardware is gone: nothing will call back any more.
    }
}

void RtAudioDevice::close()
{
    Impl& d = *impl_;
    if (!d.rt)
        return;
    d.closeGate();
    closeStream(impl_);
    // The old state may still be in RtAudio's hands (a stalled close): the device goes on with fresh state.
    impl_ = std::make_shared<Impl>();
}

bool RtAudioDevice::isOpen() const
{
    return impl_->rt && impl_->rt->isStreamOpen();
}

bool RtAudioDevice::isRunning() const
{
    return impl_->running.load() && !deviceLost();
}

GrantedFormat RtAudioDevice::granted() const
{
    return impl_->format;
}

std::uint64_t RtAudioDevice::xrunCount() const
{
    return impl_->xruns.load(std::memory_order_relaxed);
}

bool RtAudioDevice::deviceLost() const
{
    const Impl& d = *impl_;
    if (!d.running.load() || !d.rt)
        return false;
    return !d.rt->isStreamRunning() || d.stalled();
}

DeviceNotice RtAudioDevice::takeNotice()
{
    // ALSA says nothing when a device stalls or goes away: the callbacks' silence is the notice.
    Impl& d = *impl_;
    if (d.lostTaken || !deviceLost())
        return DeviceNotice::None;
    d.lostTaken = true;
    return DeviceNotice::Lost;
}

} // namespace platform::audio
