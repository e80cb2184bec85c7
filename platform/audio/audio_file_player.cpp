#include "platform/audio/audio_file_player.h"

#include "platform/audio/m4a_codec.h"
#include "platform/core/main_queue.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

namespace platform::audio {

namespace {

constexpr std::int64_t kChunkFrames = 2048;
constexpr std::int64_t kPrimeFrames = 2 * kChunkFrames; // decoded before the device starts: no silent start
constexpr double kRingSeconds = 0.5;
constexpr double kLongestTailSeconds = 0.5; // the most the worker waits for the device's own buffer to play
constexpr auto kWorkerNap = std::chrono::milliseconds(5);

} // namespace

AudioFilePlayer::AudioFilePlayer(DeviceMaker makeDevice) : AudioFilePlayer(std::move(makeDevice), Options{})
{
}

AudioFilePlayer::AudioFilePlayer(DeviceMaker makeDevice, Options options)
    : makeDevice_(std::move(makeDevice)), options_(std::move(options))
{
}

AudioFilePlayer::~AudioFilePlayer()
{
    stop();
}

bool AudioFilePlayer::open(const std::string& path, std::string& error)
{
    stop();
    path_ = path;
    reader_.reset();
    if (!openReader(options_.sampleRate, error))
        return false;
    lengthFrames_ = reader_->lengthFrames();
    durationSeconds_ = static_cast<double>(lengthFrames_) / rate_;
    ended_ = false;
    seekFrame(0);
    return true;
}

bool AudioFilePlayer::openReader(double rate, std::string& error)
{
    auto reader = openDecoder(path_, rate, error);
    if (!reader)
        return false;
    const graph::AudioFileFormat format = reader->format();
    reader_ = std::move(reader);
    rate_ = format.sampleRate;
    planar_.assign(static_cast<std::size_t>(format.channels), std::vector<float>(kChunkFrames));
    planarPointers_.clear();
    for (auto& channel : planar_)
        planarPointers_.push_back(channel.data());
    interleaved_.assign(static_cast<std::size_t>(kChunkFrames * channels_), 0.0f);
    if (ring_.capacity() == 0)
        ring_.reset(static_cast<std::size_t>(
            std::max(kPrimeFrames, static_cast<std::int64_t>(std::llround(rate_ * kRingSeconds))) *
            channels_));
    return true;
}

bool AudioFilePlayer::openDevice(std::string& error)
{
    std::unique_ptr<AudioDevice> device = makeDevice_ ? makeDevice_() : nullptr;
    if (!device) {
        error = "there is no audio output device";
        return false;
    }
    OpenRequest request;
    request.sampleRate = options_.sampleRate;
    request.bufferFrames = options_.bufferFrames;
    request.inputChannels = 0;
    request.outputChannels = 2;
    request.outputDeviceId = options_.outputDeviceId;
    if (!device->open(request, this, error))
        return false;
    const GrantedFormat granted = device->granted();
    const double rate = granted.sampleRate > 0.0 ? granted.sampleRate : rate_;
    const int channels = std::max(1, granted.outputChannels);
    if (std::fabs(rate - rate_) > 0.5 || channels != channels_) {
        // The ring, the buffers and the reader are remade for what the device grants, and playback goes on
        // where it stood.
        const double seconds = currentTime();
        channels_ = channels;
        ring_.reset(0);
        if (!openReader(rate, error)) {
            device->close();
            return false;
        }
        seekFrame(std::llround(seconds * rate_));
        if (durationSeconds_ > 0.0)
            lengthFrames_ = std::llround(durationSeconds_ * rate_);
    }
    scratch_.assign(static_cast<std::size_t>(std::max(granted.bufferFrames, 4096) * channels_), 0.0f);
    device_ = std::move(device);
    return true;
}

bool AudioFilePlayer::play(std::string& error)
{
    if (!reader_) {
        error = "no file is open";
        return false;
    }
    if (playing_)
        return true;
    const bool startOver = ended_;
    if (!device_ && !openDevice(error))
        return false;
    if (startOver)
        seekFrame(0);
    prime();
    startWorker();
    if (!device_->start(error)) {
        stopWorker();
        return false;
    }
    playing_ = true;
    return true;
}

void AudioFilePlayer::pause()
{
    if (!playing_)
        return;
    device_->stop();
    stopWorker();
    playing_ = false;
    ++generation_;
}

void AudioFilePlayer::stop()
{
    pause();
    if (device_) {
        device_->close();
        device_.reset();
    }
}

double AudioFilePlayer::currentTime() const
{
    return rate_ > 0.0 ? static_cast<double>(positionFrames()) / rate_ : 0.0;
}

std::int64_t AudioFilePlayer::positionFrames() const
{
    return startFrame_ + played_.load(std::memory_order_relaxed);
}

void AudioFilePlayer::setCurrentTime(double seconds)
{
    if (!reader_)
        return;
    const bool wasPlaying = playing_;
    pause();
    const double limit = durationSeconds_ > 0.0 ? durationSeconds_ : seconds;
    seekFrame(std::llround(std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.0, limit) * rate_));
    std::string error;
    if (wasPlaying)
        play(error);
}

void AudioFilePlayer::seekFrame(std::int64_t frame)
{
    // Worker and callback are stopped: the ring and the reader are this thread's.
    frame = std::max<std::int64_t>(0, frame);
    const bool sought = reader_->seek(frame);
    ring_.discard(ring_.available());
    startFrame_ = frame;
    played_.store(0, std::memory_order_relaxed);
    decodedFrames_.store(0, std::memory_order_relaxed);
    decodedAll_.store(!sought, std::memory_order_relaxed);
    decodeFailed_.store(!sought, std::memory_order_relaxed);
    // A player that played to the end and is moved to the end again (to show the end) still starts over.
    ended_ = ended_ && lengthFrames_ > 0 && frame >= lengthFrames_;
}

void AudioFilePlayer::prime()
{
    while (ring_.available() < static_cast<std::size_t>(kPrimeFrames * channels_) && decodeChunk()) {
    }
}

bool AudioFilePlayer::decodeChunk()
{
    if (decodedAll_.load(std::memory_order_relaxed))
        return false;
    const auto channels = static_cast<std::size_t>(channels_);
    const std::size_t room = (ring_.capacity() - ring_.available()) / channels;
    if (room < static_cast<std::size_t>(kChunkFrames))
        return false;
    const std::int64_t got = reader_->read(planarPointers_.data(), kChunkFrames);
    if (got <= 0) {
        decodeFailed_.store(got < 0, std::memory_order_relaxed);
        decodedAll_.store(true, std::memory_order_relaxed);
        return false;
    }
    // A mono file goes to every output; a file with more channels than the device gives its first ones.
    const std::size_t fileChannels = planar_.size();
    for (std::size_t c = 0; c < channels; ++c) {
        const float* source = planar_[std::min(c, fileChannels - 1)].data();
        if (c >= fileChannels && fileChannels > 1) {
            for (std::int64_t i = 0; i < got; ++i)
                interleaved_[static_cast<std::size_t>(i) * channels + c] = 0.0f;
            continue;
        }
        for (std::int64_t i = 0; i < got; ++i)
            interleaved_[static_cast<std::size_t>(i) * channels + c] = source[i];
    }
    ring_.push(interleaved_.data(), static_cast<std::size_t>(got) * channels);
    decodedFrames_.fetch_add(got, std::memory_order_relaxed);
    return true;
}

void AudioFilePlayer::startWorker()
{
    {
        std::lock_guard<std::mutex> lock(workerMutex_);
        workerQuit_ = false;
    }
    worker_ = std::thread([this, generation = generation_] {
        // The device's own buffer still holds the last frames when the ring runs dry; the end is reported
        // once they have had time to play.
        const double tail =
            std::min(kLongestTailSeconds, device_ ? device_->granted().outputLatencySeconds : 0.0);
        bool reported = false;
        std::optional<std::chrono::steady_clock::time_point> dryAt;
        std::unique_lock<std::mutex> lock(workerMutex_);
        while (!workerQuit_) {
            lock.unlock();
            const bool decoded = decodeChunk();
            if (!reported) {
                const bool lost = device_ && device_->deviceLost();
                const bool dry = decodedAll_.load(std::memory_order_relaxed) && ring_.available() == 0;
                if (dry && !dryAt)
                    dryAt = std::chrono::steady_clock::now();
                const bool tailPlayed =
                    dryAt && std::chrono::steady_clock::now() - *dryAt >= std::chrono::duration<double>(tail);
                if (lost || tailPlayed) {
                    reported = true;
                    const bool ok = !lost && !decodeFailed_.load(std::memory_order_relaxed);
                    MainQueue::post(context_.get(), [this, generation, ok] { finish(generation, ok); });
                }
            }
            lock.lock();
            if (!decoded && !workerQuit_)
                workerWake_.wait_for(lock, kWorkerNap);
        }
    });
}

void AudioFilePlayer::stopWorker()
{
    if (!worker_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(workerMutex_);
        workerQuit_ = true;
    }
    workerWake_.notify_all();
    worker_.join();
}

void AudioFilePlayer::finish(unsigned generation, bool successfully)
{
    if (generation != generation_ || !playing_)
        return;
    pause();
    ended_ = true;
    if (device_ && device_->deviceLost()) { // the next play opens a device anew
        device_->close();
        device_.reset();
    }
    if (successfully && lengthFrames_ <= 0) { // the file did not say how long it is; now we know
        lengthFrames_ = positionFrames();
        durationSeconds_ = static_cast<double>(lengthFrames_) / rate_;
    }
    if (finished_)
        finished_(successfully);
}

void AudioFilePlayer::process(const float* const* /*input*/, int /*numInputChannels*/, float* const* output,
                              int numOutputChannels, int numFrames) noexcept
{
    const auto channels = static_cast<std::size_t>(channels_);
    const int scratchFrames = static_cast<int>(scratch_.size() / channels);
    int done = 0;
    while (done < numFrames && scratchFrames > 0) {
        const int want = std::min(numFrames - done, scratchFrames);
        const auto got = static_cast<int>(
            ring_.pop(scratch_.data(), static_cast<std::size_t>(want) * channels) / channels);
        for (int c = 0; c < numOutputChannels; ++c) {
            float* out = output[c] + done;
            if (static_cast<std::size_t>(c) < channels)
                for (int i = 0; i < got; ++i)
                    out[i] = scratch_[static_cast<std::size_t>(i) * channels + static_cast<std::size_t>(c)];
            else
                std::fill(out, out + got, 0.0f);
        }
        played_.fetch_add(got, std::memory_order_relaxed);
        done += got;
        if (got < want)
            break; // the ring ran dry: the rest of the block is silence
    }
    for (int c = 0; c < numOutputChannels; ++c)
        std::fill(output[c] + done, output[c] + numFrames, 0.0f);
}

} // namespace platform::audio
