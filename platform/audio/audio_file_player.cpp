#include "platform/audio/audio_file_player.h"

#include "platform/audio/m4a_codec.h"
#include "platform/core/disk_work.h"
#include "platform/core/main_queue.h"
#include "platform/dsp/spsc_ring.h"
#include "platform/graph/audio_file.h"

#include <QPointer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace platform::audio {

namespace {

constexpr std::int64_t kChunkFrames = 2048;
constexpr std::int64_t kPrimeFrames = 2 * kChunkFrames; // decoded before the device starts: no silent start
constexpr double kRingSeconds = 0.5;
constexpr double kLongestTailSeconds = 0.5; // the most the worker waits for the device's own buffer to play
constexpr auto kWorkerNap = std::chrono::milliseconds(5);

} // namespace

// What the main thread asks of the file worker, done in this order: stop what plays (letting the device go
// when asked), open a file, move, play.
struct AudioFilePlayer::Command
{
    bool opens = false; // openPath
    std::string openPath;
    std::optional<double> seekTo; // seconds
    bool play = false;
    bool startOver = false;   // play from the start
    bool closeDevice = false; // the device goes (it is opened again by the next play)
    bool closeIfLost = false; // the device goes if it was lost
    unsigned generation = 0;  // of the run a play starts
    OpenedHandler opened;     // the open's answer (main thread)
};

struct AudioFilePlayer::Answer
{
    std::string error; // why the file could not be opened, or could not be played
    bool opened = false;
    double duration = 0.0;
};

// The player's file, device and decoder. Runs on the file worker (one command at a time), except process()
// (the device's callback), the decoder's own thread and position() (any thread).
class AudioFilePlayer::Core final : public AudioCallback
{
public:
    using EndHandler = std::function<void(bool successfully)>; // called on the decoder's thread

    Core(DeviceMaker makeDevice, Options options)
        : makeDevice_(std::move(makeDevice)), options_(std::move(options))
    {
    }
    ~Core() override { halt(true); }
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    Answer run(const Command& command, EndHandler atEnd);
    // The main thread's latest run: a play asked for an older one (paused or moved since) does not start, so
    // that nothing sounds for a moment that the user already stopped. Any thread.
    void setLatestGeneration(unsigned generation) { latest_.store(generation); }
    // The player has gone: only stopping is done from now on. Any thread.
    void abandon() { abandoned_.store(true); }
    // Seconds from the start of the file. Any thread.
    double position() const;
    AudioDevice* device() const { return device_.get(); }

private:
    void process(const float* const* input, int numInputChannels, float* const* output, int numOutputChannels,
                 int numFrames) noexcept override;

    bool open(const std::string& path, std::string& error);
    bool openReader(double rate, std::string& error);
    bool openDevice(std::string& error);
    bool start(bool startOver, EndHandler atEnd, std::string& error);
    void halt(bool closeDevice);
    void prime();
    bool decodeChunk(); // false when the ring had no room or the file has ended
    void startWorker(EndHandler atEnd);
    void stopWorker();
    void seekFrame(std::int64_t frame);
    std::int64_t positionFrames() const;

    DeviceMaker makeDevice_;
    Options options_;
    std::string path_;
    // The reader and its buffers belong to the decoder while it runs, else to the file worker.
    std::unique_ptr<graph::AudioFileReader> reader_;
    std::vector<std::vector<float>> planar_;
    std::vector<float*> planarPointers_;
    std::vector<float> interleaved_;
    std::unique_ptr<AudioDevice> device_;
    std::atomic<double> rate_{0.0}; // frames per second of the reader and the device
    int channels_ = 2;              // channels in the ring: the device's output channels
    std::int64_t lengthFrames_ = 0; // as the file declares it, or as decoded once the end was reached
    double durationSeconds_ = 0.0;
    std::atomic<std::int64_t> startFrame_{0}; // the file frame the ring began at (the last seek)
    bool running_ = false;
    std::atomic<unsigned> latest_{0};
    std::atomic<bool> abandoned_{false};

    dsp::SpscRing<float> ring_;                  // interleaved frames, decoder → callback
    std::vector<float> scratch_;                 // the callback's, sized before the device starts
    std::atomic<std::int64_t> played_{0};        // frames the callback took since startFrame_; written by it
    std::atomic<std::int64_t> decodedFrames_{0}; // frames decoded since startFrame_, decoder
    std::atomic<bool> decodedAll_{false};
    std::atomic<bool> decodeFailed_{false};

    std::thread worker_;
    std::mutex workerMutex_;
    std::condition_variable workerWake_;
    bool workerQuit_ = false; // guarded by workerMutex_
};

// ---- the main thread's side ----

AudioFilePlayer::AudioFilePlayer(DeviceMaker makeDevice) : AudioFilePlayer(std::move(makeDevice), Options{})
{
}

AudioFilePlayer::AudioFilePlayer(DeviceMaker makeDevice, Options options)
    : core_(std::make_shared<Core>(std::move(makeDevice), std::move(options)))
{
}

AudioFilePlayer::~AudioFilePlayer()
{
    // What was asked and not yet done is not done now (nobody would see it play); the answer dies with the
    // context, and the core goes with the last work that holds it.
    core_->abandon();
    Command last;
    last.closeDevice = true;
    send(std::move(last));
}

void AudioFilePlayer::open(const std::string& path, double position, OpenedHandler opened)
{
    playing_ = false;
    ended_ = false;
    open_ = false;
    durationSeconds_ = 0.0; // the answer brings the file's
    nextGeneration();
    shownTime_ = std::isfinite(position) ? std::max(0.0, position) : 0.0;
    Command command;
    command.opens = true;
    command.openPath = path;
    command.closeDevice = true;
    if (shownTime_ > 0.0)
        command.seekTo = shownTime_;
    command.opened = std::move(opened);
    send(std::move(command));
}

void AudioFilePlayer::play()
{
    if (playing_)
        return;
    shownTime_ = ended_ ? 0.0 : currentTime();
    Command command;
    command.play = true;
    command.startOver = ended_;
    command.generation = nextGeneration();
    playing_ = true;
    ended_ = false;
    send(std::move(command));
}

void AudioFilePlayer::pause()
{
    if (!playing_)
        return;
    shownTime_ = currentTime();
    playing_ = false;
    nextGeneration();
    send(Command{});
}

void AudioFilePlayer::stop()
{
    shownTime_ = currentTime();
    playing_ = false;
    nextGeneration();
    Command command;
    command.closeDevice = true;
    send(std::move(command));
}

double AudioFilePlayer::currentTime() const
{
    return pending_ > 0 ? shownTime_ : core_->position();
}

void AudioFilePlayer::setCurrentTime(double seconds)
{
    const double limit = durationSeconds_ > 0.0 ? durationSeconds_ : seconds;
    shownTime_ = std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.0, std::max(0.0, limit));
    // A player that played to the end and is moved to the end again (to show the end) still starts over.
    ended_ = ended_ && durationSeconds_ > 0.0 && shownTime_ >= durationSeconds_;
    Command command;
    command.seekTo = shownTime_;
    command.play = playing_;
    command.generation = nextGeneration();
    send(std::move(command));
}

unsigned AudioFilePlayer::nextGeneration()
{
    core_->setLatestGeneration(++generation_);
    return generation_;
}

AudioDevice* AudioFilePlayer::device() const
{
    return core_->device();
}

void AudioFilePlayer::send(Command command)
{
    ++pending_;
    QPointer<QObject> context(context_.get());
    // The end of a run, told from the decoder's thread; only the main thread looks at the player.
    Core::EndHandler atEnd = [context, this, generation = command.generation](bool successfully) {
        MainQueue::post(context, [this, generation, successfully] { reachedEnd(generation, successfully); });
    };
    DiskWork::post([core = core_, context, this, command = std::move(command), atEnd = std::move(atEnd)] {
        auto answer = std::make_shared<Answer>(core->run(command, atEnd));
        MainQueue::post(context, [this, command, answer] { answered(command, *answer); });
    });
}

void AudioFilePlayer::answered(const Command& command, const Answer& answer)
{
    --pending_;
    if (answer.duration > 0.0)
        durationSeconds_ = answer.duration;
    if (command.opens) { // answers come in the order asked: the last open's is the last
        open_ = answer.opened;
        if (command.opened)
            command.opened(answer.error); // may end the player: nothing of it is touched after
        return;
    }
    if (command.play && !answer.error.empty() && command.generation == generation_ && playing_) {
        playing_ = false;
        nextGeneration();
        if (failed_)
            failed_(answer.error); // may end the player
    }
}

void AudioFilePlayer::reachedEnd(unsigned generation, bool successfully)
{
    if (generation != generation_ || !playing_)
        return;
    playing_ = false;
    ended_ = true;
    nextGeneration();
    const double at = core_->position();
    if (successfully && durationSeconds_ <= 0.0) // the file did not say how long it is; now we know
        durationSeconds_ = at;
    shownTime_ = at;
    Command command;
    command.closeIfLost = true; // the next play opens a device anew
    send(std::move(command));
    if (finished_)
        finished_(successfully);
}

// ---- the file worker's side ----

AudioFilePlayer::Answer AudioFilePlayer::Core::run(const Command& command, EndHandler atEnd)
{
    Answer answer;
    halt(command.closeDevice || command.opens || abandoned_.load());
    if (command.closeIfLost && device_ && device_->deviceLost())
        halt(true);
    if (abandoned_.load())
        return answer;
    if (command.opens) {
        if (!open(command.openPath, answer.error))
            return answer;
        answer.opened = true;
    }
    if (command.seekTo && reader_) {
        const double seconds = *command.seekTo;
        const double limit = durationSeconds_ > 0.0 ? durationSeconds_ : seconds;
        seekFrame(std::llround(std::clamp(seconds, 0.0, std::max(0.0, limit)) * rate_.load()));
    }
    if (command.play && command.generation == latest_.load())
        start(command.startOver, std::move(atEnd), answer.error);
    answer.duration = durationSeconds_;
    return answer;
}

bool AudioFilePlayer::Core::open(const std::string& path, std::string& error)
{
    path_ = path;
    reader_.reset();
    lengthFrames_ = 0;
    durationSeconds_ = 0.0;
    if (!openReader(options_.sampleRate, error))
        return false;
    lengthFrames_ = reader_->lengthFrames();
    durationSeconds_ = static_cast<double>(lengthFrames_) / rate_.load();
    seekFrame(0);
    return true;
}

bool AudioFilePlayer::Core::openReader(double rate, std::string& error)
{
    auto reader = openDecoder(path_, rate, error);
    if (!reader)
        return false;
    const graph::AudioFileFormat format = reader->format();
    reader_ = std::move(reader);
    rate_.store(format.sampleRate);
    planar_.assign(static_cast<std::size_t>(format.channels), std::vector<float>(kChunkFrames));
    planarPointers_.clear();
    for (auto& channel : planar_)
        planarPointers_.push_back(channel.data());
    interleaved_.assign(static_cast<std::size_t>(kChunkFrames * channels_), 0.0f);
    // Decoder and callback are stopped here (open, or a device not yet started).
    ring_.reset(static_cast<std::size_t>(
        std::max(kPrimeFrames, static_cast<std::int64_t>(std::llround(format.sampleRate * kRingSeconds))) *
        channels_));
    return true;
}

bool AudioFilePlayer::Core::openDevice(std::string& error)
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
    const double rate = granted.sampleRate > 0.0 ? granted.sampleRate : rate_.load();
    const int channels = std::max(1, granted.outputChannels);
    if (std::fabs(rate - rate_.load()) > 0.5 || channels != channels_) {
        // The ring, the buffers and the reader are remade for what the device grants, and playback goes on
        // where it stood.
        const double seconds = position();
        channels_ = channels;
        if (!openReader(rate, error)) {
            device->close();
            return false;
        }
        seekFrame(std::llround(seconds * rate));
        if (durationSeconds_ > 0.0)
            lengthFrames_ = std::llround(durationSeconds_ * rate);
    }
    scratch_.assign(static_cast<std::size_t>(std::max(granted.bufferFrames, 4096) * channels_), 0.0f);
    device_ = std::move(device);
    return true;
}

bool AudioFilePlayer::Core::start(bool startOver, EndHandler atEnd, std::string& error)
{
    if (!reader_) {
        error = "no file is open";
        return false;
    }
    if (!device_ && !openDevice(error))
        return false;
    if (startOver)
        seekFrame(0);
    prime();
    startWorker(std::move(atEnd));
    if (!device_->start(error)) {
        stopWorker();
        return false;
    }
    running_ = true;
    return true;
}

void AudioFilePlayer::Core::halt(bool closeDevice)
{
    if (running_) {
        device_->stop();
        stopWorker();
        running_ = false;
    }
    if (lengthFrames_ <= 0 && reader_ && decodedAll_.load() && !decodeFailed_.load() &&
        decodedFrames_.load() > 0) {
        // The file did not say how long it is; the decoder found its end.
        lengthFrames_ = startFrame_.load() + decodedFrames_.load();
        durationSeconds_ = static_cast<double>(lengthFrames_) / rate_.load();
    }
    if (closeDevice && device_) {
        device_->close();
        device_.reset();
    }
}

double AudioFilePlayer::Core::position() const
{
    const double rate = rate_.load();
    return rate > 0.0 ? static_cast<double>(positionFrames()) / rate : 0.0;
}

std::int64_t AudioFilePlayer::Core::positionFrames() const
{
    return startFrame_.load(std::memory_order_relaxed) + played_.load(std::memory_order_relaxed);
}

void AudioFilePlayer::Core::seekFrame(std::int64_t frame)
{
    // Decoder and callback are stopped: the ring and the reader are this thread's.
    frame = std::max<std::int64_t>(0, frame);
    const bool sought = reader_->seek(frame);
    ring_.discardSome(ring_.readable());
    startFrame_.store(frame, std::memory_order_relaxed);
    played_.store(0, std::memory_order_relaxed);
    decodedFrames_.store(0, std::memory_order_relaxed);
    decodedAll_.store(!sought, std::memory_order_relaxed);
    decodeFailed_.store(!sought, std::memory_order_relaxed);
}

void AudioFilePlayer::Core::prime()
{
    while (ring_.readable() < static_cast<std::size_t>(kPrimeFrames * channels_) && decodeChunk()) {
    }
}

bool AudioFilePlayer::Core::decodeChunk()
{
    if (decodedAll_.load(std::memory_order_relaxed))
        return false;
    const auto channels = static_cast<std::size_t>(channels_);
    const std::size_t room = ring_.writable() / channels;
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
    ring_.pushAll(interleaved_.data(), static_cast<std::size_t>(got) * channels); // room checked above
    decodedFrames_.fetch_add(got, std::memory_order_relaxed);
    return true;
}

void AudioFilePlayer::Core::startWorker(EndHandler atEnd)
{
    {
        std::lock_guard<std::mutex> lock(workerMutex_);
        workerQuit_ = false;
    }
    worker_ = std::thread([this, atEnd = std::move(atEnd)] {
        // The device's own buffer still holds the last frames when the ring runs dry; the end is reported
        // once they have had time to play.
        const double tail = std::min(kLongestTailSeconds, device_->granted().outputLatencySeconds);
        bool reported = false;
        std::optional<std::chrono::steady_clock::time_point> dryAt;
        std::unique_lock<std::mutex> lock(workerMutex_);
        while (!workerQuit_) {
            lock.unlock();
            const bool decoded = decodeChunk();
            if (!reported) {
                const bool lost = device_->deviceLost();
                const bool dry = decodedAll_.load(std::memory_order_relaxed) && ring_.readable() == 0;
                if (dry && !dryAt)
                    dryAt = std::chrono::steady_clock::now();
                const bool tailPlayed =
                    dryAt && std::chrono::steady_clock::now() - *dryAt >= std::chrono::duration<double>(tail);
                if (lost || tailPlayed) {
                    reported = true;
                    atEnd(!lost && !decodeFailed_.load(std::memory_order_relaxed));
                }
            }
            lock.lock();
            if (!decoded && !workerQuit_)
                workerWake_.wait_for(lock, kWorkerNap);
        }
    });
}

void AudioFilePlayer::Core::stopWorker()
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

void AudioFilePlayer::Core::process(const float* const* /*input*/, int /*numInputChannels*/,
                                    float* const* output, int numOutputChannels, int numFrames) noexcept
{
    const auto channels = static_cast<std::size_t>(channels_);
    const int scratchFrames = static_cast<int>(scratch_.size() / channels);
    int done = 0;
    while (done < numFrames && scratchFrames > 0) {
        const int want = std::min(numFrames - done, scratchFrames);
        const auto got = static_cast<int>(
            ring_.popSome(scratch_.data(), static_cast<std::size_t>(want) * channels) / channels);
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
