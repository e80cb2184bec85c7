#include "engine/clip_recorder.h"

#include "platform/audio/codec_file_factory.h"
#include "platform/core/console.h"
#include "platform/graph/settings.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace OVBasePackage {

using platform::Console;
using platform::formatNumber;
namespace graph = platform::graph;

namespace {

constexpr int kTapFrames = 256;
// How much audio waits for the tap thread while a clip completion runs long (copying a long clip, say).
constexpr double kTapQueueSeconds = 4.0;

// Whole frames from a time difference; the small epsilon keeps 0.999999… frames of rounding noise from
// losing a frame.
int framesIn(double seconds, double sampleRate)
{
    return static_cast<int>(std::floor(seconds * sampleRate + 1e-6));
}

std::shared_ptr<graph::AudioFileFactory> pcm16Files()
{
    platform::audio::CodecFileFactory::Options options;
    options.wavEncoding = platform::audio::SampleEncoding::Pcm16;
    return std::make_shared<platform::audio::CodecFileFactory>(options);
}

ClipFailure lostAudio(std::int64_t frames, double sampleRate)
{
    return {std::nullopt,
            QStringLiteral("Audio was lost: %1 s did not reach the clip recorder, which fell behind. Record the "
                           "clip again, and keep clip completions short (move the file rather than copy it).")
                .arg(formatNumber(static_cast<double>(frames) / sampleRate))};
}

} // namespace

ClipRecorder::ClipRecorder(std::shared_ptr<graph::Node> node, std::shared_ptr<graph::AudioFileFactory> files,
                           platform::Dispatcher* dispatcher)
    : node_(std::move(node)), files_(files ? std::move(files) : pcm16Files()),
      dispatcher_(dispatcher ? dispatcher : &platform::MainQueue::instance()), timing_(node_)
{
    if (!node_)
        return;
    std::string error;
    const double rate = node_->sampleRate() > 0.0 ? node_->sampleRate() : graph::Settings::sampleRate();
    tapInstalled_ = node_->installTap(
        0, kTapFrames, [this](const graph::TapBuffer& b) { audioTap(b); }, error,
        static_cast<int>(std::min(kTapQueueSeconds * rate, double(graph::kMaxTapQueueFrames))));
    if (!tapInstalled_)
        Console::log(QStringLiteral("Clip recorder: no tap on the node: ") + QString::fromStdString(error));
}

ClipRecorder::~ClipRecorder()
{
    if (tapInstalled_) {
        if (!node_->isAttached())
            Console::log(QStringLiteral("The tapped node isn't attached to the engine"));
        // Always ours to remove, attached or not; returns once no tap block is being handled.
        node_->removeTap(0);
    }
    // Clips still pending never complete; their files go with them.
    for (const auto& clip : clips_) {
        if (clip->audioFile)
            clip->audioFile->close();
        if (!clip->url.isEmpty())
            QFile::remove(clip->url);
    }
}

void ClipRecorder::start(std::optional<graph::AudioTime> at)
{
    std::vector<Finished> finished;
    {
        std::lock_guard lock(mutex_);
        if (timing_.isStarted())
            return;
        const double now = timing_.currentTime();
        const auto pending = clips_;
        for (const auto& clip : pending)
            if (clip->endTime <= now)
                finished.push_back(finalize(clip, ClipFailure::of(ClipRecordingError::timingError), nullptr));
        timing_.start(at);
    }
    deliver(finished);
}

void ClipRecorder::stop(const std::function<void()>& completion)
{
    std::vector<Finished> finished;
    {
        std::lock_guard lock(mutex_);
        if (!timing_.isStarted())
            return;
        timing_.stop();
        const auto pending = clips_;
        for (const auto& clip : pending)
            finished.push_back(finalize(clip, std::nullopt, completion));
    }
    deliver(finished);
}

void ClipRecorder::stopRecording(std::optional<double> endTime, std::function<void()> completion)
{
    const double now = timing_.currentTime();
    const double end = endTime.value_or(now);
    std::unique_lock lock(mutex_);
    if (!completion) {
        for (const auto& clip : clips_)
            clip->endTime = end;
        return;
    }
    if (clips_.empty()) {
        lock.unlock();
        completion();
        return;
    }
    // Every pending clip completes once; the last one to do so hands the completion to the dispatcher.
    struct Group
    {
        std::atomic<std::size_t> left;
        std::function<void()> completion;
        platform::Dispatcher* dispatcher;
    };
    auto group = std::make_shared<Group>();
    group->left = clips_.size();
    group->completion = std::move(completion);
    group->dispatcher = dispatcher_;
    for (const auto& clip : clips_) {
        clip->endTime = end;
        clip->then([group] {
            if (group->left.fetch_sub(1) == 1)
                group->dispatcher->post(group->completion);
        });
    }
    // An end the timeline has already passed ends the clips now, with what they hold: waiting for the tap to
    // pass an end behind it would wait for ever.
    if (end > now)
        return;
    std::vector<Finished> finished;
    const auto pending = clips_;
    for (const auto& clip : pending)
        finished.push_back(finalize(clip, std::nullopt, nullptr));
    lock.unlock();
    deliver(finished);
}

bool ClipRecorder::isRecording() const
{
    std::lock_guard lock(mutex_);
    return !clips_.empty();
}

std::optional<ClipRecordingError> ClipRecorder::recordClip(double time, double duration,
                                                           ActiveClipRecording::Tap tap,
                                                           ActiveClipRecording::Completion completion)
{
    if (!std::isfinite(time) || !std::isfinite(duration) || time < 0.0 || duration <= 0.0 ||
        !(timing_.currentTime() < time + duration))
        return ClipRecordingError::invalidParameters;
    std::lock_guard lock(mutex_);
    clips_.push_back(
        std::make_shared<ActiveClipRecording>(time, time + duration, std::move(tap), std::move(completion)));
    return std::nullopt;
}

ClipRecorder::Finished ClipRecorder::finalize(const std::shared_ptr<ActiveClipRecording>& clip,
                                              std::optional<ClipFailure> failure,
                                              std::function<void()> completion)
{
    clips_.erase(std::remove(clips_.begin(), clips_.end(), clip), clips_.end());
    if (clip->audioFile) {
        clip->audioFile->close();
        clip->audioFile.reset();
    }
    Finished done{clip, ClipFailure{}, std::move(completion)};
    if (failure && !failure->code) {
        // A file that could not be written, or audio that never reached the tap: what the file holds is not
        // the clip that was asked for.
        done.result = *failure;
    } else if (clip->framesWritten > 0 && clip->audioTimeStart) {
        done.result = ClipRecording{clip->url, clip->startTime,
                                    static_cast<double>(clip->framesWritten) / clip->fileSampleRate};
    } else if (clip->framesWritten > 0) {
        done.result = failure.value_or(ClipFailure::of(ClipRecordingError::timingError));
    } else {
        done.result = failure.value_or(ClipFailure::of(ClipRecordingError::clipIsEmpty));
    }
    return done;
}

void ClipRecorder::deliver(std::vector<Finished>& finished)
{
    for (auto& done : finished) {
        done.clip->complete(done.result);
        if (done.completion)
            done.completion();
        // The clip's file lives only as long as its completion ran.
        if (!done.clip->url.isEmpty() && QFile::exists(done.clip->url)) {
            QFile file(done.clip->url);
            if (!file.remove())
                Console::log(file.errorString());
        }
    }
}

void ClipRecorder::audioTap(const graph::TapBuffer& buffer)
{
    if (!(buffer.sampleRate > 0.0))
        return;
    // Frames that never reached this handler: the tap's queue overflowed while a handler (a completion
    // that copies a long clip) held the tap thread. Followed while the timeline is stopped as well, so that
    // a restart is no loss.
    const std::int64_t lost = expectedSampleTime_ >= 0 ? buffer.sampleTime - expectedSampleTime_ : 0;
    expectedSampleTime_ = buffer.sampleTime + buffer.numFrames;
    if (!timing_.isStarted())
        return;
    const graph::AudioTime time{buffer.sampleTime, buffer.sampleRate};
    const double startPosition = timing_.position(time);
    const double endPosition = startPosition + buffer.numFrames / buffer.sampleRate;
    const double lostFrom = startPosition - (lost > 0 ? static_cast<double>(lost) / buffer.sampleRate : 0.0);
    std::vector<Finished> finished;
    {
        std::lock_guard lock(mutex_);
        const auto pending = clips_;
        for (const auto& clip : pending) {
            if (lost > 0 && clip->startTime < startPosition && clip->endTime > lostFrom) {
                finished.push_back(finalize(clip, lostAudio(lost, buffer.sampleRate), nullptr));
                continue;
            }
            if (clip->endTime <= startPosition) {
                // Its end was moved behind the tap: it ends with what it holds.
                finished.push_back(finalize(clip, std::nullopt, nullptr));
                continue;
            }
            if (!(clip->startTime < endPosition))
                continue;
            int from = 0;
            graph::AudioTime writeTime = time;
            if (!clip->audioTimeStart) {
                const double adjusted = std::max(startPosition, clip->startTime);
                Console::log({QStringLiteral("clip.startTime"), formatNumber(clip->startTime),
                              QStringLiteral("timeIn"), formatNumber(startPosition), formatNumber(adjusted)});
                clip->startTime = adjusted;
                const auto at = timing_.audioTime(adjusted);
                if (!at) {
                    finished.push_back(
                        finalize(clip, ClipFailure::of(ClipRecordingError::timingError), nullptr));
                    continue;
                }
                clip->audioTimeStart = at;
                writeTime = *at;
                from = framesIn(adjusted - startPosition, buffer.sampleRate);
            }
            // A clip that ends inside this block, or exactly at its end, ends here (a clip ending on a block
            // boundary would otherwise never see a block past its end).
            const bool ends = endPosition >= clip->endTime;
            const int to =
                ends ? framesIn(clip->endTime - startPosition, buffer.sampleRate) : buffer.numFrames;
            ClipFailure failure;
            if (!clip->write(buffer, from, to, writeTime, *files_, failure)) {
                finished.push_back(finalize(clip, failure, nullptr));
                continue;
            }
            if (ends)
                finished.push_back(finalize(clip, std::nullopt, nullptr));
        }
    }
    deliver(finished);
}

} // namespace OVBasePackage
