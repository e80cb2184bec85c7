#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace platform::audio {

// What kind of device a port is. Outputs and inputs share the list.
enum class PortType {
    Other,
    BuiltInSpeaker,
    BuiltInReceiver,
    Headphones,
    BluetoothA2DP,
    BluetoothHFP,
    LineOut,
    HDMI,
    USBAudio,
    BuiltInMic,
    HeadsetMic,
    LineIn,
};

// One input or output of the route. uid is what setPreferredInput() takes; dataSources are the choices a
// device offers inside itself (the ports of a sound card), empty when it has none.
struct AudioPort
{
    PortType type = PortType::Other;
    QString name;
    QString uid;
    int channels = 0;
    std::vector<QString> dataSources;
    QString selectedDataSource;

    bool operator==(const AudioPort&) const = default;
};

struct AudioRoute
{
    std::vector<AudioPort> inputs;
    std::vector<AudioPort> outputs;

    bool operator==(const AudioRoute&) const = default;
};

// Why the route changed. The numbers are the values handlers print and compare.
enum class RouteChangeReason : unsigned {
    Unknown = 0,
    NewDeviceAvailable = 1,
    OldDeviceUnavailable = 2,
    CategoryChange = 3,
    Override = 4,
    WakeFromSleep = 6,
    NoSuitableRouteForCategory = 7,
    RouteConfigurationChange = 8,
};

enum class InterruptionType : unsigned {
    Ended = 0,
    Began = 1,
};

enum class SessionCategory {
    Playback,
    PlayAndRecord,
};

enum class SessionMode {
    Default,
    VideoRecording,
};

// Option bits of a category request.
enum SessionOption : unsigned {
    MixWithOthers = 0x1,
    AllowBluetooth = 0x4,
    DefaultToSpeaker = 0x8,
    AllowBluetoothA2DP = 0x20,
};

// True when the port is headphones: its type first, then its lower-cased name containing "airpod", "head" or
// "ear" (in that order).
bool isHeadphonePort(const AudioPort& port);
// True when an output of the route is Bluetooth A2DP or HFP.
bool isBluetoothConnected(const AudioRoute& route);
// True when an output passes isHeadphonePort(), otherwise isBluetoothConnected().
bool headphonesConnected(const AudioRoute& route);

// The system's audio session: how the app wants to use audio (category, mode, options, preferred rate and
// buffer), whether it is active, the current route and the inputs it could use, and notices when the route
// changes or another sound interrupts. Main thread only; signals are emitted on the main thread, bursts of
// system events merged into one notice.
class AudioSession : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Each returns false with a reason in error when the system refuses; the earlier settings then stay.
    virtual bool setCategory(SessionCategory category, SessionMode mode, unsigned options,
                             QString& error) = 0;
    virtual bool setMode(SessionMode mode, QString& error) = 0;
    virtual bool setPreferredSampleRate(double hz, QString& error) = 0;
    virtual bool setPreferredIOBufferDuration(double seconds, QString& error) = 0;
    virtual bool setActive(bool active, QString& error) = 0;

    virtual SessionCategory category() const = 0;
    virtual SessionMode mode() const = 0;
    virtual unsigned categoryOptions() const = 0;
    virtual double preferredSampleRate() const = 0;       // 0 until one was asked for
    virtual double preferredIOBufferDuration() const = 0; // seconds; 0 until one was asked for
    virtual bool isActive() const = 0;

    // The sample rate of the current input device; 0 when there is none.
    virtual double inputSampleRate() const = 0;
    virtual double outputSampleRate() const = 0;

    virtual AudioRoute currentRoute() const = 0;
    virtual std::vector<AudioPort> availableInputs() const = 0;
    virtual std::optional<AudioPort> preferredInput() const = 0;
    // Makes the input with this uid (and the data source, when given) the one the session records from.
    virtual bool setPreferredInput(const QString& uid, const QString& dataSource, QString& error) = 0;
    // The same in parts, for a caller that asks the server on a thread of its own (main thread): checks the
    // input against what the session knows and hands back in call the part that asks the server (any one
    // thread at a time; false with a reason when the server refuses); once that succeeded,
    // preferredInputTaken() on the main thread. False with a reason when there is nothing to ask. A session
    // that answers at once makes the whole change here.
    virtual bool preferredInputCall(const QString& uid, const QString& dataSource,
                                    std::function<bool(QString& error)>& call, QString& error)
    {
        if (!setPreferredInput(uid, dataSource, error))
            return false;
        call = [](QString&) { return true; };
        return true;
    }
    virtual void preferredInputTaken(const QString&) {}

signals:
    void routeChanged(platform::audio::RouteChangeReason reason);
    void interruption(platform::audio::InterruptionType type);
};

} // namespace platform::audio
