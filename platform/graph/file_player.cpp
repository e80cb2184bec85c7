#include "platform/graph/file_player.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::graph {

FilePlayer::FilePlayer(std::shared_ptr<AudioFileFactory> files) : files_(std::move(files))
{
    TapWorker::instance().add(this);
}

FilePlayer::~FilePlayer()
{
    TapWorker::instance().remove(this);
}

bool FilePlayer::load(const std::string& path, std::string& error)
{
    stop();
    if (!files_) {
        error = "no audio file support";
        return false;
    }
    auto reader = files_->openReader(path, error);
    if (!reader)
        return false;
    const AudioFileFormat format = reader->format();
    const std::int64_t length = reader->lengthFrames();
    if (format.channels < 1 || length < 0) {
        error = "unsupported audio file";
        return false;
    }
    auto audio = std::make_shared<Audio>();
    audio->sampleRate = format.sampleRate;
    std::vector<std::vector<float>> planes(static_cast<std::size_t>(format.channels));
    std::vector<float*> pointers(planes.size());
    constexpr std::int64_t kChunk = 8192;
    for (auto& plane : planes)
        plane.resize(kChunk);
    for (std::size_t c = 0; c < planes.size(); ++c)
        pointers[c] = planes[c].data();
    audio->left.reserve(static_cast<std::size_t>(length));
    audio->right.reserve(static_cast<std::size_t>(length));
    for (;;) {
        const std::int64_t got = reader->read(pointers.data(), kChunk);
        if (got < 0) {
            error = reader->error();
            return false;
        }
        if (got == 0)
            break;
        const auto n = static_cast<std::size_t>(got);
        audio->left.insert(audio->left.end(), planes[0].begin(), planes[0].begin() + static_cast<long>(n));
        const auto& r = planes[std::min<std::size_t>(1, planes.size() - 1)];
        audio->right.insert(audio->right.end(), r.begin(), r.begin() + static_cast<long>(n));
    }
    audio->frames = static_cast<std::int64_t>(audio->left.size());
    auto old = std::move(audio_);
    audio_ = std::move(audio);
    audioForRender_.store(audio_.get(), std::memory_order_release);
    if (old)
        retire(std::move(old));
    editStart_.store(0.0);
    return true;
}

double FilePlayer::rate() const
{
    return sampleRate() > 0.0 ? sampleRate() : (audio_ ? audio_->sampleRate : 48000.0);
}

double FilePlayer::duration() const
{
    return audio_ ? static_cast<double>(audio_->frames) / audio_->sampleRate : 0.0;
}

double FilePlayer::fileSampleRate() const
{
    return audio_ ? audio_->sampleRate : 0.0;
}

void FilePlayer::play()
{
    play(editStartTime(), -1.0);
}

void FilePlayer::play(double fromSeconds, double toSeconds, std::function<void()> completion)
{
    const std::int64_t frames = audio_ ? audio_->frames : 0;
    const double r = rate();
    const auto toFrame = [&](double s) {
        return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::llround(std::max(0.0, s) * r)), 0,
                                        frames);
    };
    const std::int64_t start = std::isfinite(fromSeconds) ? toFrame(fromSeconds) : 0;
    const std::int64_t end = (toSeconds < 0.0 || !std::isfinite(toSeconds)) ? frames : toFrame(toSeconds);
    {
        std::lock_guard lock(mutex_);
        completion_ = std::move(completion);
        completionSerial_ = serial_ + 1;
    }
    requestStart_.store(start);
    requestEnd_.store(std::max(start, end));
    position_.store(start);
    ++serial_;
    command_.store(serial_ << 1 | 1u, std::memory_order_release);
}

void FilePlayer::stop()
{
    ++serial_;
    command_.store(serial_ << 1, std::memory_order_release);
}

FilePlayer::Status FilePlayer::status() const
{
    const std::uint64_t command = command_.load(std::memory_order_acquire);
    const bool playRequested = (command & 1u) != 0;
    return playRequested && finishedSerial_.load(std::memory_order_acquire) != (command >> 1)
               ? Status::Playing
               : Status::Stopped;
}

double FilePlayer::currentTime() const
{
    if (status() != Status::Playing)
        return editStartTime();
    return static_cast<double>(position_.load(std::memory_order_acquire)) / rate();
}

void FilePlayer::setCompletionHandler(std::function<void()> handler)
{
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void FilePlayer::poll()
{
    const std::uint64_t finished = finishedSerial_.load(std::memory_order_acquire);
    std::function<void()> completion, handler;
    {
        std::lock_guard lock(mutex_);
        if (finished == delivered_)
            return;
        delivered_ = finished;
        if (finished == completionSerial_)
            completion = std::move(completion_);
        handler = handler_;
    }
    if (completion)
        completion();
    if (handler)
        handler();
}

void FilePlayer::process(float* const* io, int numFrames) noexcept
{
    const std::uint64_t command = command_.load(std::memory_order_acquire);
    if (command != seenCommand_) {
        seenCommand_ = command;
        playing_ = (command & 1u) != 0;
        playingSerial_ = command >> 1;
        pos_ = requestStart_.load(std::memory_order_acquire);
        end_ = requestEnd_.load(std::memory_order_acquire);
    }
    const Audio* audio = audioForRender_.load(std::memory_order_acquire);
    int written = 0;
    if (playing_ && audio) {
        const auto n = static_cast<int>(std::clamp<std::int64_t>(end_ - pos_, 0, numFrames));
        const auto bytes = static_cast<std::size_t>(n) * sizeof(float);
        std::memcpy(io[0], audio->left.data() + pos_, bytes);
        std::memcpy(io[1], audio->right.data() + pos_, bytes);
        pos_ += n;
        written = n;
        position_.store(pos_, std::memory_order_release);
        if (pos_ >= end_) {
            playing_ = false;
            finishedSerial_.store(playingSerial_, std::memory_order_release);
        }
    }
    if (playing_ && !audio) { // nothing loaded: the request ends at once
        playing_ = false;
        finishedSerial_.store(playingSerial_, std::memory_order_release);
    }
    for (float* ch : {io[0], io[1]})
        std::memset(ch + written, 0, static_cast<std::size_t>(numFrames - written) * sizeof(float));
}

} // namespace platform::graph
