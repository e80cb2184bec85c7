#include "platform/audio/rtaudio_device.h"

#include "platform/audio/block_support.h"

#include <rtaudio/RtAudio.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

namespace platform::audio {

namespace {

constexpr int kMaxChannels = 32;
// A running stream whose callback has not come for this long has lost its server or hardware.
constexpr std::int64_t kSilentCallbackLimitNs = 2'000'000'000;

std::int64_t nowNs() noexcept
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// RtAudio closes a stream that the JACK server shut down on a thread of its own. That close talks to the
// server until its process is gone, and libjack holds its process-wide client lock meanwhile; it also keeps
// the lost server's shared state until its last client is closed. A client opened before that close has
// finished waits behind it, or is handed the dead server's state and waits on it for good.
constexpr auto kLostCloseLimit = std::chrono::seconds(10);

std::mutex& graveyardMutex()
{
    static std::mutex mutex;
    return mutex;
}

struct Abandoned
{
    std::unique_ptr<RtAudio> rt;
    bool closingJack = false; // RtAudio's own close of a lost JACK stream was under way
};

// RtAudio objects of lost streams whose close did not finish in time (or that no callback reaches any more):
// never touched again but to ask whether that close has finished, and kept reachable for the life of the
// process.
std::vector<Abandoned>& graveyard()
{
    static auto* list = new std::vector<Abandoned>();
    return *list;
}

void abandon(std::unique_ptr<RtAudio> rt, bool closingJack)
{
    std::lock_guard lock(graveyardMutex());
    graveyard().push_back({std::move(rt), closingJack});
}

// True while a close that RtAudio started for a lost JACK server is still running: no JACK client may be
// opened in this process until it is over.
bool lostJackClientStillClosing()
{
    std::lock_guard lock(graveyardMutex());
    return std::any_of(graveyard().begin(), graveyard().end(),
                       [](const Abandoned& a) { return a.closingJack && a.rt->isStreamOpen(); });
}

constexpr const char* kStillClosingError =
    "JACK is unusable: a client of a lost JACK server has not finished closing";

RtAudio::Api toRtApi(RtAudioDevice::Api api)
{
    return api == RtAudioDevice::Api::Jack ? RtAudio::UNIX_JACK : RtAudio::LINUX_ALSA;
}

} // namespace

struct RtAudioDevice::Impl
{
    explicit Impl(Api a) : api(a) {}

    Api api;
    std::unique_ptr<RtAudio> rt;
    AudioCallback* callback = nullptr;
    GrantedFormat format;
    std::atomic<bool> running{false};
    std::atomic<std::uint64_t> xruns{0};
    std::atomic<std::int64_t> lastCallbackNs{0};
    // Sized at open; the audio thread only writes pointers into them.
    std::vector<const float*> inputs;
    std::vector<float*> outputs;

    bool ensureRt(std::string& error)
    {
        if (rt)
            return true;
        if (api == Api::Jack && lostJackClientStillClosing()) {
            error = kStillClosingError;
            return false;
        }
        try {
            rt = std::make_unique<RtAudio>(toRtApi(api));
            rt->showWarnings(false);
        } catch (const RtAudioError& e) {
            error = e.getMessage();
            return false;
        }
        if (rt->getCurrentApi() != toRtApi(api)) {
            error = "this RtAudio has no " + std::string(api == Api::Jack ? "JACK" : "ALSA") + " support";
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
        for (int c = 0; c < numIn; ++c)
            self->inputs[static_cast<std::size_t>(c)] = inBase + c * frames;
        for (int c = 0; c < numOut; ++c)
            self->outputs[static_cast<std::size_t>(c)] = outBase + c * frames;
        self->callback->process(self->inputs.data(), numIn, self->outputs.data(), numOut, frames);
        if (outBase)
            clampSamples(outBase, numOut * frames);
        return 0;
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

RtAudioDevice::RtAudioDevice(Api api) : impl_(std::make_unique<Impl>(api)) {}

RtAudioDevice::~RtAudioDevice()
{
    close();
}

bool RtAudioDevice::jackServerRunning()
{
    if (lostJackClientStillClosing())
        return false;
    try {
        RtAudio rt(RtAudio::UNIX_JACK);
        rt.showWarnings(false);
        return rt.getCurrentApi() == RtAudio::UNIX_JACK && rt.getDeviceCount() > 0;
    } catch (const RtAudioError&) {
        return false;
    }
}

std::string RtAudioDevice::backendName() const
{
    return impl_->api == Api::Jack ? "jack" : "alsa";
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
    if (d.api == Api::Jack && lostJackClientStillClosing()) {
        error = kStillClosingError;
        return false;
    }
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
        d.rt->startStream();
        d.running = true;
        return true;
    } catch (const RtAudioError& e) {
        error = e.getMessage();
        return false;
    }
}

void RtAudioDevice::stop()
{
    Impl& d = *impl_;
    if (!d.running)
        return;
    const bool lost = deviceLost();
    d.running = false;
    if (lost)
        return; // stopping a stream whose server is gone can block inside libjack
    try {
        if (d.rt->isStreamRunning())
            d.rt->stopStream();
    } catch (const RtAudioError&) {
        // The server is gone: nothing will call back any more.
    }
}

void RtAudioDevice::close()
{
    Impl& d = *impl_;
    if (deviceLost()) {
        // RtAudio closes a stream the JACK server shut down on a thread of its own: let it finish first. It
        // ends when the server's process is gone. A stream that only fell silent is not closed by anyone.
        const bool closingJack = d.api == Api::Jack && !d.rt->isStreamRunning();
        const auto deadline =
            std::chrono::steady_clock::now() +
            (closingJack ? std::chrono::milliseconds(kLostCloseLimit) : std::chrono::milliseconds(1000));
        while (d.rt->isStreamOpen() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        d.running.store(false);
        if (d.rt->isStreamOpen()) {
            abandon(std::move(d.rt), closingJack);
            d.callback = nullptr;
            d.format = {};
            return;
        }
    }
    stop();
    try {
        if (d.rt && d.rt->isStreamOpen())
            d.rt->closeStream();
    } catch (const RtAudioError&) {
    }
    d.callback = nullptr;
    d.format = {};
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
    // RtAudio closes a JACK stream by itself when the server shuts the client down; when that close blocks,
    // the callbacks have stopped all the same.
    const Impl& d = *impl_;
    if (!d.running.load() || !d.rt)
        return false;
    if (!d.rt->isStreamRunning())
        return true;
    return nowNs() - d.lastCallbackNs.load(std::memory_order_relaxed) > kSilentCallbackLimitNs;
}

} // namespace platform::audio
