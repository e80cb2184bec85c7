#include "platform/audio/jack_device.h"

#include "platform/audio/block_support.h"
#include "platform/audio/bounded_close.h"
#include "platform/audio/device_notices.h"

#include <jack/jack.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <limits>
#include <map>
#include <thread>

namespace platform::audio {

namespace {

constexpr const char* kClientName = "Aurivander";
// A running client whose process callback has not come for this long has lost its server (stopped, or
// swapped out for good) even though nothing told it so.
constexpr std::int64_t kSilentCycleLimitNs = 2'000'000'000;
// Closes of clients of a stalled server still waiting inside libjack. libjack holds its process-wide client
// lock meanwhile, so a client opened now would wait behind them: none is opened until they are over.
std::atomic<int> g_closesUnderWay{0};

// A stopped client leaves the server's graph only while the server demonstrably answers: its process
// callback came this recently. A server that stopped answering would keep the deactivation waiting.
constexpr std::int64_t kAnsweringCycleNs = 500'000'000;

constexpr const char* kStillClosingError =
    "JACK is unusable: a client of a JACK server that stopped answering has not finished closing";

struct PortList
{
    const char** names = nullptr;
    ~PortList()
    {
        if (names)
            jack_free(names);
    }
};

// The audio ports of other clients with these flags; with a client name, only that client's.
std::vector<std::string> findPorts(jack_client_t* client, const std::string& clientId, unsigned long flags)
{
    std::vector<std::string> found;
    PortList list{jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags)};
    if (!list.names)
        return found;
    const std::string own = std::string(jack_get_client_name(client)) + ":";
    const std::string prefix = clientId + ":";
    for (const char** p = list.names; *p; ++p) {
        const std::string name(*p);
        if (name.rfind(own, 0) == 0)
            continue;
        if (!clientId.empty() && name.rfind(prefix, 0) != 0)
            continue;
        found.push_back(name);
    }
    return found;
}

// The most frames any of these ports is late (capture) or early (playback), as the server reports it.
jack_nframes_t portLatency(jack_client_t* client, const std::vector<std::string>& ports,
                           jack_latency_callback_mode_t mode)
{
    jack_nframes_t most = 0;
    for (const std::string& name : ports) {
        if (jack_port_t* port = jack_port_by_name(client, name.c_str())) {
            jack_latency_range_t range{0, 0};
            jack_port_get_latency_range(port, mode, &range);
            most = std::max(most, range.max);
        }
    }
    return most;
}

} // namespace

struct JackDevice::Impl
{
    jack_client_t* client = nullptr;
    AudioCallback* callback = nullptr;
    GrantedFormat format;
    int numIn = 0;
    int numOut = 0;
    std::vector<jack_port_t*> inPorts;
    std::vector<jack_port_t*> outPorts;
    std::vector<std::string> sources; // what our inputs are connected to on start
    std::vector<std::string> sinks;   // what our outputs are connected to
    bool activated = false;
    bool connectedOnce = false; // the first activation made the connections above
    // What each of our ports was connected to when the client left the graph (in ports, then out ports):
    // a deactivation drops every connection, and the next activation makes them again as they were,
    // including those the user changed since the start.
    std::vector<std::vector<std::string>> kept;
    bool lostTaken = false; // the Lost notice was handed out

    // Written by the process callback only.
    std::array<const float*, kMaxChannels> ins{};
    std::array<float*, kMaxChannels> outs{};

    // The gate between the process callback and stop(): the callback sets `inside` before it looks at
    // `running`, stop() clears `running` before it looks at `inside` (both sequentially consistent), so
    // either the callback sees the gate closed or stop() waits for it to leave.
    std::atomic<bool> running{false};
    std::atomic<bool> inside{false};
    std::atomic<bool> shutDown{false};
    std::atomic<std::int64_t> lastCycleNs{0};
    std::atomic<std::uint32_t> serverFrames{0};
    std::atomic<std::uint32_t> serverRate{0};
    std::atomic<std::uint64_t> xruns{0};
    DeviceNotices notices;

    // ---- the server's threads ---------------------------------------------------------------------------

    // audio thread, noexcept
    static int onProcess(jack_nframes_t n, void* arg) noexcept
    {
        auto* d = static_cast<Impl*>(arg);
        d->lastCycleNs.store(nowNs(), std::memory_order_relaxed);
        const int frames = static_cast<int>(n);
        for (int c = 0; c < d->numOut; ++c)
            d->outs[static_cast<std::size_t>(c)] =
                static_cast<float*>(jack_port_get_buffer(d->outPorts[static_cast<std::size_t>(c)], n));
        d->inside.store(true);
        if (d->running.load()) {
            for (int c = 0; c < d->numIn; ++c)
                d->ins[static_cast<std::size_t>(c)] = static_cast<const float*>(
                    jack_port_get_buffer(d->inPorts[static_cast<std::size_t>(c)], n));
            d->callback->process(d->ins.data(), d->numIn, d->outs.data(), d->numOut, frames);
            for (int c = 0; c < d->numOut; ++c)
                clampSamples(d->outs[static_cast<std::size_t>(c)], frames);
        } else {
            for (int c = 0; c < d->numOut; ++c)
                std::fill_n(d->outs[static_cast<std::size_t>(c)], n, 0.0f);
        }
        d->inside.store(false);
        return 0;
    }

    // Called while the server holds its cycles (not on the audio thread): the next process callback gets
    // blocks of the new size, which the AudioCallback takes as they come.
    static int onBufferSize(jack_nframes_t n, void* arg) noexcept
    {
        auto* d = static_cast<Impl*>(arg);
        if (d->serverFrames.exchange(n) != n)
            d->notices.post(DeviceNotice::FormatChanged);
        return 0;
    }

    static int onSampleRate(jack_nframes_t rate, void* arg) noexcept
    {
        auto* d = static_cast<Impl*>(arg);
        if (d->serverRate.exchange(rate) != rate)
            d->notices.post(DeviceNotice::FormatChanged);
        return 0;
    }

    static int onXrun(void* arg) noexcept
    {
        static_cast<Impl*>(arg)->xruns.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }

    // The server has shut the client down (it quit, died or threw the client out). Runs like a signal
    // handler on one of libjack's threads: it only marks the loss; the client is not called again until it
    // is closed.
    static void onShutdown(jack_status_t, const char*, void* arg) noexcept
    {
        auto* d = static_cast<Impl*>(arg);
        if (!d->shutDown.exchange(true))
            d->notices.post(DeviceNotice::Lost);
    }

    // ---- main thread ------------------------------------------------------------------------------------

    bool silentTooLong() const
    {
        return running.load() && nowNs() - lastCycleNs.load(std::memory_order_relaxed) > kSilentCycleLimitNs;
    }

    bool lost() const { return client && (shutDown.load() || silentTooLong()); }

    void closeGate()
    {
        running.store(false);
        const auto deadline = std::chrono::steady_clock::now() + kCallbackEndLimit;
        while (inside.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }

    // main thread: leaves the server's graph, so neither the server nor our process thread wakes for the
    // client while it has nothing to do. A server that did not answer lately is not asked (the client then
    // stays in the graph with its gate closed).
    void deactivate()
    {
        if (!activated || shutDown.load() || nowNs() - lastCycleNs.load() > kAnsweringCycleNs)
            return;
        kept.clear();
        for (const auto* ports : {&inPorts, &outPorts})
            for (jack_port_t* port : *ports) {
                PortList list{jack_port_get_connections(port)};
                auto& other = kept.emplace_back();
                for (const char** p = list.names; p && *p; ++p)
                    other.emplace_back(*p);
            }
        if (jack_deactivate(client) != 0)
            return;
        activated = false;
        // The server tells every client that asked of each xrun, active or not (a busy machine at a short
        // period has dozens a second): out of the graph, the client does not ask.
        jack_set_xrun_callback(client, nullptr, nullptr);
    }

    // main thread: joins the server's graph, connected as when it left it (the first time: to the ports
    // found at open)
    bool activate()
    {
        if (activated)
            return true;
        jack_set_xrun_callback(client, &Impl::onXrun, this);
        if (jack_activate(client) != 0)
            return false;
        activated = true;
        if (!connectedOnce) {
            connectedOnce = true;
            connectAll();
            return true;
        }
        std::size_t i = 0;
        for (const auto* ports : {&inPorts, &outPorts})
            for (jack_port_t* port : *ports) {
                const char* own = jack_port_name(port);
                if (i < kept.size())
                    for (const std::string& other : kept[i])
                        ports == &inPorts ? jack_connect(client, other.c_str(), own)
                                          : jack_connect(client, own, other.c_str());
                ++i;
            }
        return true;
    }

    void connectAll()
    {
        const char* own = nullptr;
        for (std::size_t c = 0; c < inPorts.size() && !sources.empty(); ++c) {
            own = jack_port_name(inPorts[c]);
            jack_connect(client, sources[std::min(c, sources.size() - 1)].c_str(), own);
        }
        for (std::size_t c = 0; c < outPorts.size() && c < sinks.size(); ++c)
            jack_connect(client, jack_port_name(outPorts[c]), sinks[c].c_str());
        // A mono output feeds both sides of a stereo pair.
        if (outPorts.size() == 1 && sinks.size() > 1)
            jack_connect(client, jack_port_name(outPorts[0]), sinks[1].c_str());
    }
};

namespace {

// Closes the client. A server that stopped answering (whether or not that was noticed yet) keeps libjack
// waiting; the close then goes on in the background, holding the device's state (the process callback's
// target) until libjack lets go.
void closeClient(std::shared_ptr<JackDevice::Impl> impl)
{
    g_closesUnderWay.fetch_add(1);
    closeWithin(kStalledCloseLimit, [impl] {
        jack_client_close(impl->client);
        g_closesUnderWay.fetch_sub(1);
    });
}

// Opens a client without starting a server. libjack writes several lines to stderr when no server runs, which
// is an ordinary answer here (the app then uses another sound system): its messages stay out of the console.
jack_client_t* openClient(const char* name, jack_status_t* status)
{
    static const bool quiet = [] {
        jack_set_error_function([](const char*) {});
        jack_set_info_function([](const char*) {});
        return true;
    }();
    (void)quiet;
    return jack_client_open(name, JackNoStartServer, status);
}

} // namespace

JackDevice::JackDevice() : wake_(std::make_shared<NoticeWake>())
{
    freshState();
}

void JackDevice::freshState()
{
    impl_ = std::make_shared<Impl>();
    impl_->notices.setWake(wake_);
}

int JackDevice::noticeWakeFd() const
{
    return wake_->fd();
}

JackDevice::~JackDevice()
{
    close();
}

bool JackDevice::serverRunning()
{
    if (g_closesUnderWay.load() > 0)
        return false;
    jack_client_t* client = openClient("Aurivander-probe", nullptr);
    if (!client)
        return false;
    jack_client_close(client);
    return true;
}

std::string JackDevice::backendName() const
{
    return "jack";
}

namespace {

// Clients with audio ports of these flags, one entry per client; the hardware ("system") is the default.
std::vector<DeviceInfo> listClients(bool inputs)
{
    std::vector<DeviceInfo> list;
    if (g_closesUnderWay.load() > 0)
        return list;
    jack_client_t* client = openClient("Aurivander-list", nullptr);
    if (!client)
        return list;
    std::map<std::string, int> channels;
    std::map<std::string, bool> physical;
    const unsigned long flags = inputs ? JackPortIsOutput : JackPortIsInput;
    for (const std::string& port : findPorts(client, {}, flags)) {
        const std::string owner = port.substr(0, port.find(':'));
        ++channels[owner];
        if (jack_port_t* p = jack_port_by_name(client, port.c_str()))
            physical[owner] = physical[owner] || (jack_port_flags(p) & JackPortIsPhysical) != 0;
    }
    jack_client_close(client);
    for (const auto& [owner, count] : channels) {
        DeviceInfo info;
        info.id = info.name = owner;
        (inputs ? info.maxInputChannels : info.maxOutputChannels) = count;
        info.isDefault = physical[owner];
        list.push_back(info);
    }
    return list;
}

} // namespace

std::vector<DeviceInfo> JackDevice::inputDevices()
{
    return listClients(true);
}

std::vector<DeviceInfo> JackDevice::outputDevices()
{
    return listClients(false);
}

bool JackDevice::open(const OpenRequest& request, AudioCallback* callback, std::string& error)
{
    if (isOpen()) {
        error = "the device is already open";
        return false;
    }
    if (!callback || request.outputChannels < 1 || request.outputChannels > kMaxChannels ||
        request.inputChannels < 0 || request.inputChannels > kMaxChannels || request.bufferFrames < 1 ||
        !(request.sampleRate > 0.0)) {
        error = "invalid open request";
        return false;
    }
    if (g_closesUnderWay.load() > 0) {
        error = kStillClosingError;
        return false;
    }
    jack_status_t status{};
    jack_client_t* client = openClient(kClientName, &status);
    if (!client) {
        error = "no JACK server is running";
        return false;
    }
    Impl& d = *impl_;
    d.client = client;
    const auto fail = [&](const std::string& why) {
        error = why;
        jack_client_close(client);
        freshState(); // nothing of libjack points at the old state yet
        return false;
    };

    // An empty id is the hardware; a named one must exist.
    const bool duplex = request.inputChannels > 0;
    const unsigned long physical = request.inputDeviceId.empty() ? JackPortIsPhysical : 0;
    if (duplex) {
        d.sources = findPorts(client, request.inputDeviceId, JackPortIsOutput | physical);
        if (!request.inputDeviceId.empty() && d.sources.empty())
            return fail("no such audio device: " + request.inputDeviceId);
    }
    const unsigned long physicalOut = request.outputDeviceId.empty() ? JackPortIsPhysical : 0;
    d.sinks = findPorts(client, request.outputDeviceId, JackPortIsInput | physicalOut);
    if (!request.outputDeviceId.empty() && d.sinks.empty())
        return fail("no such audio device: " + request.outputDeviceId);

    // As many ports as asked for, but no more than the chosen device has.
    d.numIn = duplex ? request.inputChannels : 0;
    if (!d.sources.empty())
        d.numIn = std::min(d.numIn, static_cast<int>(d.sources.size()));
    d.numOut = request.outputChannels;
    if (!d.sinks.empty())
        d.numOut = std::min(d.numOut, static_cast<int>(d.sinks.size()));
    for (int c = 0; c < d.numIn; ++c) {
        const std::string name = "in_" + std::to_string(c + 1);
        jack_port_t* port =
            jack_port_register(client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        if (!port)
            return fail("cannot register the JACK port " + name);
        d.inPorts.push_back(port);
    }
    for (int c = 0; c < d.numOut; ++c) {
        const std::string name = "out_" + std::to_string(c + 1);
        jack_port_t* port =
            jack_port_register(client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        if (!port)
            return fail("cannot register the JACK port " + name);
        d.outPorts.push_back(port);
    }

    // Before the callbacks: libjack calls some of them at once with the current figures.
    d.serverFrames.store(jack_get_buffer_size(client));
    d.serverRate.store(jack_get_sample_rate(client));
    jack_set_process_callback(client, &Impl::onProcess, &d);
    jack_set_buffer_size_callback(client, &Impl::onBufferSize, &d);
    jack_set_sample_rate_callback(client, &Impl::onSampleRate, &d);
    jack_set_xrun_callback(client, &Impl::onXrun, &d);
    jack_on_info_shutdown(client, &Impl::onShutdown, &d);

    d.callback = callback;
    d.format.inputChannels = d.numIn;
    d.format.outputChannels = d.numOut;
    // The device itself adds nothing: what a sound takes is what the server reports for its ports. Without a
    // rate the figure cannot be known (NaN: not shown).
    const double rate = static_cast<double>(d.serverRate.load());
    const auto seconds = [rate](jack_nframes_t frames) {
        return rate > 0.0 ? static_cast<double>(frames) / rate : std::numeric_limits<double>::quiet_NaN();
    };
    d.format.inputLatencySeconds = duplex ? seconds(portLatency(client, d.sources, JackCaptureLatency)) : 0.0;
    d.format.outputLatencySeconds = seconds(portLatency(client, d.sinks, JackPlaybackLatency));
    d.xruns.store(0);
    return true;
}

bool JackDevice::start(std::string& error)
{
    Impl& d = *impl_;
    if (!isOpen()) {
        error = "the device is not open";
        return false;
    }
    if (d.lost()) {
        error = "the JACK server has gone away";
        return false;
    }
    if (d.running.load())
        return true;
    d.lastCycleNs.store(nowNs());
    if (!d.activate()) {
        error = "the JACK server refused to run the client";
        return false;
    }
    d.running.store(true);
    return true;
}

void JackDevice::stop()
{
    // The gate keeps the callback from being called; then the client leaves the server's graph until the
    // next start.
    impl_->closeGate();
    impl_->deactivate();
}

void JackDevice::close()
{
    Impl& d = *impl_;
    if (!d.client)
        return;
    // The close takes the client out of the graph itself, bounded; a deactivation first would not be.
    d.closeGate();
    closeClient(impl_);
    // The old state may still be in libjack's hands (a stalled close): the device goes on with fresh state.
    freshState();
}

bool JackDevice::isOpen() const
{
    return impl_->client != nullptr;
}

bool JackDevice::isRunning() const
{
    return impl_->running.load() && !impl_->lost();
}

GrantedFormat JackDevice::granted() const
{
    GrantedFormat format = impl_->format;
    if (impl_->client) {
        format.sampleRate = static_cast<double>(impl_->serverRate.load());
        // (A server's count past what an int holds is none a server runs with: held at the most an int
        // holds.)
        format.bufferFrames = static_cast<int>(
            std::min<jack_nframes_t>(impl_->serverFrames.load(), std::numeric_limits<int>::max()));
    }
    return format;
}

std::uint64_t JackDevice::xrunCount() const
{
    return impl_->xruns.load(std::memory_order_relaxed);
}

bool JackDevice::deviceLost() const
{
    return impl_->lost();
}

DeviceNotice JackDevice::takeNotice()
{
    Impl& d = *impl_;
    const DeviceNotice notice = d.notices.take();
    if (notice == DeviceNotice::Lost)
        d.lostTaken = true;
    if (notice != DeviceNotice::None)
        return notice;
    // A server that stopped answering says nothing: its silence is the notice.
    if (!d.lostTaken && d.lost()) {
        d.lostTaken = true;
        return DeviceNotice::Lost;
    }
    return DeviceNotice::None;
}

} // namespace platform::audio
