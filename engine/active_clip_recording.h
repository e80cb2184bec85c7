#pragma once

#include "engine/clip_recording.h"
#include "platform/graph/audio_file.h"
#include "platform/graph/audio_time.h"
#include "platform/graph/node.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace OVBasePackage {

// One pending clip of a ClipRecorder: its span on the timeline, where its first audio fell on the render
// clock, and its file, made at the first write (16-bit integer PCM "caf" in the private temporary folder).
// Belongs to the recorder, which guards it.
class ActiveClipRecording
{
public:
    using Completion = std::function<void(const ClipRecordingResult&)>;
    // Sees each block before it is written: the frames and the audio time of the first one.
    using Tap = std::function<void(const platform::graph::TapBuffer&, const platform::graph::AudioTime&)>;

    ActiveClipRecording(double startTime, double endTime, Tap tap, Completion completion);

    double startTime;
    double endTime;
    std::optional<platform::graph::AudioTime> audioTimeStart;
    std::unique_ptr<platform::graph::AudioFileWriter> audioFile;
    QString url; // of audioFile, once made
    std::int64_t framesWritten = 0;
    double fileSampleRate = 0.0;
    Tap tap;

    // Calls the caller's completion (and what was chained after it) the first time only.
    void complete(const ClipRecordingResult& result);
    // Runs `next` after the completion, when it comes.
    void then(std::function<void()> next);
    // Appends frames [from, to) of the block; false with the reason on failure.
    bool write(const platform::graph::TapBuffer& buffer, int from, int to,
               const platform::graph::AudioTime& time, platform::graph::AudioFileFactory& files,
               ClipFailure& failure);

private:
    Completion completion_;
    bool completed_ = false;
};

} // namespace OVBasePackage
