#pragma once

#include "platform/graph/audio_file.h"
#include "platform/graph/node.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::graph {

// Records a node's output (bus 0) into raw "caf" files in a folder. The audio thread pushes frames into a
// single-producer/single-consumer ring that holds at least kMemorySeconds; the recorder's writer thread
// drains it into the file and does every other file operation too (create, close, delete), so a slow or
// stalled disk costs neither the microphone nor the caller: the audio waits in memory until the disk takes
// it. Should the memory fill anyway, the recording is cut there: later frames are refused (never spliced
// in after a gap) and overflowed() says so, for the owner to end the recording.
//
// The memory is allocated by the main thread at the first recording and kept. Main thread for everything
// but what is marked otherwise; nothing but the two waits at the end ever waits on the disk.
class NodeRecorder
{
public:
    // The least the memory holds at the recorder's rate before a stalled disk costs audio.
    static constexpr double kMemorySeconds = 60.0;
    // Written as the creator of every file the recorder makes: what tells its raw files from anyone else's.
    static constexpr const char* kFileCreator = "Aurivander recorder";

    // Fails (null, with a reason) when the folder cannot be made or written. With deleteFilesOnDiscard the
    // files this recorder wrote are deleted when it is destroyed, except those handed over with
    // releaseFile().
    static std::shared_ptr<NodeRecorder> make(std::shared_ptr<Node> node, const std::string& directory,
                                              std::shared_ptr<AudioFileFactory> files,
                                              bool deleteFilesOnDiscard, std::string& error);
    // Never waits: hands what is still to write (and to delete) to the writer thread, which ends once it
    // is done.
    ~NodeRecorder();
    NodeRecorder(const NodeRecorder&) = delete;
    NodeRecorder& operator=(const NodeRecorder&) = delete;

    // Stops, drops the current file (deleted unless released) and names a new one, which the writer
    // creates. False (with a reason) when the recording folder is not a folder.
    bool reset(std::string& error);
    // Starts recording into the current file (naming a new one when the last has been finished).
    bool record(std::string& error);
    // main thread: called by record() once a recording has started, so that the owner of a paused device
    // runs it for the recording at once
    void setRecordStartedHandler(std::function<void()> handler) { recordStarted_ = std::move(handler); }
    // Stops at once; the writer finishes the file with every recorded frame in the background (see
    // finishedWait()).
    void stop();
    // Stops and drops the current file (deleted unless released); the next record() starts a new one.
    void dropFile();
    bool isRecording() const;
    // Seconds of audio in the current file, written or waiting in memory for the disk.
    double recordedDuration() const;
    std::optional<std::string> audioFile() const; // path of the current file
    // The caller takes over the file: it survives reset() and the recorder's end.
    void releaseFile(const std::string& path);
    // Frames the full memory refused, over the recorder's life.
    std::uint64_t droppedFrames() const;
    // The current recording filled the memory before the disk took it: it ends at that frame.
    bool overflowed() const;
    // Seconds of the current recording refused after an overflow or a write failure (until stop()).
    double lostSeconds() const;
    // What the memory holds at the recorder's rate, in seconds (at least kMemorySeconds).
    double memorySeconds() const;
    // Why the current file could not be written (frames after it are not recorded), empty while all is
    // well; outOfSpace() tells whether the file system had no room.
    std::string lastError() const;
    bool outOfSpace() const;

    // Waits until the writer has finished the file at path (every recorded frame written and the file
    // closed, or its failure known), or until cancel is set (false). Any thread but the audio thread; the
    // returned function may outlive the recorder. Null for a path this recorder does not write.
    using FinishedWait = std::function<bool(const std::atomic<bool>& cancel)>;
    FinishedWait finishedWait(const std::string& path) const;
    // Waits up to timeoutMs for the writer to have done everything asked of it so far (tests, tools).
    bool waitUntilIdle(int timeoutMs) const;
    // For going away: stops, deletes the files it still owns (with deleteFilesOnDiscard) and waits up to
    // timeoutMs for the writer to have done it all; false when the disk has not taken everything by then.
    bool shutDown(int timeoutMs);

private:
    class Sink;
    struct Core;
    NodeRecorder(std::shared_ptr<Node> node, std::string directory, std::shared_ptr<AudioFileFactory> files,
                 bool deleteFilesOnDiscard);
    bool startFile(std::string& error);
    void removeOwnedFiles();

    std::shared_ptr<Node> node_;
    std::string directory_;
    bool deleteOnDiscard_;
    std::shared_ptr<Core> core_;
    std::shared_ptr<Sink> sink_;
    // main thread only
    double rate_ = 48000.0;
    std::string path_;
    std::uint64_t fileId_ = 0; // the current file's number, 0 for none
    std::function<void()> recordStarted_;
    bool fileOpen_ = false;    // asked to open and not yet to close
    std::int64_t fileStartFrame_ = 0;
    std::vector<std::string> owned_;
    std::size_t memoryFrames_ = 1; // what the ring holds once allocated
};

} // namespace platform::graph
