#pragma once

#include "platform/dsp/spsc_ring.h"
#include "platform/graph/audio_file.h"
#include "platform/graph/node.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform::graph {

// Records a node's output (bus 0) into raw "caf" files in a folder. The audio thread pushes frames into a
// single-producer/single-consumer ring; the recorder's writer thread drains it into the file. A full ring
// drops frames and counts them. Main thread for everything but the accessors marked otherwise.
class NodeRecorder
{
public:
    // Written as the creator of every file the recorder makes: what tells its raw files from anyone else's.
    static constexpr const char* kFileCreator = "Aurivander recorder";

    // Fails (null, with a reason) when the folder cannot be made or written. With deleteFilesOnDiscard the
    // files this recorder wrote are deleted when it is destroyed, except those handed over with
    // releaseFile().
    static std::shared_ptr<NodeRecorder> make(std::shared_ptr<Node> node, const std::string& directory,
                                              std::shared_ptr<AudioFileFactory> files,
                                              bool deleteFilesOnDiscard, std::string& error);
    ~NodeRecorder();
    NodeRecorder(const NodeRecorder&) = delete;
    NodeRecorder& operator=(const NodeRecorder&) = delete;

    // Stops, drops the current file (deleted unless released) and opens a new one.
    bool reset(std::string& error);
    // Starts recording into the current file (opening one when there is none).
    bool record(std::string& error);
    // Stops and finishes the file; returns once every recorded frame is written.
    void stop();
    bool isRecording() const { return shared_->recording.load(); }
    double recordedDuration() const;              // seconds in the current file
    std::optional<std::string> audioFile() const; // path of the current file
    // The caller takes over the file: it survives reset() and the recorder's end.
    void releaseFile(const std::string& path);
    std::uint64_t droppedFrames() const { return shared_->dropped.load(); }
    // Why the current file could not be written (frames after it are dropped), empty while all is well;
    // outOfSpace() tells whether the file system had no room.
    std::string lastError() const;
    bool outOfSpace() const;

private:
    class Sink;
    NodeRecorder(std::shared_ptr<Node> node, std::string directory, std::shared_ptr<AudioFileFactory> files,
                 bool deleteFilesOnDiscard);
    bool openFile(std::string& error);
    void closeFile();
    void writerLoop();
    void drain();

    std::shared_ptr<Node> node_;
    std::string directory_;
    std::shared_ptr<AudioFileFactory> files_;
    bool deleteOnDiscard_;
    // What the audio thread touches; shared with the sink, which the plan may hold a little longer.
    struct Shared
    {
        explicit Shared(std::size_t capacity) : ring(capacity) {}
        dsp::SpscRing<float> ring;
        std::atomic<bool> recording{false};
        std::atomic<bool> busy{false};
        std::atomic<std::uint64_t> dropped{0};
    };
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<Sink> sink_;
    std::atomic<std::int64_t> framesWritten_{0};
    double rate_ = 48000.0;

    mutable std::mutex mutex_; // main thread <-> writer thread only
    std::condition_variable wake_;
    std::unique_ptr<AudioFileWriter> writer_;
    std::string path_;
    std::vector<std::string> owned_;
    std::string error_;
    bool outOfSpace_ = false;
    std::vector<float> scratch_, left_, right_;
    bool quit_ = false;
    std::thread thread_;
};

} // namespace platform::graph
