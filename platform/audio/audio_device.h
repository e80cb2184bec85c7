#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::audio {

// What a device calls once per block on its audio thread. Buffers are planar 32-bit float, one pointer per
// channel; numFrames may differ from call to call (any value from 1 up to the granted buffer length, and
// sometimes more on servers that choose their own period). The callback writes every output sample.
class AudioCallback
{
public:
    virtual ~AudioCallback() = default;
    // audio thread, noexcept: no allocation, locks, I/O or logging
    virtual void process(const float* const* input, int numInputChannels, float* const* output,
                         int numOutputChannels, int numFrames) noexcept = 0;
};

struct DeviceInfo
{
    std::string id;   // what open() takes
    std::string name; // what a person reads
    int maxInputChannels = 0;
    int maxOutputChannels = 0;
    bool isDefault = false;
};

struct OpenRequest
{
    double sampleRate = 48000.0;
    int bufferFrames = 256;
    int inputChannels = 1; // 0: output only (playback)
    int outputChannels = 2;
    // Empty: the server's default microphone, or another when the default is the monitor of an output (what
    // the app plays is never taken as its microphone). An id given here is taken as it stands.
    std::string inputDeviceId;
    std::string outputDeviceId; // empty: the server's default
};

// The figures the device actually runs with.
struct GrantedFormat
{
    double sampleRate = 0.0;
    int bufferFrames = 0;
    int inputChannels = 0;
    int outputChannels = 0;
    double inputLatencySeconds = 0.0;
    double outputLatencySeconds = 0.0;
};

// What happened to a device while it was open, in the order it happened (AudioDevice::takeNotice()).
enum class DeviceNotice : std::uint8_t {
    None = 0,
    Lost,              // the server or hardware went away; close() and open again once it is back
    InterruptionBegan, // the system asked the streams to pause for another sound (a call, an alarm)
    InterruptionEnded, // and to go on again
    FormatChanged,     // the server changed its period or rate under the running stream; see granted()
    Stalled,           // no frames flow although the stream runs (a suspended sink, a stopped server)
    Flowing,           // frames flow again after Stalled
    BufferChanged,     // the device grew its buffer after the sound broke up, or shrank it after a quiet
                       // spell; granted() holds the new latencies
};

// The two sides of a duplex stream.
enum class DeviceSide : std::uint8_t {
    Input,
    Output,
};

// A duplex or output-only audio stream. Main thread, except where a member says otherwise. Output samples are
// clamped to [-1, 1] by the device before they leave. Errors are returned as text, never thrown.
class AudioDevice
{
public:
    virtual ~AudioDevice() = default;

    virtual std::string backendName() const = 0; // "jack", "pulse", "alsa", "offline"
    // Microphones only: what an output plays (a server's monitor of a sink) is never an input.
    virtual std::vector<DeviceInfo> inputDevices() = 0;
    virtual std::vector<DeviceInfo> outputDevices() = 0;

    // Opens the stream; the callback must outlive the open stream. False with a reason in error.
    virtual bool open(const OpenRequest& request, AudioCallback* callback, std::string& error) = 0;
    virtual bool start(std::string& error) = 0;
    virtual void stop() = 0;  // returns once the callback will not be called again
    virtual void close() = 0; // stops first when running
    virtual bool isOpen() const = 0;
    virtual bool isRunning() const = 0;
    virtual GrantedFormat granted() const = 0;
    // any thread
    virtual std::uint64_t xrunCount() const = 0;
    // any thread: how often the server lost captured frames (its capture buffer overran) since open; every
    // frame the device itself receives reaches the callback
    virtual std::uint64_t lostInputCount() const { return 0; }
    // any thread: true once the server or hardware went away under a running stream
    virtual bool deviceLost() const = 0;
    // main thread: the oldest notice not taken yet; None when there is none. A device without notices of
    // its own (the offline one) has none.
    virtual DeviceNotice takeNotice() { return DeviceNotice::None; }
    // main thread: whether the server suspended that side of the open stream (what a Stalled notice then
    // comes from); false where the device cannot tell.
    virtual bool isSuspended(DeviceSide) const { return false; }
    // main thread: a descriptor that turns readable when a notice comes from the device's own threads (a
    // lost server), for a caller that waits instead of polling while the device is stopped; the caller
    // empties it with one read of 8 bytes before it takes the notices. -1 when the device posts none.
    virtual int noticeWakeFd() const { return -1; }
    // main thread: whether a stream with nothing to do should be stopped between uses (its server or
    // hardware wakes for it while it runs). A device that renders only what its caller asks for (the offline
    // one) says no: a pause would split the run it was asked for.
    virtual bool pausesAtRest() const { return true; }
    // any thread: whether a call may wait on a server or hardware that does not answer (a sound server that
    // was stopped): its owner then makes the calls on a thread of their own (DeviceControl). A device that
    // answers at once by itself (the offline one) says no.
    virtual bool mayWait() const { return false; }
};

} // namespace platform::audio
