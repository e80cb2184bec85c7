#include "platform/graph/node_recorder.h"

#include "platform/dsp/spsc_ring.h"
#include "platform/graph/settings.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include <sys/mman.h>

namespace platform::graph {

namespace fs = std::filesystem;

namespace {
constexpr std::size_t kDrainFrames = 4096;
// The memory is sized for the faster of the rates the graph may run at; never below this one.
constexpr double kLeastSizingRate = 48000.0;
// How often an idle writer looks at the ring (the audio thread never wakes it).
constexpr auto kWriterPoll = std::chrono::milliseconds(10);
// How often a wait for a finished file looks at its cancel flag.
constexpr auto kFinishedPoll = std::chrono::milliseconds(20);
// The most a recording asked for right after prepareMemory() waits for the memory to be touched.
constexpr auto kMemoryWait = std::chrono::seconds(30);
} // namespace

// Places the recorder's memory (a minute of audio and more) in large pages where the system offers them:
// readying it then takes a few dozen page faults instead of thousands, so it is ready long before REC even
// on a busy machine.
template <typename T> struct LargePages
{
    using value_type = T;
    static constexpr std::size_t kPage = std::size_t(2) << 20;

    LargePages() = default;
    template <typename U> LargePages(const LargePages<U>&) noexcept {}

    T* allocate(std::size_t n)
    {
        const std::size_t bytes = (n * sizeof(T) + kPage - 1) / kPage * kPage;
        void* memory = std::aligned_alloc(kPage, bytes);
        if (!memory)
            throw std::bad_alloc();
        ::madvise(memory, bytes, MADV_HUGEPAGE); // a hint: without large pages, small ones serve
        return static_cast<T*>(memory);
    }
    void deallocate(T* memory, std::size_t) noexcept { std::free(memory); }
    template <typename U> bool operator==(const LargePages<U>&) const noexcept { return true; }
    template <typename U> bool operator!=(const LargePages<U>&) const noexcept { return false; }
};

// What the three threads share. The audio thread touches only the ring and the atomics; the mutex guards the
// commands and the status, and is never held during file work.
struct NodeRecorder::Core
{
    explicit Core(std::shared_ptr<AudioFileFactory> f)
        : files(std::move(f)), left(kDrainFrames), right(kDrainFrames)
    {
    }

    dsp::SpscRing<float, LargePages<float>> ring; // allocated once by a helper thread (prepareMemory()), kept
    std::atomic<bool> memoryReady{false};         // release: the ring is allocated and touched
    std::atomic<bool> recording{false};
    std::atomic<bool> busy{false};    // the audio thread is inside consume()
    std::atomic<bool> refused{false}; // the current recording takes no more frames (memory full, file failed)
    std::atomic<bool> overflowed{false}; // ... because the memory was full
    std::atomic<std::int64_t> pushed{0}; // frames ever put into the ring
    std::atomic<std::int64_t> lost{0};   // frames of the current recording refused
    std::atomic<std::uint64_t> dropped{0};
    std::shared_ptr<AudioFileFactory> files;

    struct Command
    {
        enum class Kind { open, close, remove } kind;
        std::uint64_t id = 0; // open, close: the file's number
        std::string path;     // open, remove
        double rate = 0.0;    // open
        std::int64_t end = 0; // close: the frame (of pushed) the file ends before
    };
    struct Status
    {
        std::uint64_t id = 0; // the current file, set by the main thread as it starts one
        std::string error;
        bool outOfSpace = false;
        std::int64_t discarded = 0; // its frames that will never be written
        std::optional<bool> opened; // whether the writer made the file; nothing while it has not tried
    };
    double rate = kLeastSizingRate; // guarded by mutex: the rate of the last file opened

    mutable std::mutex mutex;
    std::condition_variable wake; // commands arrived, or quit
    std::condition_variable done; // a file finished, or the writer went idle
    std::deque<Command> commands;
    bool quit = false;
    bool working = false;         // the writer runs a command or drains
    std::uint64_t finishedId = 0; // the last file finished (files finish in the order they open)
    Status status;

    // writer thread only
    std::unique_ptr<AudioFileWriter> writer;
    std::uint64_t activeId = 0;
    bool active = false;                    // a file opened and not yet closed: the ring's frames are its own
    bool failed = false;                    // it could not be written: its frames are discarded
    std::optional<std::int64_t> closingEnd; // while its close drains: where the file ends
    std::int64_t popped = 0;
    std::vector<float> left, right;

    void loop();
    void run(Command& command);
    void drainTo(std::int64_t end);
    void fail(const std::string& error, bool full, std::int64_t unwritten);
};

void NodeRecorder::Core::loop()
{
    for (;;) {
        std::optional<Command> command;
        std::int64_t liveEnd = -1;
        {
            std::unique_lock lock(mutex);
            working = false;
            done.notify_all();
            if (commands.empty() && !quit && !(active && pushed.load() > popped)) {
                if (active)
                    wake.wait_for(lock, kWriterPoll);
                else // no file: nothing arrives until a command, so the writer does not wake at rest
                    wake.wait(lock, [this] { return quit || !commands.empty(); });
            }
            if (!commands.empty()) {
                command = std::move(commands.front());
                commands.pop_front();
            } else if (quit) {
                return;
            } else if (active) {
                // No close is queued, so no later file has begun: every frame up to here is this file's.
                liveEnd = pushed.load();
            }
            working = command.has_value() || liveEnd > popped;
        }
        if (command)
            run(*command);
        else if (liveEnd > popped)
            drainTo(liveEnd);
    }
}

void NodeRecorder::Core::run(Command& command)
{
    switch (command.kind) {
    case Command::Kind::open: {
        activeId = command.id;
        active = true;
        failed = false;
        // The folder is made here, on the writer, every time a file is: a folder that went (a disk
        // unplugged, a link to one not there yet) is looked for again by the next recording.
        const fs::path folder = fs::path(command.path).parent_path();
        std::error_code ec;
        fs::create_directories(folder, ec);
        std::error_code isFolder;
        std::string error;
        if (!fs::is_directory(folder, isFolder)) {
            error = "cannot make the recordings folder " + folder.string() + " (" +
                    (ec         ? ec.message()
                     : isFolder ? isFolder.message()
                                : std::string("it is not a folder")) +
                    ")";
        } else {
            writer = files->createWriterBy(command.path, AudioFileFormat{command.rate, kBusChannels},
                                           fileMark(fs::path(command.path).filename().string()), error);
            if (!writer)
                error = "cannot write in the recordings folder " + folder.string() + " (" +
                        (error.empty() ? std::string("the file could not be made") : error) + ")";
        }
        if (!writer)
            fail(error, false, 0);
        const std::lock_guard lock(mutex);
        rate = command.rate;
        if (status.id == activeId)
            status.opened = writer != nullptr;
        done.notify_all();
        break;
    }
    case Command::Kind::close: {
        closingEnd = command.end;
        drainTo(command.end);
        if (writer && !writer->close() && !failed)
            fail(writer->error(), writer->outOfSpace(), 0);
        writer.reset();
        active = false;
        closingEnd.reset();
        const std::lock_guard lock(mutex);
        finishedId = command.id;
        done.notify_all();
        break;
    }
    case Command::Kind::remove: {
        std::error_code ec;
        fs::remove(command.path, ec);
        break;
    }
    }
}

void NodeRecorder::Core::drainTo(std::int64_t end)
{
    while (popped < end) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(end - popped, kDrainFrames));
        const std::size_t got = ring.popSomeInterleaved(left.data(), right.data(), want);
        if (got == 0)
            return; // cannot happen: every frame counted in pushed is in the ring
        popped += static_cast<std::int64_t>(got);
        if (!writer || failed)
            continue; // counted as discarded when the file failed
        const float* channels[kBusChannels] = {left.data(), right.data()};
        if (!writer->write(channels, static_cast<std::int64_t>(got)))
            fail(writer->error(), writer->outOfSpace(), static_cast<std::int64_t>(got));
    }
}

// The active file cannot be written. A recording still running into it takes no more frames (so nothing is
// spliced in after the gap), and what waits in memory for it is counted as never written before the error
// is told, so that recordedDuration() then matches the file.
void NodeRecorder::Core::fail(const std::string& error, bool full, std::int64_t unwritten)
{
    std::unique_lock lock(mutex);
    failed = true;
    const auto close = std::find_if(commands.begin(), commands.end(), [this](const Command& c) {
        return c.kind == Command::Kind::close && c.id == activeId;
    });
    std::int64_t end = 0;
    if (closingEnd) {
        end = *closingEnd;
    } else if (close != commands.end()) {
        end = close->end;
    } else {
        // Still recording (or about to): holding the mutex keeps a next file from starting meanwhile.
        refused.store(true);
        while (busy.load())
            std::this_thread::yield();
        end = pushed.load();
    }
    if (status.id != activeId)
        return; // the main thread has moved on to a later file
    status.error = error.empty() ? std::string("the recording file could not be written") : error;
    status.outOfSpace = full;
    status.discarded += unwritten + std::max<std::int64_t>(0, end - popped);
}

namespace {

// The files this process's recorders have named, each with its number in the order named.
struct NamedFiles
{
    std::mutex mutex;
    std::map<std::string, std::uint64_t> numbers;
    std::uint64_t count = 0;
};

NamedFiles& namedFiles()
{
    static NamedFiles named;
    return named;
}

} // namespace

bool NodeRecorder::namedSince(const std::string& fileName, std::uint64_t from)
{
    NamedFiles& named = namedFiles();
    const std::lock_guard lock(named.mutex);
    const auto found = named.numbers.find(fileName);
    return found != named.numbers.end() && found->second >= from;
}

std::uint64_t NodeRecorder::filesNamed()
{
    NamedFiles& named = namedFiles();
    const std::lock_guard lock(named.mutex);
    return named.count;
}

// Every recorder's writer state made in this process, for finishAllWriters().
std::mutex& NodeRecorder::writersMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<std::weak_ptr<NodeRecorder::Core>>& NodeRecorder::writers()
{
    static std::vector<std::weak_ptr<Core>> cores;
    return cores;
}

class NodeRecorder::Sink final : public OutputSink
{
public:
    explicit Sink(std::shared_ptr<Core> core) : core_(std::move(core)) {}
    void consume(const float* const* channels, int numFrames, std::int64_t) noexcept override
    {
        Core& c = *core_;
        c.busy.store(true); // sequentially consistent with stop() and fail(): see there
        if (c.recording.load()) {
            const auto frames = static_cast<std::size_t>(numFrames);
            if (c.refused.load()) {
                c.lost.fetch_add(numFrames, std::memory_order_relaxed);
            } else if (c.ring.pushAllInterleaved(channels[0], channels[1], frames)) {
                c.pushed.fetch_add(numFrames);
            } else {
                // The disk has not taken the audio for as long as the memory holds: the recording ends here.
                c.overflowed.store(true);
                c.refused.store(true);
                c.lost.fetch_add(numFrames, std::memory_order_relaxed);
                c.dropped.fetch_add(frames, std::memory_order_relaxed);
            }
        }
        c.busy.store(false);
    }

private:
    std::shared_ptr<Core> core_;
};

std::string NodeRecorder::fileMark(const std::string& fileName)
{
    return std::string(kFileCreator) + ' ' + fileName;
}

std::shared_ptr<NodeRecorder> NodeRecorder::make(std::shared_ptr<Node> node, const std::string& directory,
                                                 std::shared_ptr<AudioFileFactory> files,
                                                 bool deleteFilesOnDiscard, std::string& error)
{
    if (!node || !files) {
        error = "a recorder needs a node and audio file support";
        return nullptr;
    }
    // The folder is the writer's to make (see Core::run): nothing here touches the disk.
    return std::shared_ptr<NodeRecorder>(
        new NodeRecorder(std::move(node), directory, std::move(files), deleteFilesOnDiscard));
}

NodeRecorder::NodeRecorder(std::shared_ptr<Node> node, std::string directory,
                           std::shared_ptr<AudioFileFactory> files, bool deleteFilesOnDiscard)
    : node_(std::move(node)), directory_(std::move(directory)), deleteOnDiscard_(deleteFilesOnDiscard)
{
    // Sized for the faster of the rates the graph may run at (a power of two, as the ring has it).
    const double sizingRate = std::max({node_->sampleRate(), Settings::sampleRate(), kLeastSizingRate});
    const auto least = static_cast<std::size_t>(std::ceil(sizingRate * kMemorySeconds));
    while (memoryFrames_ < least)
        memoryFrames_ <<= 1;
    core_ = std::make_shared<Core>(std::move(files));
    {
        const std::lock_guard lock(writersMutex());
        auto& cores = writers();
        cores.erase(std::remove_if(cores.begin(), cores.end(), [](const auto& c) { return c.expired(); }),
                    cores.end());
        cores.push_back(core_);
    }
    sink_ = std::make_shared<Sink>(core_);
    node_->addSink(sink_);
    // The writer ends by itself once told to, after what it was asked to do: going away never waits on it.
    std::thread([core = core_] { core->loop(); }).detach();
}

NodeRecorder::~NodeRecorder()
{
    stop();
    removeOwnedFiles();
    node_->removeSink(sink_);
    {
        const std::lock_guard lock(core_->mutex);
        core_->quit = true;
    }
    core_->wake.notify_all();
}

void NodeRecorder::removeOwnedFiles()
{
    if (!deleteOnDiscard_ || owned_.empty())
        return;
    {
        const std::lock_guard lock(core_->mutex);
        for (const auto& path : owned_)
            core_->commands.push_back({Core::Command::Kind::remove, 0, path, 0.0, 0});
    }
    owned_.clear();
    core_->wake.notify_all();
}

bool NodeRecorder::shutDown(int timeoutMs)
{
    stop();
    removeOwnedFiles();
    return waitUntilIdle(timeoutMs);
}

void NodeRecorder::prepareMemory()
{
    if (memoryAsked_)
        return;
    memoryAsked_ = true;
    // A helper of its own rather than the writer: the writer may be waiting on a stalled disk. Neither the
    // audio thread (not recording until the memory is ready) nor the writer (nothing pushed yet) touches
    // the ring meanwhile.
    std::thread([core = core_, values = memoryFrames_ * kBusChannels] {
        core->ring.reset(values);
        {
            const std::lock_guard lock(core->mutex);
            core->memoryReady.store(true, std::memory_order_release);
        }
        core->done.notify_all();
    }).detach();
}

bool NodeRecorder::isMemoryReady() const
{
    return core_->memoryReady.load(std::memory_order_acquire);
}

bool NodeRecorder::startFile(std::string& error)
{
    prepareMemory();
    if (!isMemoryReady()) {
        // Only a recording asked for within moments of the first prepareMemory() comes here: the wait is
        // for memory being touched, never for a disk.
        std::unique_lock lock(core_->mutex);
        if (!core_->done.wait_for(lock, kMemoryWait, [this] { return isMemoryReady(); })) {
            error = "the recorder's memory is not ready yet";
            return false;
        }
    }
    const auto stamp = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    std::uint64_t number = 0;
    {
        // Noted before the writer is asked to create it.
        NamedFiles& named = namedFiles();
        const std::lock_guard lock(named.mutex);
        number = named.count++;
        const std::string fileName =
            "recording-" + std::to_string(stamp) + "-" + std::to_string(number) + ".caf";
        named.numbers[fileName] = number;
        path_ = (fs::path(directory_) / fileName).string();
    }
    rate_ = node_->sampleRate() > 0.0 ? node_->sampleRate() : Settings::sampleRate();
    owned_.push_back(path_);
    fileId_ = number + 1; // unique across recorders; only its order within this recorder matters
    fileOpen_ = true;
    // Not recording: the audio thread leaves these alone until record() starts it.
    fileStartFrame_ = core_->pushed.load();
    {
        const std::lock_guard lock(core_->mutex);
        core_->refused.store(false);
        core_->overflowed.store(false);
        core_->lost.store(0);
        core_->status = Core::Status{fileId_, {}, false, 0, std::nullopt};
        core_->commands.push_back({Core::Command::Kind::open, fileId_, path_, rate_, 0});
    }
    core_->wake.notify_all();
    return true;
}

void NodeRecorder::dropFile()
{
    stop();
    if (!path_.empty() && std::find(owned_.begin(), owned_.end(), path_) != owned_.end()) {
        owned_.erase(std::remove(owned_.begin(), owned_.end(), path_), owned_.end());
        {
            const std::lock_guard lock(core_->mutex);
            core_->commands.push_back({Core::Command::Kind::remove, 0, path_, 0.0, 0});
        }
        core_->wake.notify_all();
    }
    path_.clear();
}

bool NodeRecorder::reset(std::string& error)
{
    dropFile();
    return startFile(error);
}

bool NodeRecorder::record(std::string& error)
{
    if (core_->recording.load())
        return true;
    if (!fileOpen_ && !startFile(error))
        return false;
    core_->recording.store(true);
    if (recordStarted_)
        recordStarted_();
    return true;
}

void NodeRecorder::stop()
{
    // A block that saw `recording` still true finishes its push within microseconds; after busy drops,
    // nothing more arrives, and pushed holds this file's last frame.
    if (core_->recording.exchange(false))
        while (core_->busy.load())
            std::this_thread::yield();
    if (!fileOpen_)
        return;
    fileOpen_ = false;
    {
        const std::lock_guard lock(core_->mutex);
        core_->commands.push_back({Core::Command::Kind::close, fileId_, {}, 0.0, core_->pushed.load()});
    }
    core_->wake.notify_all();
}

bool NodeRecorder::isRecording() const
{
    return core_->recording.load();
}

double NodeRecorder::recordedDuration() const
{
    if (path_.empty())
        return 0.0;
    std::int64_t discarded = 0;
    {
        const std::lock_guard lock(core_->mutex);
        if (core_->status.id == fileId_)
            discarded = core_->status.discarded;
    }
    const std::int64_t frames = core_->pushed.load() - fileStartFrame_ - discarded;
    return static_cast<double>(std::max<std::int64_t>(0, frames)) / rate_;
}

std::optional<std::string> NodeRecorder::audioFile() const
{
    if (path_.empty())
        return std::nullopt;
    return path_;
}

void NodeRecorder::releaseFile(const std::string& path)
{
    owned_.erase(std::remove(owned_.begin(), owned_.end(), path), owned_.end());
}

std::uint64_t NodeRecorder::droppedFrames() const
{
    return core_->dropped.load();
}

bool NodeRecorder::overflowed() const
{
    return !path_.empty() && core_->overflowed.load();
}

double NodeRecorder::lostSeconds() const
{
    return path_.empty() ? 0.0 : static_cast<double>(core_->lost.load()) / rate_;
}

double NodeRecorder::memorySeconds() const
{
    return static_cast<double>(memoryFrames_) / rate_;
}

std::string NodeRecorder::lastError() const
{
    const std::lock_guard lock(core_->mutex);
    return core_->status.id == fileId_ && !path_.empty() ? core_->status.error : std::string();
}

std::optional<bool> NodeRecorder::fileOpened() const
{
    const std::lock_guard lock(core_->mutex);
    if (path_.empty() || core_->status.id != fileId_)
        return std::nullopt;
    return core_->status.opened;
}

bool NodeRecorder::outOfSpace() const
{
    const std::lock_guard lock(core_->mutex);
    return core_->status.id == fileId_ && !path_.empty() && core_->status.outOfSpace;
}

NodeRecorder::FinishedWait NodeRecorder::finishedWait(const std::string& path) const
{
    if (path.empty() || path != path_)
        return nullptr;
    return [core = core_, id = fileId_](const std::atomic<bool>& cancel) {
        std::unique_lock lock(core->mutex);
        while (core->finishedId < id) {
            if (cancel.load())
                return false;
            core->done.wait_for(lock, kFinishedPoll);
        }
        return true;
    };
}

void NodeRecorder::finishAllWriters(const std::function<void(double secondsInMemory)>& waiting)
{
    std::vector<std::shared_ptr<Core>> cores;
    {
        const std::lock_guard lock(writersMutex());
        for (const auto& weak : writers())
            if (auto core = weak.lock())
                cores.push_back(std::move(core));
    }
    const auto idle = [](const Core& core) { return core.commands.empty() && !core.working; };
    double held = 0.0;
    bool busy = false;
    for (const auto& core : cores) {
        const std::lock_guard lock(core->mutex);
        if (idle(*core))
            continue;
        busy = true;
        if (core->memoryReady.load(std::memory_order_acquire))
            held += static_cast<double>(core->ring.readable() / kBusChannels) / core->rate;
    }
    if (!busy)
        return;
    if (waiting)
        waiting(held);
    for (const auto& core : cores) {
        std::unique_lock lock(core->mutex);
        core->done.wait(lock, [&] { return idle(*core); });
    }
}

bool NodeRecorder::waitUntilIdle(int timeoutMs) const
{
    std::unique_lock lock(core_->mutex);
    return core_->done.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [this] { return core_->commands.empty() && !core_->working; });
}

} // namespace platform::graph
