#pragma once

#include "platform/graph/audio_file.h"
#include "platform/graph/node.h"
#include "platform/graph/tap_worker.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::graph {

// Plays one loaded file. The file is decoded into memory when loaded (main thread), so the audio thread
// only copies samples. A play request names a start and an end time; when the audio up to the end has been
// rendered, the request's completion and then the completion handler run on the tap worker thread. stop()
// ends playback without completions. A mono file plays on both channels; the file is played at the
// engine's rate.
class FilePlayer final : public Node, public Pollable
{
public:
    enum class Status { Stopped = 0, Playing = 1 };

    explicit FilePlayer(std::shared_ptr<AudioFileFactory> files);
    ~FilePlayer() override;

    // main thread
    bool load(const std::string& path, std::string& error); // stops first
    bool isLoaded() const { return audio_ != nullptr; }
    double duration() const; // seconds, 0 without a file
    double fileSampleRate() const;
    // From the edit start time to the end.
    void play();
    // From `fromSeconds` to `toSeconds` (the end of the file when negative or beyond it).
    void play(double fromSeconds, double toSeconds, std::function<void()> completion = {});
    void stop();
    Status status() const;
    double currentTime() const; // the playing position, or the edit start time while stopped
    void setEditStartTime(double seconds) { editStart_.store(seconds); }
    double editStartTime() const { return editStart_.load(); }
    void setCompletionHandler(std::function<void()> handler);

    void poll() override; // tap worker

protected:
    void process(float* const* io, int numFrames) noexcept override;

private:
    struct Audio
    {
        std::vector<float> left, right;
        std::int64_t frames = 0;
        double sampleRate = 48000.0;
    };
    double rate() const;

    std::shared_ptr<AudioFileFactory> files_;
    std::shared_ptr<Audio> audio_; // main thread
    std::atomic<Audio*> audioForRender_{nullptr};
    std::atomic<double> editStart_{0.0};
    // Requests: the start/end frames, then a command word (serial << 1 | play).
    std::atomic<std::int64_t> requestStart_{0}, requestEnd_{0};
    std::atomic<std::uint64_t> command_{0};
    std::uint64_t serial_ = 0; // main thread
    std::atomic<std::uint64_t> finishedSerial_{0};
    std::atomic<std::int64_t> position_{0};
    // audio thread
    std::uint64_t seenCommand_ = 0;
    bool playing_ = false;
    std::uint64_t playingSerial_ = 0;
    std::int64_t pos_ = 0, end_ = 0;
    // completions (main thread and worker)
    std::mutex mutex_;
    std::function<void()> completion_, handler_;
    std::uint64_t completionSerial_ = 0;
    std::uint64_t delivered_ = 0;
};

} // namespace platform::graph
