/*
 * Follows the server's default output and input, the list of inputs and their rates, and reports
 * route changes as Qt signals. A threaded libpulse loop runs the connection; its callbacks only
 * post work to the main thread through MainQueue. Server events are merged by a timer into one
 * refresh, which wakes a fetcher thread that asks for server info, sinks and sources under the
 * loop's lock and posts a Snapshot back. apply() compares that Snapshot with the current one and
 * emits routeChanged with a reason taken from what appeared or went. A lost connection applies an
 * empty Snapshot and starts the reconnect timer; most session setters only store values, and only
 * the preferred input reaches the server.
 */
#include "platform/audio/pulse_session.h"

#include "platform/core/main_queue.h"

#include "platform/audio/pulse_loop.h"

#include <pulse/pulseaudio.h>

#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace platform::audio {

namespace {

QString prop(pa_proplist* props, const char* key)
{
    // A missing list or key gives a null QString, so comparisons with a name fail and isEmpty()
    // holds.
    const char* value = props ? pa_proplist_gets(props, key) : nullptr;
    return value ? QString::fromUtf8(value) : QString();
}

bool isBluetooth(pa_proplist* props)
{
    // Any one of the three properties is enough; the two profile properties only need to be
    // non-empty.
    return prop(props, "device.bus") == QLatin1String("bluetooth") ||
           !prop(props, "bluetooth.protocol").isEmpty() || prop(props, "api.bluez5.profile").size() > 0;
}

// A2DP or HFP from the profile a Bluetooth device runs; fallback when it names neither.
PortType bluetoothType(pa_proplist* props, PortType fallback)
{
    // The three properties are joined and lowercased so one search covers whichever the server
    // set; A2DP is tested before the headset words, so "a2dp_sink" yields A2DP even if another
    // property names a headset profile.
    const QString profile =
        (prop(props, "bluetooth.protocol") + QLatin1Char(' ') + prop(props, "device.profile.name") +
         QLatin1Char(' ') + prop(props, "api.bluez5.profile"))
            .toLower();
    if (profile.contains(QLatin1String("a2dp")))
        return PortType::BluetoothA2DP;
    for (const char* word : {"headset", "handsfree", "hsp", "hfp", "head_unit", "audio_gateway"})
        if (profile.contains(QLatin1String(word)))
            return PortType::BluetoothHFP;
    return fallback;
}

PortType outputType(pa_proplist* props, std::uint32_t portType)
{
    // Bluetooth is decided before the port type, falling back to A2DP when the profile names
    // neither kind.
    if (isBluetooth(props))
        return bluetoothType(props, PortType::BluetoothA2DP);
    switch (portType) {
    case PA_DEVICE_PORT_TYPE_SPEAKER:
        return PortType::BuiltInSpeaker;
    case PA_DEVICE_PORT_TYPE_HEADPHONES:
    case PA_DEVICE_PORT_TYPE_HEADSET:
        return PortType::Headphones;
    case PA_DEVICE_PORT_TYPE_EARPIECE:
    case PA_DEVICE_PORT_TYPE_HANDSET:
        return PortType::BuiltInReceiver;
    case PA_DEVICE_PORT_TYPE_LINE:
        return PortType::LineOut;
    case PA_DEVICE_PORT_TYPE_HDMI:
        return PortType::HDMI;
    case PA_DEVICE_PORT_TYPE_USB:
        return PortType::USBAudio;
    default:
        break;
    }
    // Reached for port types the switch leaves out, including PA_DEVICE_PORT_TYPE_UNKNOWN, which
    // the callers pass when there is no active port.
    const QString formFactor = prop(props, "device.form_factor");
    if (formFactor == QLatin1String("headphone") || formFactor == QLatin1String("headset"))
        return PortType::Headphones;
    if (prop(props, "device.bus") == QLatin1String("usb"))
        return PortType::USBAudio;
    return PortType::Other;
}

PortType inputType(pa_proplist* props, std::uint32_t portType)
{
    // Same order as outputType, but an unrecognised Bluetooth profile gives HFP, and the form
    // factor is not consulted.
    if (isBluetooth(props))
        return bluetoothType(props, PortType::BluetoothHFP);
    switch (portType) {
    case PA_DEVICE_PORT_TYPE_MIC:
        return PortType::BuiltInMic;
    case PA_DEVICE_PORT_TYPE_HEADSET:
        return PortType::HeadsetMic;
    case PA_DEVICE_PORT_TYPE_LINE:
        return PortType::LineIn;
    case PA_DEVICE_PORT_TYPE_USB:
        return PortType::USBAudio;
    default:
        break;
    }
    if (prop(props, "device.bus") == QLatin1String("usb"))
        return PortType::USBAudio;
    return PortType::Other;
}

// The name a person knows the device by: the device's own for Bluetooth and USB, otherwise the port in use
// (a card's "Headphones" or "Speakers"), or the device when it has no ports.
template <typename Info> QString portName(const Info* info)
{
    // The device's name stands in when it has no description.
    const QString description = QString::fromUtf8(info->description ? info->description : info->name);
    const QString bus = prop(info->proplist, "device.bus");
    // The active port's description wins only for a device that is neither Bluetooth nor USB and
    // has a described active port.
    if (info->active_port && info->active_port->description && !isBluetooth(info->proplist) &&
        bus != QLatin1String("usb"))
        return QString::fromUtf8(info->active_port->description);
    return description;
}

struct Snapshot
{
    // An empty Snapshot, with connected false, stands for no server; disconnected() applies one.
    bool connected = false;
    AudioRoute route;
    std::vector<AudioPort> inputs;
    std::uint32_t inputRate = 0;
    std::uint32_t outputRate = 0;
    QString defaultSink;
    QString defaultSource;
    // Keys are "sink:NAME", "source:NAME" and "sink:NAME:PORT" or "source:NAME:PORT" for each port
    // not marked unavailable; reasonFor compares these sets.
    std::set<QString> present; // devices and their usable ports, to tell arrivals from departures

    bool sameForListeners(const Snapshot& other) const
    {
        // Default names and present are left out: they only pick the reason, and a change in them
        // that leaves route, inputs and rates as they were emits nothing.
        return route == other.route && inputs == other.inputs && inputRate == other.inputRate &&
               outputRate == other.outputRate;
    }
};

} // namespace

struct PulseSession::Impl
{
    explicit Impl(PulseSession* s, int merge, int reconnect) : owner(s), mergeMs(merge)
    {
        reconnectTimer.setInterval(reconnect);
    }

    PulseSession* owner;
    int mergeMs;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr; // replaced on reconnect; main thread with the loop lock held
    QTimer reconnectTimer;
    // Set from the loop thread by scheduleRefresh, cleared on the main thread when the merged
    // refresh runs.
    std::atomic<bool> refreshQueued{false};
    // The route is asked of the server on a thread of its own: a server that stops answering never holds
    // the main thread; what it answered is applied there, unless the connection changed meanwhile.
    std::mutex fetchMutex;
    std::condition_variable fetchWake;
    // fetchWanted and fetchEnding are read and written only under fetchMutex.
    bool fetchWanted = false;
    bool fetchEnding = false;
    std::thread fetcher;
    // The first look: taken by the constructor, or by the fetcher before anything else.
    bool firstLookDone = false;
    bool ending = false; // with the loop's lock held: the session goes, a first look under way ends
    // Main thread: callbacks waiting for the first look; each runs once, when it ends.
    std::vector<std::function<void()>> afterFirstLook;

    void startFetcher(bool firstLookHere)
    {
        // With firstLookHere the thread first waits for the connection and takes the first look
        // itself; in both cases it then serves refresh requests until endFetcher.
        fetcher = std::thread([this, firstLookHere] {
            if (firstLookHere) {
                waitSettled();
                pa_context* asked = nullptr;
                Snapshot snap = fetch(&asked);
                MainQueue::post(owner, [this, asked, snap = std::move(snap)]() mutable {
                    // A Snapshot from a context that was not ready has connected false, so a
                    // connection that had not settled or had failed leads to the reconnect timer.
                    if (asked && asked == context && snap.connected)
                        apply(std::move(snap));
                    else
                        reconnectTimer.start(); // not there in time: looked for again
                    // Runs in both branches, so waiters are released even when no server answered.
                    firstLookEnded();
                });
            }
            std::unique_lock lock(fetchMutex);
            for (;;) {
                // The predicate guards against spurious wakes; an ending request wins over a
                // pending look.
                fetchWake.wait(lock, [this] { return fetchWanted || fetchEnding; });
                if (fetchEnding)
                    return;
                // Cleared before the look, so a refresh asked for during it causes one more look
                // afterwards.
                fetchWanted = false;
                // The mutex is released during the look, so refresh() on the main thread never
                // waits on a slow server.
                lock.unlock();
                pa_context* asked = nullptr;
                Snapshot snap = fetch(&asked);
                MainQueue::post(owner, [this, asked, snap = std::move(snap)]() mutable {
                    // An answer from a replaced connection, or from none (asked null), is dropped;
                    // a not-ready answer on the current one is applied and empties the route.
                    if (asked && asked == context)
                        apply(std::move(snap));
                });
                lock.lock();
            }
        });
    }

    // main thread, before the loop stops: a look under way ends within the server's answer bound
    void endFetcher()
    {
        {
            std::lock_guard lock(fetchMutex);
            fetchEnding = true;
            // Wakes the fetcher whether it waits for a request or not; a look under way ends
            // first, then the loop sees fetchEnding.
            fetchWake.notify_all();
        }
        if (fetcher.joinable())
            fetcher.join();
    }

    // main thread
    void firstLookEnded()
    {
        // The flag is set before the callbacks run, so afterFirstLook called from one of them runs
        // at once; std::exchange empties the list first.
        firstLookDone = true;
        for (auto& done : std::exchange(afterFirstLook, {}))
            done();
    }

    // Main-thread state.
    Snapshot current;
    SessionCategory category = SessionCategory::Playback;
    SessionMode mode = SessionMode::Default;
    unsigned options = 0;
    double preferredRate = 0.0;
    double preferredBuffer = 0.0;
    bool active = false;
    QString preferredUid;

    // ---- loop thread: every callback moves to the main thread ----

    static void onContextState(pa_context* c, void* user)
    {
        // Signalling first lets a waitSettled in progress see the new state; the context pointer
        // goes with each post so the main thread can ignore notices about a context it has
        // dropped.
        auto* self = static_cast<Impl*>(user);
        const pa_context_state_t state = pa_context_get_state(c);
        pa_threaded_mainloop_signal(self->loop, 0);
        if (state == PA_CONTEXT_READY)
            MainQueue::post(self->owner, [self, c] { self->connected(c); });
        else if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
            MainQueue::post(self->owner, [self, c] { self->disconnected(c); });
    }

    static void onEvent(pa_context*, pa_subscription_event_type_t type, uint32_t, void* user)
    {
        // A capture stream that comes or goes may make a source a copy of a monitor (PipeWire adds a
        // remap's stream after its source); a capture merely corked or moved changes no input.
        if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT &&
            (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_CHANGE)
            return;
        static_cast<Impl*>(user)->scheduleRefresh();
    }

    void scheduleRefresh()
    {
        // exchange returns the old value: only the first event of a burst posts, the rest join it.
        if (refreshQueued.exchange(true))
            return; // a refresh is already on its way: this event joins it
        MainQueue::post(owner, [this] {
            // The timer is created on the main thread, in owner's context; with mergeMs 100,
            // events at 0, 20 and 90 ms give one refresh about 100 ms after the first, and an
            // event after the flag is cleared starts a new batch.
            QTimer::singleShot(mergeMs, owner, [this] {
                refreshQueued.store(false);
                refresh();
            });
        });
    }

    // ---- main thread ----

    void startConnect()
    {
        // At most one context exists; the repeating reconnect timer may fire while one is still
        // connecting.
        if (context)
            return;
        PulseLoopLock lock(loop);
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Aurivander");
        context =
            pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop), "Aurivander session", props);
        pa_proplist_free(props);
        pa_context_set_state_callback(context, &Impl::onContextState, this);
        pa_context_set_subscribe_callback(context, &Impl::onEvent, this);
        // NOAUTOSPAWN leaves an absent server absent; a connect that cannot even begin drops the
        // context at once, and the reconnect timer, repeating until connected() stops it, tries
        // again.
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            dropContextLocked();
    }

    // Waits (briefly: the server is local) until the connection attempt has settled.
    void waitSettled()
    {
        PulseLoopLock lock(loop);
        // A server that does not answer in time is treated as absent: the reconnect timer tries again.
        waitPulse(loop, [this] {
            if (!context || ending)
                return true;
            const pa_context_state_t state = pa_context_get_state(context);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        });
    }

    // Caller holds the loop's lock, or the loop has stopped; the callbacks are cleared before
    // disconnecting so no notice for this context runs later.
    void dropContextLocked()
    {
        if (!context)
            return;
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }

    void connected(pa_context* c)
    {
        if (c != context)
            return; // a notice about a context already dropped
        reconnectTimer.stop();
        {
            PulseLoopLock lock(loop);
            // Sink, source, capture stream, server and card events all lead to a refresh through
            // onEvent; the subscribe request is not waited for, and its reference is released at
            // once.
            const auto mask = static_cast<pa_subscription_mask_t>(
                PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT |
                PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_CARD);
            if (pa_operation* op = pa_context_subscribe(context, mask, nullptr, nullptr))
                pa_operation_unref(op);
        }
        // The first look on this connection goes through the fetcher like any other.
        refresh();
    }

    void disconnected(pa_context* c)
    {
        if (c != context)
            return;
        {
            PulseLoopLock lock(loop);
            dropContextLocked();
        }
        // Listeners are told only if the previous route, inputs or rates were not already empty.
        apply(Snapshot{});
        if (!reconnectTimer.isActive())
            reconnectTimer.start();
    }

    struct Query
    {
        // Gathers one look; outputSources is filled before any request so the source callback can
        // leave those sources out.
        Impl* self;
        Snapshot snap;
        QString defaultSinkName;
        QString defaultSourceName;
        std::set<std::string> outputSources; // what the server plays: never an input
    };

    // Any thread: the route as the server tells it now; asked: the connection it was asked on.
    Snapshot fetch(pa_context** asked = nullptr)
    {
        PulseLoopLock lock(loop);
        if (asked)
            *asked = context;
        // Without a ready connection the answer is an empty Snapshot with connected false.
        if (!context || pa_context_get_state(context) != PA_CONTEXT_READY)
            return {};
        Query q{this, {}, {}, {}, pulseOutputSources(loop, context)};
        q.snap.connected = true;
        waitPulseOperation(loop, context,
                           pa_context_get_server_info(
                               context,
                               [](pa_context*, const pa_server_info* info, void* user) {
                                   auto* query = static_cast<Query*>(user);
                                   if (info) {
                                       query->snap.defaultSink = QString::fromUtf8(
                                           info->default_sink_name ? info->default_sink_name : "");
                                       query->snap.defaultSource = QString::fromUtf8(
                                           info->default_source_name ? info->default_source_name : "");
                                   }
                                   pa_threaded_mainloop_signal(query->self->loop, 0);
                               },
                               &q));
        waitPulseOperation(loop, context,
                           pa_context_get_sink_info_list(
                               context,
                               [](pa_context*, const pa_sink_info* info, int eol, void* user) {
                                   auto* query = static_cast<Query*>(user);
                                   if (eol == 0 && info) {
                                       const QString name = QString::fromUtf8(info->name);
                                       // Every sink is present, and every port of it not marked
                                       // unavailable, so unplugging a port removes its key while
                                       // the sink's own key stays.
                                       query->snap.present.insert(QStringLiteral("sink:") + name);
                                       for (uint32_t i = 0; i < info->n_ports; ++i)
                                           if (info->ports[i]->available != PA_PORT_AVAILABLE_NO)
                                               query->snap.present.insert(
                                                   QStringLiteral("sink:%1:%2")
                                                       .arg(name, QString::fromUtf8(info->ports[i]->name)));
                                       // Only the default sink becomes the route's output and sets
                                       // the output rate; other sinks only add present keys.
                                       if (name == query->snap.defaultSink) {
                                           AudioPort port;
                                           port.uid = name;
                                           port.name = portName(info);
                                           port.type =
                                               outputType(info->proplist,
                                                          info->active_port
                                                              ? info->active_port->type
                                                              : std::uint32_t{PA_DEVICE_PORT_TYPE_UNKNOWN});
                                           port.channels = info->sample_spec.channels;
                                           query->snap.route.outputs.push_back(port);
                                           query->snap.outputRate = info->sample_spec.rate;
                                       }
                                   }
                                   pa_threaded_mainloop_signal(query->self->loop, 0);
                               },
                               &q));
        waitPulseOperation(
            loop, context,
            pa_context_get_source_info_list(
                context,
                [](pa_context*, const pa_source_info* info, int eol, void* user) {
                    auto* query = static_cast<Query*>(user);
                    // Monitors and every source pulseOutputSources found to carry playback are
                    // skipped entirely: they are neither inputs nor present.
                    if (eol == 0 && info && info->monitor_of_sink == PA_INVALID_INDEX &&
                        !query->outputSources.count(info->name)) {
                        const QString name = QString::fromUtf8(info->name);
                        query->snap.present.insert(QStringLiteral("source:") + name);
                        AudioPort port;
                        port.uid = name;
                        port.name = portName(info);
                        port.type = inputType(info->proplist,
                                              info->active_port ? info->active_port->type
                                                                : std::uint32_t{PA_DEVICE_PORT_TYPE_UNKNOWN});
                        port.channels = info->sample_spec.channels;
                        for (uint32_t i = 0; i < info->n_ports; ++i) {
                            if (info->ports[i]->available == PA_PORT_AVAILABLE_NO)
                                continue;
                            const QString portId = QString::fromUtf8(info->ports[i]->name);
                            query->snap.present.insert(QStringLiteral("source:%1:%2").arg(name, portId));
                            // Usable ports are offered by description; these are the strings
                            // preferredInputCall accepts as a data source.
                            port.dataSources.push_back(QString::fromUtf8(info->ports[i]->description));
                        }
                        if (info->active_port)
                            port.selectedDataSource = QString::fromUtf8(info->active_port->description);
                        query->snap.inputs.push_back(port);
                        // Every usable source is an input; only the default one is also the
                        // route's input and sets the input rate.
                        if (name == query->snap.defaultSource) {
                            query->snap.route.inputs.push_back(port);
                            query->snap.inputRate = info->sample_spec.rate;
                        }
                    }
                    pa_threaded_mainloop_signal(query->self->loop, 0);
                },
                &q));
        return q.snap;
    }

    void refresh()
    {
        // Without a context there is nothing to ask; setting fetchWanted again before the fetcher
        // wakes merges the requests.
        if (!context)
            return;
        std::lock_guard lock(fetchMutex);
        fetchWanted = true; // a look already asked for takes this one in
        fetchWake.notify_all();
    }

    // Why the route went from before to after.
    static RouteChangeReason reasonFor(const Snapshot& before, const Snapshot& after)
    {
        // A key counts as gone only if it was in before and is missing from after.
        auto gone = [&](const QString& key) {
            return before.present.count(key) && !after.present.count(key);
        };
        for (const AudioPort& out : before.route.outputs)
            if (gone(QStringLiteral("sink:") + out.uid))
                return RouteChangeReason::OldDeviceUnavailable;
        for (const AudioPort& in : before.route.inputs)
            if (gone(QStringLiteral("source:") + in.uid))
                return RouteChangeReason::OldDeviceUnavailable;
        // The checks run in order of precedence: a route device gone, a port of the previous
        // default device gone, any new key, a changed default, otherwise configuration. Example:
        // unplugged headphones remove "sink:S:PORT" while "sink:S" stays, which this loop reports
        // as OldDeviceUnavailable.
        for (const QString& key : before.present)
            if (!after.present.count(key) &&
                (key.startsWith(QStringLiteral("sink:") + before.defaultSink + u':') ||
                 key.startsWith(QStringLiteral("source:") + before.defaultSource + u':')))
                return RouteChangeReason::OldDeviceUnavailable; // the port in use was unplugged
        for (const QString& key : after.present)
            if (!before.present.count(key))
                return RouteChangeReason::NewDeviceAvailable;
        if (before.defaultSink != after.defaultSink || before.defaultSource != after.defaultSource)
            return RouteChangeReason::Override;
        return RouteChangeReason::RouteConfigurationChange;
    }

    void apply(Snapshot next)
    {
        // Both are taken before current is replaced; the reason is computed even when nothing is
        // emitted.
        const bool notify = !current.sameForListeners(next);
        const RouteChangeReason reason = reasonFor(current, next);
        current = std::move(next);
        if (notify)
            emit owner->routeChanged(reason);
    }

    bool runOperation(pa_operation* op, QString& error)
    {
        // Caller holds the loop's lock; a null operation means the request was not sent, and the
        // context's last error explains why.
        if (!op) {
            error = QString::fromUtf8(pa_strerror(pa_context_errno(context)));
            return false;
        }
        // A time-out gets its own message, since the context records no error for it.
        if (!waitPulseOperation(loop, context, op)) {
            error = QStringLiteral("the audio server did not answer within %1 s").arg(kPulseAnswerSeconds);
            return false;
        }
        return true;
    }
};

PulseSession::PulseSession(QObject* parent, int mergeMs, int reconnectMs, FirstLook first)
    : AudioSession(parent), impl_(std::make_unique<Impl>(this, mergeMs, reconnectMs))
{
    Impl& d = *impl_;
    // The loop runs before the first connect so its callbacks can answer while the constructor
    // waits.
    d.loop = pa_threaded_mainloop_new();
    pa_threaded_mainloop_start(d.loop);
    // The reconnect timer repeats until connected() stops it, each firing calling startConnect.
    connect(&d.reconnectTimer, &QTimer::timeout, this, [this] { impl_->startConnect(); });
    d.startConnect();
    // FirstLook::Later leaves waiting and the first look to the fetcher, so the constructor
    // returns without waiting on the server.
    if (first == FirstLook::Later) {
        d.startFetcher(true);
        return;
    }
    // Otherwise this thread waits up to kPulseAnswerSeconds for the connection to settle.
    d.waitSettled();
    // The first answer is taken at once, so the route is known when the constructor returns.
    if (d.context && pa_context_get_state(d.context) == PA_CONTEXT_READY) {
        d.current = d.fetch(); // connected() subscribes to changes once the event loop runs
    } else {
        d.reconnectTimer.start();
    }
    d.firstLookDone = true;
    d.startFetcher(false);
}

void PulseSession::afterFirstLook(std::function<void()> done)
{
    // Runs done at once when the first look has ended; otherwise it waits in the queue that
    // firstLookEnded empties on the main thread.
    if (impl_->firstLookDone)
        done();
    else
        impl_->afterFirstLook.push_back(std::move(done));
}

PulseSession::~PulseSession()
{
    Impl& d = *impl_;
    d.reconnectTimer.stop();
    {
        PulseLoopLock lock(d.loop);
        // Set under the lock and signalled so a waitSettled in the fetcher's first look returns at
        // once.
        d.ending = true;
        pa_threaded_mainloop_signal(d.loop, 0);
    }
    // The fetcher is joined while the loop still runs, because a look under way needs the loop to
    // get its answers or time out.
    d.endFetcher();
    pa_threaded_mainloop_stop(d.loop); // no callback runs after this
    // With the loop stopped no other thread touches the context, so it is dropped without the
    // lock.
    d.dropContextLocked();
    pa_threaded_mainloop_free(d.loop);
}

bool PulseSession::isConnected() const
{
    // Reads the main-thread Snapshot, so it changes only when a look is applied.
    return impl_->current.connected;
}

bool PulseSession::setCategory(SessionCategory category, SessionMode mode, unsigned options, QString&)
{
    impl_->category = category;
    impl_->mode = mode;
    impl_->options = options;
    return true;
}

bool PulseSession::setMode(SessionMode mode, QString&)
{
    impl_->mode = mode;
    return true;
}

bool PulseSession::setPreferredSampleRate(double hz, QString& error)
{
    // The negated range check also rejects NaN; 8000 and 384000 Hz are both accepted.
    if (!(hz >= 8000.0 && hz <= 384000.0)) {
        error = QStringLiteral("unsupported sample rate %1").arg(hz);
        return false;
    }
    impl_->preferredRate = hz;
    return true;
}

bool PulseSession::setPreferredIOBufferDuration(double seconds, QString& error)
{
    // Zero, negative and NaN durations are rejected; up to one second is accepted.
    if (!(seconds > 0.0 && seconds <= 1.0)) {
        error = QStringLiteral("unsupported buffer duration %1 s").arg(seconds);
        return false;
    }
    impl_->preferredBuffer = seconds;
    return true;
}

bool PulseSession::setActive(bool active, QString& error)
{
    // Activation needs a connected server; deactivation is always accepted. isActive() also needs
    // the connection, so losing the server makes it report inactive without clearing active.
    if (active && !impl_->current.connected) {
        error = QStringLiteral("the audio server is not running");
        return false;
    }
    impl_->active = active;
    return true;
}

SessionCategory PulseSession::category() const
{
    return impl_->category;
}

SessionMode PulseSession::mode() const
{
    return impl_->mode;
}

unsigned PulseSession::categoryOptions() const
{
    return impl_->options;
}

double PulseSession::preferredSampleRate() const
{
    return impl_->preferredRate;
}

double PulseSession::preferredIOBufferDuration() const
{
    return impl_->preferredBuffer;
}

bool PulseSession::isActive() const
{
    return impl_->active && impl_->current.connected;
}

double PulseSession::inputSampleRate() const
{
    return impl_->current.inputRate;
}

double PulseSession::outputSampleRate() const
{
    return impl_->current.outputRate;
}

AudioRoute PulseSession::currentRoute() const
{
    return impl_->current.route;
}

std::vector<AudioPort> PulseSession::availableInputs() const
{
    return impl_->current.inputs;
}

std::optional<AudioPort> PulseSession::preferredInput() const
{
    // The preferred uid is returned only while it is among the current inputs.
    for (const AudioPort& port : impl_->current.inputs)
        if (port.uid == impl_->preferredUid)
            return port;
    return std::nullopt;
}

bool PulseSession::setPreferredInput(const QString& uid, const QString& dataSource, QString& error)
{
    std::function<bool(QString&)> call;
    // The checks and the server's part both run here; the uid is recorded only after the server
    // accepted it.
    if (!preferredInputCall(uid, dataSource, call, error) || !call(error))
        return false;
    preferredInputTaken(uid);
    return true;
}

void PulseSession::preferredInputTaken(const QString& uid)
{
    impl_->preferredUid = uid;
}

bool PulseSession::preferredInputCall(const QString& uid, const QString& dataSource,
                                      std::function<bool(QString& error)>& call, QString& reason)
{
    // Checks uid and data source against the current Snapshot, then hands back a call that does
    // the server's part; the call holds a raw Impl pointer, so it must run before the session is
    // destroyed.
    const Impl& d = *impl_;
    const AudioPort* input = nullptr;
    for (const AudioPort& port : d.current.inputs)
        if (port.uid == uid)
            input = &port;
    if (!input) {
        reason = QStringLiteral("no such input: %1").arg(uid);
        return false;
    }
    // An empty data source leaves the port as it is and only sets the default source.
    if (!dataSource.isEmpty()) {
        if (std::find(input->dataSources.begin(), input->dataSources.end(), dataSource) ==
            input->dataSources.end()) {
            reason = QStringLiteral("no such data source: %1").arg(dataSource);
            return false;
        }
    }
    // The server's part: the loop's lock guards the connection, which the main thread may replace meanwhile.
    call = [impl = impl_.get(), name = uid.toUtf8(), uid, dataSource](QString& error) {
        Impl& server = *impl;
        PulseLoopLock lock(server.loop);
        if (!server.context || pa_context_get_state(server.context) != PA_CONTEXT_READY) {
            error = QStringLiteral("the audio server is not running");
            return false;
        }
        // Shared by both requests' callbacks; success is set by the set-port and set-default
        // answers.
        struct Result
        {
            Impl* self;
            int success = 0;
            QByteArray portName;
            QString wanted;
        } result{&server, 0, {}, dataSource};
        auto onSuccess = [](pa_context*, int success, void* user) {
            auto* r = static_cast<Result*>(user);
            r->success = success;
            pa_threaded_mainloop_signal(r->self->loop, 0);
        };
        if (!dataSource.isEmpty()) {
            // Data sources are shown by description; the server wants the port's name.
            if (!server.runOperation(pa_context_get_source_info_by_name(
                                         server.context, name.constData(),
                                         [](pa_context*, const pa_source_info* info, int eol, void* user) {
                                             auto* r = static_cast<Result*>(user);
                                             // Ports are matched by description; if several share
                                             // it, the last one wins.
                                             if (eol == 0 && info)
                                                 for (uint32_t i = 0; i < info->n_ports; ++i)
                                                     if (QString::fromUtf8(info->ports[i]->description) ==
                                                         r->wanted)
                                                         r->portName = info->ports[i]->name;
                                             pa_threaded_mainloop_signal(r->self->loop, 0);
                                         },
                                         &result),
                                     error))
                return false;
            if (!server.runOperation(pa_context_set_source_port_by_name(server.context, name.constData(),
                                                                        result.portName.constData(),
                                                                        onSuccess, &result),
                                     error))
                return false;
            if (!result.success) {
                error = QStringLiteral("the server refused the data source %1").arg(dataSource);
                return false;
            }
        }
        // Reset so the port change's success is not taken for the default source's.
        result.success = 0;
        // The default is set after the port, so the server switches to the input with the chosen
        // port already active.
        if (!server.runOperation(
                pa_context_set_default_source(server.context, name.constData(), onSuccess, &result), error))
            return false;
        if (!result.success) {
            error = QStringLiteral("the server refused the input %1").arg(uid);
            return false;
        }
        return true;
    };
    return true;
}

} // namespace platform::audio
