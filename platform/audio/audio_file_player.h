#pragma once

#include "platform/audio/audio_device.h"
#include "platform/audio/spsc_ring.h"
#include "platform/graph/audio_file.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::audio {

// Plays one audio file (anything the FFmpeg decoder reads) on an output stream of its own. A worker thread
// decodes ahead, resampled to the stream's rate, into a ring; the stream's callback only copies from the
// ring. The stream is a device of its own (made by the maker given), never the listening engine's: a stall
// here cannot reach the live graph's callback, and the live graph's load cannot make playback stutter.
//
// Main thread, except process(). The finished handler runs on the main thread, once for each time playback
// reaches the end of the file (or fails while playing); a pause, stop, seek or destruction before that
// cancels it.
class AudioFilePlayer final : private AudioCallback
{
public:
    using DeviceMaker = std::function<std::unique_ptr<AudioDevice>()>;
    // successfully is false when decoding failed or the device went away while playing.
    using FinishedHandler = std::function<void(bool successfully)>;

    struct Options
    {
        double sampleRate = 48000.0; // asked of the device; the file is resampled to what it grants
        int bufferFrames = 1024;
        std::string outputDeviceId; // empty: the server's default output
    };

    explicit AudioFilePlayer(DeviceMaker makeDevice);
    AudioFilePlayer(DeviceMaker makeDevice, Options options);
    ~AudioFilePlayer() override;
    AudioFilePlayer(const AudioFilePlayer&) = delete;
    AudioFilePlayer& operator=(const AudioFilePlayer&) = delete;

    // Opens the file for playing from its start; false with a reason when it cannot be decoded. The device is
    // opened only when playback first starts.
    bool open(const std::string& path, std::string& error);
    bool isOpen() const { return reader_ != nullptr; }

    // Starts or resumes playing from the current time; once playback has reached the end (and the time was not
    // moved back since) it starts over. False with a reason when the output device cannot be opened or started.
    bool play(std::string& error);
    // Stops playing and keeps the position and the device; play() goes on from here.
    void pause();
    // Stops playing and lets the device go; the position is kept.
    void stop();
    bool isPlaying() const { return playing_; }

    // Seconds from the start of the file.
    double currentTime() const;
    // Moves to seconds (clamped to the file), keeping the play state.
    void setCurrentTime(double seconds);
    double duration() const { return durationSeconds_; }

    void setFinishedHandler(FinishedHandler handler) { finished_ = std::move(handler); }
    // The device while one is open (tests look at what it played).
    AudioDevice* device() const { return device_.get(); }

private:
    // audio thread, noexcept
    void process(const float* const* input, int numInputChannels, float* const* output, int numOutputChannels,
                 int numFrames) noexcept override;

    bool openReader(double rate, std::string& error);
    bool openDevice(std::string& error);
    void prime();
    bool decodeChunk(); // false when the ring had no room or the file has ended
    void startWorker();
    void stopWorker();
    void work();
    void seekFrame(std::int64_t frame);
    void finish(unsigned generation, bool successfully);
    std::int64_t positionFrames() const;

    DeviceMaker makeDevice_;
    Options options_;
    std::string path_;
    // The reader and its buffers belong to the worker while it runs, else to the main thread.
    std::unique_ptr<graph::AudioFileReader> reader_;
    std::vector<std::vector<float>> planar_;
    std::vector<float*> planarPointers_;
    std::vector<float> interleaved_;
    std::unique_ptr<AudioDevice> device_;
    double rate_ = 0.0;             // frames per second of the reader and the device
    int channels_ = 2;              // channels in the ring: the device's output channels
    std::int64_t lengthFrames_ = 0; // as the file declares it, or as decoded once the end was reached
    double durationSeconds_ = 0.0;
    std::int64_t startFrame_ = 0; // the file frame the ring began at (the last seek)
    bool playing_ = false;
    bool ended_ = false;      // playback reached the end; play() starts over
    unsigned generation_ = 0; // a finish posted under an older generation is ignored

    SpscRing ring_;                              // interleaved frames, worker → callback
    std::vector<float> scratch_;                 // the callback's, sized before the device starts
    std::atomic<std::int64_t> played_{0};        // frames the callback took since startFrame_; written by it
    std::atomic<std::int64_t> decodedFrames_{0}; // frames decoded since startFrame_, worker
    std::atomic<bool> decodedAll_{false};
    std::atomic<bool> decodeFailed_{false};

    std::thread worker_;
    std::mutex workerMutex_;
    std::condition_variable workerWake_;
    bool workerQuit_ = false; // guarded by workerMutex_

    FinishedHandler finished_;
    std::unique_ptr<QObject> context_ = std::make_unique<QObject>(); // queued finishes die with the player
};

} // namespace platform::audio
