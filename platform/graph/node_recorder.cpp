#include "platform/graph/node_recorder.h"

#include "platform/graph/settings.h"

#include <chrono>
#include <filesystem>
#include <system_error>

namespace platform::graph {

namespace fs = std::filesystem;

namespace {
constexpr std::size_t kRingFrames = 1u << 18; // about 5 s at 48 kHz
constexpr std::size_t kDrainFrames = 4096;
} // namespace

class NodeRecorder::Sink final : public OutputSink
{
public:
    explicit Sink(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    void consume(const float* const* channels, int numFrames, std::int64_t) noexcept override
    {
        Shared& s = *shared_;
        s.busy.store(true); // sequentially consistent with stop(): see there
        if (s.recording.load() &&
            !s.ring.pushAllInterleaved(channels[0], channels[1], static_cast<std::size_t>(numFrames)))
            s.dropped.fetch_add(static_cast<std::uint64_t>(numFrames), std::memory_order_relaxed);
        s.busy.store(false);
    }

private:
    std::shared_ptr<Shared> shared_;
};

std::shared_ptr<NodeRecorder> NodeRecorder::make(std::shared_ptr<Node> node, const std::string& directory,
                                                 std::shared_ptr<AudioFileFactory> files,
                                                 bool deleteFilesOnDiscard, std::string& error)
{
    if (!node || !files) {
        error = "a recorder needs a node and audio file support";
        return nullptr;
    }
    std::error_code ec;
    fs::create_directories(directory, ec);
    if (!fs::is_directory(directory, ec)) {
        error = "cannot create the recording folder " + directory;
        return nullptr;
    }
    return std::shared_ptr<NodeRecorder>(
        new NodeRecorder(std::move(node), directory, std::move(files), deleteFilesOnDiscard));
}

NodeRecorder::NodeRecorder(std::shared_ptr<Node> node, std::string directory,
                           std::shared_ptr<AudioFileFactory> files, bool deleteFilesOnDiscard)
    : node_(std::move(node)), directory_(std::move(directory)), files_(std::move(files)),
      deleteOnDiscard_(deleteFilesOnDiscard), shared_(std::make_shared<Shared>(kRingFrames * kBusChannels)),
      scratch_(kDrainFrames * kBusChannels), left_(kDrainFrames), right_(kDrainFrames)
{
    sink_ = std::make_shared<Sink>(shared_);
    node_->addSink(sink_);
    thread_ = std::thread([this] { writerLoop(); });
}

NodeRecorder::~NodeRecorder()
{
    stop();
    node_->removeSink(sink_);
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
    if (deleteOnDiscard_) {
        std::error_code ec;
        for (const auto& path : owned_)
            fs::remove(path, ec);
    }
}

bool NodeRecorder::openFile(std::string& error)
{
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    const std::string path = (fs::path(directory_) / ("recording-" + std::to_string(stamp) + "-" +
                                                      std::to_string(counter.fetch_add(1)) + ".caf"))
                                 .string();
    rate_ = node_->sampleRate() > 0.0 ? node_->sampleRate() : Settings::sampleRate();
    auto writer = files_->createWriter(path, AudioFileFormat{rate_, kBusChannels}, error);
    if (!writer)
        return false;
    std::lock_guard lock(mutex_);
    writer_ = std::move(writer);
    path_ = path;
    owned_.push_back(path);
    framesWritten_.store(0);
    error_.clear();
    outOfSpace_ = false;
    return true;
}

void NodeRecorder::closeFile()
{
    std::lock_guard lock(mutex_);
    if (writer_ && !writer_->close() && error_.empty()) {
        error_ = writer_->error();
        outOfSpace_ = writer_->outOfSpace();
    }
    writer_.reset();
}

bool NodeRecorder::reset(std::string& error)
{
    stop();
    std::string old;
    {
        std::lock_guard lock(mutex_);
        old = path_;
        path_.clear();
    }
    if (!old.empty() && std::find(owned_.begin(), owned_.end(), old) != owned_.end()) {
        std::error_code ec;
        fs::remove(old, ec);
        owned_.erase(std::remove(owned_.begin(), owned_.end(), old), owned_.end());
    }
    framesWritten_.store(0);
    return openFile(error);
}

bool NodeRecorder::record(std::string& error)
{
    if (shared_->recording.load())
        return true;
    bool haveFile = false;
    {
        std::lock_guard lock(mutex_);
        haveFile = writer_ != nullptr;
    }
    if (!haveFile && !openFile(error))
        return false;
    shared_->recording.store(true);
    {
        std::lock_guard lock(mutex_); // the writer checks `recording` under it before it sleeps
    }
    wake_.notify_all();
    return true;
}

void NodeRecorder::stop()
{
    if (!shared_->recording.exchange(false))
        return;
    // A block that saw `recording` still true finishes its push within microseconds; after busy drops,
    // nothing more arrives.
    while (shared_->busy.load())
        std::this_thread::yield();
    drain();
    closeFile();
}

double NodeRecorder::recordedDuration() const
{
    return static_cast<double>(framesWritten_.load()) / rate_;
}

std::optional<std::string> NodeRecorder::audioFile() const
{
    std::lock_guard lock(mutex_);
    if (path_.empty())
        return std::nullopt;
    return path_;
}

void NodeRecorder::releaseFile(const std::string& path)
{
    owned_.erase(std::remove(owned_.begin(), owned_.end(), path), owned_.end());
}

std::string NodeRecorder::lastError() const
{
    std::lock_guard lock(mutex_);
    return error_;
}

bool NodeRecorder::outOfSpace() const
{
    std::lock_guard lock(mutex_);
    return outOfSpace_;
}

void NodeRecorder::drain()
{
    std::lock_guard lock(mutex_);
    for (;;) {
        const std::size_t got = shared_->ring.popSome(scratch_.data(), scratch_.size());
        if (got == 0)
            return;
        const std::size_t frames = got / kBusChannels;
        for (std::size_t i = 0; i < frames; ++i) {
            left_[i] = scratch_[2 * i];
            right_[i] = scratch_[2 * i + 1];
        }
        if (!writer_ || !error_.empty())
            continue; // nowhere to write: the frames are dropped
        const float* channels[kBusChannels] = {left_.data(), right_.data()};
        if (!writer_->write(channels, static_cast<std::int64_t>(frames))) {
            error_ = writer_->error();
            outOfSpace_ = writer_->outOfSpace();
        } else {
            framesWritten_.fetch_add(static_cast<std::int64_t>(frames));
        }
    }
}

void NodeRecorder::writerLoop()
{
    std::unique_lock lock(mutex_);
    while (!quit_) {
        // Not recording, nothing arrives (stop() drained the last of it): the writer sleeps until a record.
        if (!shared_->recording.load())
            wake_.wait(lock, [this] { return quit_ || shared_->recording.load(); });
        wake_.wait_for(lock, std::chrono::milliseconds(10));
        lock.unlock();
        drain();
        lock.lock();
    }
}

} // namespace platform::graph
