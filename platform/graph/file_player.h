#pragma once

#include "platform/dsp/resampler.h"
#include "platform/dsp/spsc_ring.h"
#include "platform/graph/audio_file.h"
#include "platform/graph/node.h"
#include "platform/graph/tap_worker.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::graph {

// Plays one loaded file. The tap worker reads ahead from the file into a ring (about two seconds); the audio
// thread only copies from the ring. Each play request is a new stretch of the ring, so frames read ahead for
// an earlier request are skipped, never played. When the audio up to the request's end has been rendered,
// the request's completion and then the completion handler run on the tap worker thread. stop() ends
// playback without completions. A mono file plays on both channels. A file at another rate than the engine's
// is resampled while it is read ahead, so it keeps its pitch and its length in seconds; times and positions
// are seconds of the file. In offline rendering the rendering thread reads ahead itself before each block.
class FilePlayer final : public Node, public Pollable
{
public:
    enum class Status { Stopped = 0, Playing = 1 };

    explicit FilePlayer(std::shared_ptr<AudioFileFactory> files);
    ~FilePlayer() override;

    // main thread
    bool load(const std::string& path, std::string& error); // stops first
    bool isLoaded() const { return hasFile_.load(); }
    double duration() const; // seconds, 0 without a file
    double fileSampleRate() const { return fileRate_; }
    // From the edit start time to the end.
    void play();
    // From `fromSeconds` to `toSeconds` (the end of the file when negative or beyond it).
    void play(double fromSeconds, double toSeconds, std::function<void()> completion = {});
    // Ends playback without completions; returns the stop request's serial. The audio thread may render one
    // more block before it takes the request: stoppedTime() says where playback really ended.
    std::uint64_t stop();
    // Where playback ended (seconds) for the stop request with this serial, once the audio thread has taken
    // it; nothing before.
    std::optional<double> stoppedTime(std::uint64_t stopSerial) const;
    Status status() const;
    double currentTime() const; // the playing position, or the edit start time while stopped
    void setEditStartTime(double seconds) { editStart_.store(seconds); }
    double editStartTime() const { return editStart_.load(); }
    void setCompletionHandler(std::function<void()> handler);

    void poll() override; // tap worker: reads ahead, delivers completions

protected:
    void prepare(double sampleRate) override;
    void process(float* const* io, int numFrames) noexcept override;
    void pullAhead(int numFrames) noexcept override;

private:
    // Marks where in the ring the frames of one play request begin.
    struct Stretch
    {
        std::uint64_t serial = 0;
        std::int64_t firstFrame = 0; // frames pushed before it
    };
    double rate() const;
    std::int64_t framesAtRate() const;                       // the file's length in frames at rate()
    void configureResampler();                               // holds fillMutex_
    void readAhead() noexcept;                               // producer; holds fillMutex_
    std::int64_t readFrames(std::int64_t want) noexcept;     // into readScratch_; silence past the end
    std::int64_t resampleFrames(std::int64_t want) noexcept; // into outScratch_
    void deliverCompletions();
    // consumer side (audio thread, or the rendering thread offline)
    void takeCommand() noexcept;
    std::int64_t framesOfCurrentRequest() noexcept; // skips stale stretches; frames ready now

    std::shared_ptr<AudioFileFactory> files_;
    std::atomic<bool> hasFile_{false};
    std::int64_t frames_ = 0; // main thread
    double fileRate_ = 0.0;
    std::atomic<double> editStart_{0.0};
    // Requests: the start/end frames, then a command word (serial << 1 | play).
    std::atomic<std::int64_t> requestStart_{0}, requestEnd_{0};
    std::atomic<std::uint64_t> command_{0};
    std::uint64_t serial_ = 0; // main thread
    std::atomic<std::uint64_t> finishedSerial_{0};
    std::atomic<std::int64_t> position_{0};
    // Where the consumer stood when it took the latest stop request (frames), then that request's serial
    // (release; stoppedTime() acquires it).
    std::atomic<std::int64_t> stoppedAt_{0};
    std::atomic<std::uint64_t> stoppedSerial_{0};

    dsp::SpscRing<float> ring_;
    dsp::SpscRing<Stretch> stretches_;
    // producer (worker, or the offline rendering thread), under fillMutex_
    std::mutex fillMutex_;
    std::unique_ptr<AudioFileReader> reader_;
    int readerChannels_ = 0;
    std::uint64_t fillSerial_ = 0;
    bool filling_ = false;
    std::int64_t fillPos_ = 0, fillEnd_ = 0, pushed_ = 0;
    std::vector<std::vector<float>> readScratch_;
    std::vector<float*> readPointers_;
    bool resampling_ = false;
    dsp::Resampler resampler_;
    std::vector<std::vector<float>> outScratch_;
    std::vector<float*> outPointers_;
    // consumer
    std::uint64_t seenCommand_ = 0;
    bool playing_ = false;
    std::uint64_t playingSerial_ = 0;
    std::int64_t pos_ = 0, remaining_ = 0, popped_ = 0;
    Stretch current_;
    bool haveNext_ = false;
    Stretch next_;
    // completions (main thread and worker)
    std::mutex mutex_;
    std::function<void()> completion_, handler_;
    std::uint64_t completionSerial_ = 0;
    std::uint64_t delivered_ = 0;
};

} // namespace platform::graph
