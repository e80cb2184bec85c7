/*
 * Streams a loaded audio file into the graph through two single-producer single-consumer rings. A
 * producer (the tap worker's poll(), or pullAhead() offline) reads the file, resampling it if
 * needed, into an interleaved sample ring, and the audio thread's process() copies the samples
 * out. The main thread posts each play or stop as a numbered command word after storing the
 * request's start and end frames. For each play request the producer pushes a Stretch marking
 * where that request's frames begin, and the consumer uses these marks to skip frames of any
 * request it is not playing. fillMutex_ keeps the producer apart from load() and prepare(), and
 * poll() runs completions under mutex_ once the consumer publishes finishedSerial_.
 */
#include "platform/graph/file_player.h"

#include "platform/graph/settings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::graph {

namespace {
constexpr std::size_t kRingFrames = 1u << 17; // about 2.7 s at 48 kHz
// Largest block read from the file in one step; also the resampler's block size and the length of
// each scratch channel.
constexpr std::int64_t kReadFrames = 4096;
} // namespace

// The sample ring is sized in floats, so it holds kRingFrames frames of kBusChannels interleaved
// samples; the marker ring holds up to 64 pending play stretches before readAhead() has to wait.
FilePlayer::FilePlayer(std::shared_ptr<AudioFileFactory> files)
    : files_(std::move(files)), ring_(kRingFrames * kBusChannels), stretches_(64)
{
    // This registration is what gets poll() called from the tap worker; the destructor undoes it.
    TapWorker::instance().add(this);
}

FilePlayer::~FilePlayer()
{
    TapWorker::instance().remove(this);
}

void FilePlayer::prepare(double sampleRate)
{
    Node::prepare(sampleRate);
    // Under fillMutex_ because the producer uses resampling_ and resampler_ while it fills; a new
    // engine rate decides whether and how the file is resampled.
    std::lock_guard lock(fillMutex_);
    configureResampler();
}

void FilePlayer::configureResampler()
{
    const double engineRate = sampleRate();
    // Resample only with a file loaded and a known engine rate that differs from the file's: a
    // 44.1 kHz file on a 48 kHz engine resamples, a 48 kHz file does not.
    resampling_ = reader_ && engineRate > 0.0 && std::abs(engineRate - fileRate_) > 1e-6;
    if (!resampling_)
        return;
    resampler_.prepare(fileRate_, engineRate, readerChannels_, static_cast<int>(kReadFrames));
    // One output scratch channel per file channel, kReadFrames long, matching the block size given
    // to the resampler.
    outScratch_.assign(static_cast<std::size_t>(readerChannels_), std::vector<float>(kReadFrames));
    outPointers_.clear();
    for (auto& channel : outScratch_)
        outPointers_.push_back(channel.data());
}

bool FilePlayer::load(const std::string& path, std::string& error)
{
    // Stopping first bumps the command serial, so anything read ahead from the old reader becomes
    // stale and the consumer skips it.
    stop();
    if (!files_) {
        error = "no audio file support";
        return false;
    }
    auto reader = files_->openReader(path, error);
    if (!reader)
        return false;
    const AudioFileFormat format = reader->format();
    // Rejects no channels, a negative length, or a sample rate that is zero, negative or NaN; the
    // negated comparison is what catches NaN.
    if (format.channels < 1 || reader->lengthFrames() < 0 || !(format.sampleRate > 0.0)) {
        error = "unsupported audio file: " + path;
        return false;
    }
    // The producer uses reader_, the scratch buffers and the resampler, so all of them are swapped
    // under fillMutex_.
    std::lock_guard lock(fillMutex_);
    frames_ = reader->lengthFrames();
    fileRate_ = format.sampleRate;
    readerChannels_ = format.channels;
    readScratch_.assign(static_cast<std::size_t>(format.channels), std::vector<float>(kReadFrames));
    readPointers_.clear();
    for (auto& channel : readScratch_)
        readPointers_.push_back(channel.data());
    reader_ = std::move(reader);
    configureResampler();
    // Otherwise the producer would keep filling the old request's range from the new reader; the
    // next play's new serial turns filling on again.
    filling_ = false;
    hasFile_.store(true);
    editStart_.store(0.0);
    return true;
}

double FilePlayer::rate() const
{
    // Once prepared, times convert at the engine rate, because the ring's frames are at that rate
    // after resampling; before that the file's rate is used, and with no file the default setting.
    return sampleRate() > 0.0 ? sampleRate() : (fileRate_ > 0.0 ? fileRate_ : Settings::sampleRate());
}

std::int64_t FilePlayer::framesAtRate() const
{
    if (!(fileRate_ > 0.0))
        return 0;
    // E.g. 44100 file frames at 44.1 kHz on a 48 kHz engine give 48000 frames.
    return static_cast<std::int64_t>(std::llround(static_cast<double>(frames_) * rate() / fileRate_));
}

double FilePlayer::duration() const
{
    return fileRate_ > 0.0 ? static_cast<double>(frames_) / fileRate_ : 0.0;
}

void FilePlayer::play()
{
    play(editStartTime(), -1.0);
}

void FilePlayer::play(double fromSeconds, double toSeconds, std::function<void()> completion)
{
    const double r = rate();
    const std::int64_t frames = framesAtRate();
    // Seconds to engine frames, clamped to the file: at 48 kHz 1.5 s is frame 72000, and a
    // negative time is frame 0.
    const auto toFrame = [&](double s) {
        return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::llround(std::max(0.0, s) * r)), 0,
                                        frames);
    };
    const std::int64_t start = std::isfinite(fromSeconds) ? toFrame(fromSeconds) : 0;
    const std::int64_t end = (toSeconds < 0.0 || !std::isfinite(toSeconds)) ? frames : toFrame(toSeconds);
    {
        std::lock_guard lock(mutex_);
        completion_ = std::move(completion);
        // The completion is tied to the serial this play is about to get, so deliverCompletions()
        // runs it only when exactly this request finishes.
        completionSerial_ = serial_ + 1;
    }
    // The request fields are stored before the command word, whose release store pairs with the
    // acquire loads in takeCommand() and readAhead(). An end before the start gives an empty
    // request, which the consumer finishes at once.
    requestStart_.store(start);
    requestEnd_.store(std::max(start, end));
    position_.store(start);
    ++serial_;
    // Command word: the serial shifted up one bit, with the low bit set for play.
    command_.store(serial_ << 1 | 1u, std::memory_order_release);
    TapWorker::wake(); // reads ahead now, before an engine renders it
}

std::uint64_t FilePlayer::stop()
{
    ++serial_;
    // Low bit 0 marks a stop. The request fields are left untouched, and takeCommand() relies on
    // them when a stop ends a play it never took.
    command_.store(serial_ << 1, std::memory_order_release);
    return serial_;
}

std::optional<double> FilePlayer::stoppedTime(std::uint64_t stopSerial) const
{
    if (stoppedSerial_.load(std::memory_order_acquire) != stopSerial)
        return std::nullopt;
    // The acquire above pairs with the release of stoppedSerial_, which comes after stoppedAt_ in
    // takeCommand(), so this relaxed load sees the matching position.
    return static_cast<double>(stoppedAt_.load(std::memory_order_relaxed)) / rate();
}

FilePlayer::Status FilePlayer::status() const
{
    const std::uint64_t command = command_.load(std::memory_order_acquire);
    const bool playRequested = (command & 1u) != 0;
    // A request reads as playing from play() until the consumer publishes its serial as finished.
    // A stop clears the low bit at once, before the audio thread takes it.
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
    {
        std::lock_guard lock(fillMutex_);
        readAhead();
    }
    // Called outside fillMutex_, so callbacks never hold up the producer's lock.
    deliverCompletions();
}

void FilePlayer::deliverCompletions()
{
    const std::uint64_t finished = finishedSerial_.load(std::memory_order_acquire);
    std::function<void()> completion, handler;
    {
        std::lock_guard lock(mutex_);
        // Nothing has finished since the last delivery, so no callback runs twice for one finish.
        if (finished == delivered_)
            return;
        delivered_ = finished;
        // The one-shot completion is moved out and runs only for the play it came with; the
        // handler is copied, so it stays for every later finish.
        if (finished == completionSerial_)
            completion = std::move(completion_);
        handler = handler_;
    }
    // Both run after mutex_ is released, so they may call play() or setCompletionHandler(), which
    // lock it.
    if (completion)
        completion();
    if (handler)
        handler();
}

void FilePlayer::readAhead() noexcept
{
    const std::uint64_t command = command_.load(std::memory_order_acquire);
    const std::uint64_t serial = command >> 1;
    // On a new command, drop the old fill; for a play, start filling from the request's start
    // frame.
    if (serial != fillSerial_) {
        filling_ = false;
        if ((command & 1u) && reader_) {
            // pushed_ counts every frame pushed so far, so the stretch says where in the stream
            // this request begins; the consumer compares it with its popped_ count.
            const Stretch stretch{serial, pushed_};
            if (!stretches_.pushAll(&stretch, 1))
                return; // full: try again on the next visit
            fillPos_ = requestStart_.load(std::memory_order_acquire);
            fillEnd_ = requestEnd_.load(std::memory_order_acquire);
            if (resampling_) {
                // Start a little early, so the first frames are interpolated from real history.
                const double fileFrame = static_cast<double>(fillPos_) * resampler_.step();
                // Seek support() frames before the target file frame, but never below 0, and tell
                // the resampler how far past the seek point the first output lies.
                const auto seekFrame = std::max<std::int64_t>(
                    0, static_cast<std::int64_t>(std::floor(fileFrame)) - resampler_.support());
                // filling_ becomes true only when the seek succeeds.
                filling_ = reader_->seek(seekFrame);
                resampler_.reset(fileFrame - static_cast<double>(seekFrame));
            } else {
                filling_ = reader_->seek(fillPos_);
            }
        }
        fillSerial_ = serial;
    }
    // Fill until the request's end or a full ring; when the ring is full the function returns, and
    // the next visit resumes from fillPos_.
    while (filling_ && fillPos_ < fillEnd_) {
        const auto room = static_cast<std::int64_t>(ring_.writable() / kBusChannels);
        const std::int64_t want = std::min({kReadFrames, fillEnd_ - fillPos_, room});
        if (want <= 0)
            return;
        const std::int64_t got = resampling_ ? resampleFrames(want) : readFrames(want);
        const auto& frames = resampling_ ? outScratch_ : readScratch_;
        // A mono file feeds its single channel to both sides.
        const float* right = frames[readerChannels_ > 1 ? 1 : 0].data();
        ring_.pushAllInterleaved(frames[0].data(), right, static_cast<std::size_t>(got));
        // got counts output frames, so pushed_ and fillPos_ stay in engine-rate frames.
        pushed_ += got;
        fillPos_ += got;
    }
}

std::int64_t FilePlayer::readFrames(std::int64_t want) noexcept
{
    std::int64_t got = 0;
    try {
        got = reader_->read(readPointers_.data(), want);
    } catch (...) {
        got = -1;
    }
    if (got <= 0) {
        // A short or unreadable file: the rest of the request is silence, so it still ends.
        got = want;
        for (auto& channel : readScratch_)
            std::fill(channel.begin(), channel.begin() + got, 0.0f);
    }
    return got;
}

std::int64_t FilePlayer::resampleFrames(std::int64_t want) noexcept
{
    for (;;) {
        // Pull output first; when the resampler has none, feed it another block. readFrames()
        // always returns more than zero frames, with silence past the end, so this loop ends.
        const int made = resampler_.pull(outPointers_.data(), static_cast<int>(want));
        if (made > 0)
            return made;
        const std::int64_t got = readFrames(kReadFrames);
        resampler_.push(readPointers_.data(), static_cast<int>(got));
    }
}

void FilePlayer::pullAhead(int) noexcept
{
    // Offline, this thread is the only consumer: drop stale frames first so the ring has room.
    takeCommand();
    framesOfCurrentRequest();
    std::lock_guard lock(fillMutex_);
    readAhead();
}

void FilePlayer::takeCommand() noexcept
{
    const std::uint64_t command = command_.load(std::memory_order_acquire);
    // Only a changed command word is taken; seeing the same word again leaves the position and
    // playing state alone.
    if (command == seenCommand_)
        return;
    if ((command & 1u) == 0) {
        // A stop: playback ended where this side stands, unless the play request it ends was never taken here
        // (then nothing of it played and it ends at its start).
        const bool tookThePlay = (seenCommand_ & 1u) != 0 && (seenCommand_ >> 1) + 1 == (command >> 1);
        // E.g. having seen play 3, stop 4 records pos_; having seen stop 2 only, stop 4 records
        // play 3's start frame.
        stoppedAt_.store(tookThePlay ? pos_ : requestStart_.load(std::memory_order_acquire),
                         std::memory_order_relaxed);
        // Released after stoppedAt_, so stoppedTime() that reads this serial also sees that
        // position.
        stoppedSerial_.store(command >> 1, std::memory_order_release);
    }
    seenCommand_ = command;
    playing_ = (command & 1u) != 0;
    playingSerial_ = command >> 1;
    // For a play these come from the request: start 48000 and end 96000 leave 48000 frames to
    // play.
    pos_ = requestStart_.load(std::memory_order_acquire);
    remaining_ = requestEnd_.load(std::memory_order_acquire) - pos_;
    if (playing_ && (remaining_ <= 0 || !hasFile_.load())) {
        playing_ = false; // nothing to play: the request ends at once
        finishedSerial_.store(playingSerial_, std::memory_order_release);
    }
}

std::int64_t FilePlayer::framesOfCurrentRequest() noexcept
{
    for (;;) {
        // Markers whose first frame the consumer has reached become current; the first marker
        // still ahead waits in next_ for later visits.
        while (haveNext_ || stretches_.popAll(&next_, 1)) {
            haveNext_ = true;
            if (next_.firstFrame > popped_)
                break;
            current_ = next_;
            haveNext_ = false;
        }
        auto ready = static_cast<std::int64_t>(ring_.readable() / kBusChannels);
        // Never count past where the next request's frames begin, so frames of two requests are
        // never handed out together.
        if (haveNext_)
            ready = std::min(ready, next_.firstFrame - popped_);
        const std::uint64_t serial = seenCommand_ >> 1;
        if (ready == 0 || current_.serial > serial)
            return 0; // nothing yet, or read ahead for a request this side has not taken yet
        // E.g. current_ serial 4 while serial 5 is taken: frames of 4 are discarded and the loop
        // looks again.
        if (playing_ && current_.serial == serial)
            return ready;
        // Frames of an earlier request, or left over from a stopped one: skip them.
        popped_ += static_cast<std::int64_t>(
            ring_.discardSome(static_cast<std::size_t>(ready) * kBusChannels) / kBusChannels);
    }
}

void FilePlayer::process(float* const* io, int numFrames) noexcept
{
    // Taking the command first lets a play or stop that came in since the last block apply to this
    // block.
    takeCommand();
    const std::int64_t ready = framesOfCurrentRequest(); // also skips stale frames while stopped
    int written = 0;
    if (playing_) {
        // Limited by the ready frames, the block and what is left of the request: with 100 frames
        // left in a 256-frame block, 100 are written and the request finishes here.
        const auto n = static_cast<int>(std::min<std::int64_t>({ready, numFrames, remaining_}));
        if (n > 0) {
            // The ring holds interleaved pairs, which are split here into the two output channels.
            written = static_cast<int>(ring_.popSomeInterleaved(io[0], io[1], static_cast<std::size_t>(n)));
            popped_ += written;
            pos_ += written;
            remaining_ -= written;
            // The position moves only with frames actually played, so an underrun delays playback
            // rather than skipping ahead.
            position_.store(pos_, std::memory_order_release);
            if (remaining_ <= 0) {
                playing_ = false;
                // Published for poll(), which then runs the completions on the worker thread.
                finishedSerial_.store(playingSerial_, std::memory_order_release);
            }
        }
    }
    // Whatever was not written, whether from an underrun, a stop or the request's end, is zeroed.
    for (float* ch : {io[0], io[1]})
        std::memset(ch + written, 0, static_cast<std::size_t>(numFrames - written) * sizeof(float));
}

} // namespace platform::graph
