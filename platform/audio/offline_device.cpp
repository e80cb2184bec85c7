/*
 * Stands in for an audio device by running the callback on its own thread, feeding it input from a
 * file reader or a generated signal and collecting its clamped output in memory or streaming it to
 * a writer. The setters configure fields that run() reads without locking, so they belong before
 * start() or after stop(). start() sizes every buffer from the largest block, resets the counters
 * and launches run(). run() loops generate, process and capture per block until length_ frames are
 * done or stop() is called, then flushes and closes the writer and raises done_ for
 * waitUntilDone().
 */
#include "platform/audio/offline_device.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace platform::audio {

namespace {
// Frames moved per reader or writer call; start() raises it to the largest block if that is
// bigger.
constexpr int kFileChunkFrames = 16384;
} // namespace

// pointers caches each channel's data so the chunk can be passed as a channel array to read and
// write; frames counts valid frames, used counts those already consumed.
void OfflineDevice::FileChunk::allocate(std::size_t numChannels, std::size_t capacity)
{
    channels.assign(numChannels, std::vector<float>(capacity));
    pointers.clear();
    for (auto& ch : channels)
        pointers.push_back(ch.data());
    frames = used = 0;
}

OfflineDevice::OfflineDevice() = default;

OfflineDevice::~OfflineDevice()
{
    close();
}

void OfflineDevice::setSource(const Source& source)
{
    source_ = source;
}

void OfflineDevice::setReader(std::unique_ptr<graph::AudioFileReader> reader)
{
    reader_ = std::move(reader);
}

void OfflineDevice::setBlockSizes(std::vector<int> sizes)
{
    // Sizes below 1 are dropped; an empty list makes run() use the granted buffer size for every
    // block.
    sizes.erase(std::remove_if(sizes.begin(), sizes.end(), [](int s) { return s < 1; }), sizes.end());
    blockSizes_ = std::move(sizes);
}

void OfflineDevice::setLength(std::int64_t frames)
{
    // A negative length renders until stop(); 0 ends run() before the first block.
    length_ = frames;
}

void OfflineDevice::setSpeed(double realTimeFactor)
{
    // 0 renders as fast as possible, 1 paces at real time; negative factors become 0.
    speed_ = std::max(0.0, realTimeFactor);
}

void OfflineDevice::setOutputWriter(std::shared_ptr<graph::AudioFileWriter> writer)
{
    writer_ = std::move(writer);
}

std::string OfflineDevice::writeError() const
{
    std::lock_guard lock(doneMutex_);
    return writeError_;
}

void OfflineDevice::setHasInput(bool hasInput)
{
    hasInput_ = hasInput;
}

void OfflineDevice::setSampleRate(double hz)
{
    // 0 keeps the rate the open request asks for.
    fixedRate_ = std::max(0.0, hz);
}

void OfflineDevice::setRenderGate(std::function<bool()> mayRender)
{
    // Polled every 100 microseconds before each block; rendering pauses while it returns false.
    renderGate_ = std::move(mayRender);
}

DeviceNotice OfflineDevice::takeNotice()
{
    if (notices_.empty())
        return DeviceNotice::None;
    const DeviceNotice notice = notices_.front();
    notices_.pop_front();
    return notice;
}

std::vector<DeviceInfo> OfflineDevice::inputDevices()
{
    if (!hasInput_)
        return {};
    return {DeviceInfo{"offline-in", "Offline input", 2, 0, true}};
}

std::vector<DeviceInfo> OfflineDevice::outputDevices()
{
    return {DeviceInfo{"offline-out", "Offline output", 0, 2, true}};
}

bool OfflineDevice::open(const OpenRequest& request, AudioCallback* callback, std::string& error)
{
    if (!callback) {
        error = "no callback";
        return false;
    }
    // The negated range test also rejects a NaN rate. Channel counts stop at 2 because the input
    // buffers hold two channels.
    if (!(request.sampleRate >= 8000.0 && request.sampleRate <= 384000.0) || request.bufferFrames < 1 ||
        request.outputChannels < 1 || request.outputChannels > 2 || request.inputChannels < 0 ||
        request.inputChannels > 2) {
        error = "unsupported stream format";
        return false;
    }
    // Joins any running render thread before the callback pointer is replaced.
    close();
    callback_ = callback;
    granted_.sampleRate = fixedRate_ > 0.0 ? fixedRate_ : request.sampleRate;
    granted_.bufferFrames = request.bufferFrames;
    granted_.inputChannels = hasInput_ ? request.inputChannels : 0;
    granted_.outputChannels = request.outputChannels;
    return true;
}

bool OfflineDevice::start(std::string& error)
{
    if (!callback_) {
        error = "the device is not open";
        return false;
    }
    // Already running: start() succeeds without restarting.
    if (thread_.joinable())
        return true;
    // E.g. buffer 256 with block sizes {64, 1000} gives 1000, so every buffer fits any block run()
    // may pick.
    maxBlock_ = granted_.bufferFrames;
    for (int s : blockSizes_)
        maxBlock_ = std::max(maxBlock_, s);
    input_.assign(2, std::vector<float>(static_cast<std::size_t>(maxBlock_)));
    output_.assign(static_cast<std::size_t>(granted_.outputChannels),
                   std::vector<float>(static_cast<std::size_t>(maxBlock_)));
    // A chunk at least one block long lets capture() flush and then always fit the incoming block.
    const auto chunk = static_cast<std::size_t>(std::max(kFileChunkFrames, maxBlock_));
    fileIn_ = {};
    if (reader_)
        fileIn_.allocate(static_cast<std::size_t>(std::max(1, reader_->format().channels)), chunk);
    fileOut_ = {};
    if (writer_)
        fileOut_.allocate(static_cast<std::size_t>(granted_.outputChannels), chunk);
    inChannels_ = {input_[0].data(), input_[1].data()};
    outChannels_.clear();
    for (auto& ch : output_)
        outChannels_.push_back(ch.data());
    captured_.assign(static_cast<std::size_t>(granted_.outputChannels), {});
    if (length_ > 0 && !writer_)
        for (auto& ch : captured_)
            ch.reserve(static_cast<std::size_t>(length_));
    generated_ = 0;
    // Xorshift never leaves a zero state, so seed 0 is replaced by 1.
    noiseState_ = source_.seed ? source_.seed : 1;
    rendered_.store(0);
    quit_.store(false);
    {
        std::lock_guard lock(doneMutex_);
        done_ = false;
        writeError_.clear();
    }
    thread_ = std::thread([this] { run(); });
    return true;
}

void OfflineDevice::stop()
{
    quit_.store(true);
    if (thread_.joinable())
        thread_.join();
}

void OfflineDevice::close()
{
    stop();
    callback_ = nullptr;
}

bool OfflineDevice::waitUntilDone(double timeoutSeconds)
{
    std::unique_lock lock(doneMutex_);
    // False on timeout; true once run() has finished and closed the writer.
    return doneCv_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [this] { return done_; });
}

void OfflineDevice::generate(int numFrames)
{
    const auto n = static_cast<std::size_t>(numFrames);
    if (reader_) {
        std::size_t filled = 0;
        while (filled < n) {
            // Refills the chunk only when every buffered frame has been consumed, so reads stay
            // chunk-sized whatever the block size.
            if (fileIn_.used == fileIn_.frames) {
                const std::int64_t got =
                    reader_->read(fileIn_.pointers.data(), static_cast<std::int64_t>(fileIn_.capacity()));
                fileIn_.frames = static_cast<std::size_t>(std::max<std::int64_t>(got, 0));
                fileIn_.used = 0;
                if (fileIn_.frames == 0)
                    break; // the end of the file (or an error): silence from here
            }
            const std::size_t take = std::min(n - filled, fileIn_.frames - fileIn_.used);
            for (std::size_t c = 0; c < 2; ++c) {
                // A mono file feeds both channels; a file with more than two channels gives only
                // its first two.
                const auto& src = fileIn_.channels[std::min(c, fileIn_.channels.size() - 1)];
                std::copy_n(src.begin() + static_cast<std::ptrdiff_t>(fileIn_.used), take,
                            input_[c].begin() + static_cast<std::ptrdiff_t>(filled));
            }
            fileIn_.used += take;
            filled += take;
        }
        // Frames left unfilled after the end of the file are zeroed.
        for (auto& ch : input_)
            std::fill(ch.begin() + static_cast<std::ptrdiff_t>(filled),
                      ch.begin() + static_cast<std::ptrdiff_t>(n), 0.0f);
        generated_ += numFrames;
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        // The absolute frame index keeps the sine continuous across blocks of any size; 1000 Hz at
        // 48000 Hz repeats every 48 frames.
        const std::int64_t frame = generated_ + static_cast<std::int64_t>(i);
        float v = 0.0f;
        switch (source_.signal) {
        case Signal::Silence:
            break;
        case Signal::Sine:
            v = source_.amplitude *
                static_cast<float>(std::sin(2.0 * 3.14159265358979323846 * source_.frequencyHz *
                                            static_cast<double>(frame) / granted_.sampleRate));
            break;
        case Signal::Noise:
            noiseState_ ^= noiseState_ << 13;
            noiseState_ ^= noiseState_ >> 17;
            noiseState_ ^= noiseState_ << 5;
            // The state is divided by 2^32 and mapped to -1..1, so 2^31 gives 0 before scaling by
            // amplitude.
            v = source_.amplitude * (static_cast<float>(noiseState_) / 4294967296.0f * 2.0f - 1.0f);
            break;
        case Signal::Impulse:
            // A single sample, counted from the first generated frame since start().
            v = frame == source_.impulseFrame ? source_.amplitude : 0.0f;
            break;
        }
        input_[0][i] = v;
        input_[1][i] = v;
    }
    generated_ += numFrames;
}

// Clamps the block in place, then appends it to captured() or to the chunk for the writer. The writer is the
// one exception to the audio thread rules: offline, no deadline waits for the callback.
void OfflineDevice::capture(int numFrames)
{
    const auto n = static_cast<std::ptrdiff_t>(numFrames);
    for (auto& ch : output_)
        for (auto it = ch.begin(); it != ch.begin() + n; ++it)
            *it = std::clamp(*it, -1.0f, 1.0f);
    if (!writer_) {
        for (std::size_t c = 0; c < output_.size(); ++c)
            captured_[c].insert(captured_[c].end(), output_[c].begin(), output_[c].begin() + n);
        return;
    }
    // When the block would overflow the chunk, the buffered frames are written first.
    if (fileOut_.frames + static_cast<std::size_t>(numFrames) > fileOut_.capacity())
        flushOutput();
    for (std::size_t c = 0; c < output_.size(); ++c)
        std::copy_n(output_[c].begin(), n,
                    fileOut_.channels[c].begin() + static_cast<std::ptrdiff_t>(fileOut_.frames));
    fileOut_.frames += static_cast<std::size_t>(numFrames);
}

void OfflineDevice::flushOutput()
{
    const auto frames = static_cast<std::int64_t>(fileOut_.frames);
    // Frames are dropped even after a failure, so buffering continues but nothing more is written
    // and the first error is kept.
    fileOut_.frames = 0;
    if (frames == 0 || writeFailed_)
        return;
    if (!writer_->write(fileOut_.pointers.data(), frames)) {
        writeFailed_ = true;
        std::lock_guard lock(doneMutex_);
        writeError_ = writer_->error();
    }
}

void OfflineDevice::run()
{
    // The pacing deadlines are measured from this instant.
    const auto begin = std::chrono::steady_clock::now();
    std::size_t next = 0;
    std::int64_t total = 0;
    writeFailed_ = false;
    while (!quit_.load() && (length_ < 0 || total < length_)) {
        // Sizes are used in turn, e.g. {64, 100} gives 64, 100, 64, ...
        int n = blockSizes_.empty() ? granted_.bufferFrames : blockSizes_[next++ % blockSizes_.size()];
        // The last block is trimmed to the length: 1000 frames with 256-frame blocks gives 256,
        // 256, 256, 232.
        if (length_ >= 0)
            n = static_cast<int>(std::min<std::int64_t>(n, length_ - total));
        // The wait also checks quit_ so stop() cannot hang on a closed gate.
        while (renderGate_ && !renderGate_() && !quit_.load())
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        if (quit_.load())
            break;
        generate(n);
        callback_->process(inChannels_.data(), granted_.inputChannels, outChannels_.data(),
                           granted_.outputChannels, n);
        capture(n);
        total += n;
        rendered_.store(total);
        if (speed_ > 0.0) {
            // Each deadline is absolute, so oversleeping does not accumulate; at 48000 Hz and
            // speed 2, frame 48000 is due 0.5 s after begin.
            const auto due = begin + std::chrono::duration<double>(static_cast<double>(total) /
                                                                   (granted_.sampleRate * speed_));
            std::this_thread::sleep_until(due);
        }
    }
    // Writes the last partial chunk.
    if (writer_)
        flushOutput();
    // A close failure is reported only when no write error was recorded first.
    if (writer_ && !writer_->close() && !writeFailed_) {
        writeFailed_ = true;
        std::lock_guard lock(doneMutex_);
        writeError_ = writer_->error();
    }
    // done_ is set under the mutex so the predicate in waitUntilDone() cannot miss it.
    std::lock_guard lock(doneMutex_);
    done_ = true;
    doneCv_.notify_all();
}

} // namespace platform::audio
