#pragma once

#include "platform/audio/audio_device.h"
#include "platform/graph/audio_file.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::audio {

// A full device without hardware: on start, its own thread calls the callback block after block, as fast as
// possible (or at a chosen multiple of real time), feeding a generated signal or a file as input and
// capturing the output. Block sizes follow a list that repeats, so tests can vary them.
class OfflineDevice final : public AudioDevice
{
public:
    enum class Signal { Silence, Sine, Noise, Impulse };
    struct Source
    {
        Signal signal = Signal::Silence;
        double frequencyHz = 1000.0;
        float amplitude = 0.5f;
        std::uint32_t seed = 1;
        std::int64_t impulseFrame = 0;
    };

    OfflineDevice();
    ~OfflineDevice() override;

    // main thread, before start()
    void setSource(const Source& source);
    void setReader(std::unique_ptr<graph::AudioFileReader> reader); // input from a file; silence after it
    void setBlockSizes(std::vector<int> sizes);                     // empty: the granted buffer length
    void setLength(std::int64_t frames);                            // frames per run; < 0: until stop()
    void setSpeed(double realTimeFactor);                           // 0: as fast as possible
    void setHasInput(bool hasInput);                                // false: no capture device
    // A device with a rate of its own grants it whatever rate is asked for; 0 grants the request.
    void setSampleRate(double hz);
    // Asked on the device's thread before each block; while it says no, nothing is rendered. Tests hold the
    // audio thread with it where they want it (until a stop is requested, say). Empty: always render.
    void setRenderGate(std::function<bool()> mayRender);
    // Waits until the run of setLength() frames has ended; false on time-out.
    bool waitUntilDone(double timeoutSeconds);
    // Streams the output of each run to `writer` as it is rendered, a chunk of many blocks at a time,
    // instead of keeping it in captured(); null keeps it in memory again. The writer must take the granted
    // output channels; it is written on the device's thread and closed at the end of the run, and
    // writeError() then holds the reason if a write failed.
    void setOutputWriter(std::shared_ptr<graph::AudioFileWriter> writer);
    std::string writeError() const;
    // Output of the last run, one vector per channel (clamped to [-1, 1]); empty while streaming to a writer.
    const std::vector<std::vector<float>>& captured() const { return captured_; }
    std::int64_t framesRendered() const { return rendered_.load(); }
    // main thread: queues a notice, as a real device does when its server goes away or comes back
    void postNotice(DeviceNotice notice) { notices_.push_back(notice); }
    // main thread: the server changed the stream's rate under it and says so. Only while the frames do not
    // flow (held or stopped): the device's thread reads the rate.
    void changeSampleRate(double hz)
    {
        fixedRate_ = hz;
        granted_.sampleRate = hz;
        postNotice(DeviceNotice::FormatChanged);
    }
    // main thread: the server suspends (or resumes) one side, as a sound server does with an idle or busy
    // device; what isSuspended() says. The Stalled notice that goes with it is the caller's to post.
    void setSuspended(DeviceSide side, bool suspended)
    {
        suspended_[side == DeviceSide::Input ? 0 : 1] = suspended;
    }
    // main thread: the server now buffers more on the output (as after the sound broke up) and says so
    void grantOutputLatency(double seconds)
    {
        granted_.outputLatencySeconds = seconds;
        postNotice(DeviceNotice::BufferChanged);
    }

    std::string backendName() const override { return "offline"; }
    std::vector<DeviceInfo> inputDevices() override;
    std::vector<DeviceInfo> outputDevices() override;
    bool open(const OpenRequest& request, AudioCallback* callback, std::string& error) override;
    bool start(std::string& error) override;
    void stop() override;
    void close() override;
    bool isOpen() const override { return callback_ != nullptr; }
    bool isRunning() const override { return thread_.joinable(); }
    GrantedFormat granted() const override { return granted_; }
    std::uint64_t xrunCount() const override { return 0; }
    bool deviceLost() const override { return false; }
    DeviceNotice takeNotice() override;
    bool pausesAtRest() const override { return false; }
    bool isSuspended(DeviceSide side) const override { return suspended_[side == DeviceSide::Input ? 0 : 1]; }

private:
    void run();
    void generate(int numFrames);
    void capture(int numFrames);

    Source source_;
    std::deque<DeviceNotice> notices_;   // main thread
    bool suspended_[2] = {false, false}; // main thread: input, output
    std::unique_ptr<graph::AudioFileReader> reader_;
    std::function<bool()> renderGate_;
    std::vector<int> blockSizes_;
    std::int64_t length_ = -1;
    double speed_ = 0.0;
    bool hasInput_ = true;
    double fixedRate_ = 0.0;
    AudioCallback* callback_ = nullptr;
    GrantedFormat granted_;
    int maxBlock_ = 0;
    std::vector<std::vector<float>> input_, output_, captured_;
    // Files move in chunks of many blocks: few, large reads and writes.
    struct FileChunk
    {
        std::vector<std::vector<float>> channels;
        std::vector<float*> pointers;
        std::size_t frames = 0, used = 0; // frames held; of those, frames already handed on (input)
        void allocate(std::size_t numChannels, std::size_t capacity);
        std::size_t capacity() const { return channels.empty() ? 0 : channels[0].size(); }
    };
    void flushOutput();

    FileChunk fileIn_, fileOut_;
    std::vector<float*> outChannels_;
    std::vector<const float*> inChannels_;
    std::shared_ptr<graph::AudioFileWriter> writer_;
    bool writeFailed_ = false; // device thread
    std::string writeError_;   // guarded by doneMutex_
    std::int64_t generated_ = 0;
    std::uint32_t noiseState_ = 1;
    std::atomic<bool> quit_{false};
    std::atomic<std::int64_t> rendered_{0};
    mutable std::mutex doneMutex_;
    std::condition_variable doneCv_;
    bool done_ = false;
    std::thread thread_;
};

} // namespace platform::audio
