#pragma once

#include "engine/active_clip_recording.h"
#include "engine/node_timing.h"
#include "platform/core/main_queue.h"
#include "platform/graph/audio_file.h"
#include "platform/graph/node.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace OVBasePackage {

// Records clips of one node's output against a timeline of its own: ask for a clip from a time for a
// duration, start the timeline, and each clip completes with its temporary file (gone once the completion
// returns: copy it there to keep it) or with why it failed. Clips may overlap.
//
// Threads: make and destroy it on the main thread (the tap on the node's bus 0 is installed and removed
// there; removal waits until no tap block is being handled). The other operations may be called from any
// thread but the tap thread. Tap blocks are handled on the graph's tap thread, which also writes the files
// and finishes clips that reach their end. The pending clips and the timeline are guarded; completions run
// outside the guard. A clip's tap sees each block while it is being written and must not call the recorder.
//
// Audio that never reaches the tap (its queue, a few seconds long, overflowed while a completion held the
// tap thread) is never skipped silently: every clip it belonged to ends at once with an error that says so.
class ClipRecorder final : public Timing
{
public:
    // files: where clips are written (null: 16-bit integer PCM through the codecs); dispatcher: where the
    // stopRecording() completion runs (null: the main queue).
    explicit ClipRecorder(std::shared_ptr<platform::graph::Node> node,
                          std::shared_ptr<platform::graph::AudioFileFactory> files = {},
                          platform::Dispatcher* dispatcher = nullptr);
    ~ClipRecorder() override;
    ClipRecorder(const ClipRecorder&) = delete;
    ClipRecorder& operator=(const ClipRecorder&) = delete;

    const std::shared_ptr<platform::graph::Node>& node() const { return node_; }
    bool isTapInstalled() const { return tapInstalled_; }

    // ---- timeline ----
    bool isStarted() const override { return timing_.isStarted(); }
    // Clips that end at or before the current position fail with timingError; then the timeline starts.
    void start(std::optional<platform::graph::AudioTime> at) override;
    void start() { start(std::nullopt); }
    void setPosition(double seconds) override { timing_.setPosition(seconds); }
    double position(std::optional<platform::graph::AudioTime> at) const override
    {
        return timing_.position(at);
    }
    std::optional<platform::graph::AudioTime> audioTime(double position) const override
    {
        return timing_.audioTime(position);
    }
    double currentTime() const { return timing_.currentTime(); }
    void setCurrentTime(double seconds) { timing_.setCurrentTime(seconds); }

    // ---- clips ----
    void stop() override { stop(nullptr); }
    // Stops the timeline and finishes every pending clip now; the completion runs after each clip's own.
    void stop(const std::function<void()>& completion);
    // Moves the end of every pending clip to endTime (now when none). With a completion: it runs once, on the
    // dispatcher, after every pending clip has completed (at once when none is pending); an end at or before
    // the current position ends the clips now, with the audio they hold. A clip whose end the tap has passed
    // ends at the next block.
    void stopRecording(std::optional<double> endTime, std::function<void()> completion);
    bool isRecording() const;
    // Asks for a clip from `time` for `duration` seconds of the timeline. invalidParameters (and nothing
    // added) unless time >= 0, duration > 0 and the clip ends after the current position.
    [[nodiscard]] std::optional<ClipRecordingError> recordClip(double time, double duration,
                                                               ActiveClipRecording::Tap tap,
                                                               ActiveClipRecording::Completion completion);

private:
    struct Finished
    {
        std::shared_ptr<ActiveClipRecording> clip;
        ClipRecordingResult result;
        std::function<void()> completion;
    };
    // Takes the clip out of the pending list and closes its file; under mutex_.
    Finished finalize(const std::shared_ptr<ActiveClipRecording>& clip, std::optional<ClipFailure> failure,
                      std::function<void()> completion);
    // Runs the completions and deletes the file; outside mutex_.
    static void deliver(std::vector<Finished>& finished);
    void audioTap(const platform::graph::TapBuffer& buffer);

    std::shared_ptr<platform::graph::Node> node_;
    std::shared_ptr<platform::graph::AudioFileFactory> files_;
    platform::Dispatcher* dispatcher_;
    NodeTiming timing_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<ActiveClipRecording>> clips_; // pending, in order of request
    bool tapInstalled_ = false;
    std::int64_t expectedSampleTime_ = -1; // tap thread: where the next block should begin
};

} // namespace OVBasePackage
