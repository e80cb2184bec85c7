/*
 * Holds one clip's state. complete() fires the stored completion once, and then() chains steps
 * after it. write() creates the file on the first call, records its path and rate, then passes
 * each sub-block to the tap and appends its frames.
 */
#include "engine/active_clip_recording.h"

#include "platform/core/app_paths.h"

#include <QUuid>

#include <algorithm>

namespace OVBasePackage {

namespace graph = platform::graph;

ActiveClipRecording::ActiveClipRecording(double start, double end, Tap clipTap, Completion completion)
    : startTime(start), endTime(end), tap(std::move(clipTap)), completion_(std::move(completion))
{
}

void ActiveClipRecording::complete(const ClipRecordingResult& result)
{
    // A second complete() is a no-op, so anything chained through then() runs at most once.
    if (completed_)
        return;
    completed_ = true;
    if (completion_)
        completion_(result);
}

void ActiveClipRecording::then(std::function<void()> next)
{
    // The current completion is wrapped, not replaced: earlier steps run first, then next, so
    // repeated calls keep their order; next runs even with no earlier completion.
    completion_ = [earlier = std::move(completion_),
                   next = std::move(next)](const ClipRecordingResult& result) {
        if (earlier)
            earlier(result);
        next();
    };
}

bool ActiveClipRecording::write(const graph::TapBuffer& buffer, int from, int to,
                                const graph::AudioTime& time, graph::AudioFileFactory& files,
                                ClipFailure& failure)
{
    // Afterwards 0 ≤ from ≤ to ≤ numFrames; with 256 frames, from −5 and to 300 become 0 and 256.
    from = std::clamp(from, 0, buffer.numFrames);
    to = std::clamp(to, from, buffer.numFrames);
    if (!audioFile) {
        // The negated test also rejects a NaN rate.
        if (!(buffer.sampleRate > 0.0) || buffer.numChannels < 1) {
            failure = ClipFailure::of(ClipRecordingError::formatError);
            return false;
        }
        const std::optional<QString> folder = platform::AppPaths::temporary();
        if (!folder) {
            failure = {std::nullopt, QStringLiteral("the private temporary folder was refused")};
            return false;
        }
        // An uppercase, brace-less UUID gives every clip its own file name.
        const QString path = *folder + QLatin1Char('/') +
                             QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                             QStringLiteral(".caf");
        std::string error;
        audioFile = files.createWriter(path.toStdString(), {buffer.sampleRate, buffer.numChannels}, error);
        if (!audioFile) {
            failure = {std::nullopt, QString::fromStdString(error)};
            return false;
        }
        url = path;
        fileSampleRate = buffer.sampleRate;
    }
    // A mono buffer points both entries at channel 0; every pointer and the block's sampleTime
    // move by from, so the tap sees the block's true first frame.
    const float* channels[graph::kBusChannels] = {buffer.channels[0] + from,
                                                  buffer.channels[buffer.numChannels > 1 ? 1 : 0] + from};
    const graph::TapBuffer block{channels, buffer.numChannels, to - from, buffer.sampleTime + from,
                                 buffer.sampleRate};
    // The tap runs before the empty check, so it also sees zero-length blocks.
    if (tap)
        tap(block, time);
    if (to == from)
        return true;
    if (!audioFile->write(channels, to - from)) {
        failure = {std::nullopt, QString::fromStdString(audioFile->error())};
        return false;
    }
    // Only frames the writer accepted count; divided by fileSampleRate they give the clip's
    // length.
    framesWritten += to - from;
    return true;
}

} // namespace OVBasePackage
