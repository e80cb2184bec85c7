#pragma once

#include "platform/graph/audio_file.h"
#include "platform/graph/node.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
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
// The memory is allocated and touched by a helper thread when prepareMemory() asks for it (when the graph
// is set up, so that a recording takes audio from its first frame), and kept. The recorder's folder is made
// by the writer as it creates each file: nothing the main thread calls touches the disk. Main thread for
// everything but what is marked otherwise; nothing but the waits at the end ever waits on the disk.
class NodeRecorder
{
public:
    // The least the memory holds at the recorder's rate before a stalled disk costs audio.
    static constexpr double kMemorySeconds = 60.0;
    // Written as the creator of every file the recorder makes: what tells its raw files from anyone else's.
    static constexpr const char* kFileCreator = "Aurivander recorder";
    // The creator written into the file named fileName (its last path component): kFileCreator, a blank and
    // that name. A copy of the file under another name carries a mark that is not its own. Any thread but
    // the audio thread.
    static std::string fileMark(const std::string& fileName);
    // Whether a recorder of this process named a file fileName (its last path component) as the number
    // `from` of this process's files or later (see filesNamed()). A file is named before the writer creates
    // it, so one of a run that began at `from` is never taken for one an earlier run left. Any thread but
    // the audio thread.
    static bool namedSince(const std::string& fileName, std::uint64_t from);
    // How many files this process's recorders have named so far. Any thread but the audio thread.
    static std::uint64_t filesNamed();

    // Fails (null, with a reason) without a node or file support; whether the folder can be made and
    // written is known once the first file is (see fileOpened()). With deleteFilesOnDiscard the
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

    // Has the memory allocated and touched off this thread, once; later calls do nothing.
    void prepareMemory();
    bool isMemoryReady() const; // any thread
    // Stops, drops the current file (deleted unless released) and names a new one, which the writer
    // creates (making the folder first). False (with a reason) only when the memory asked for just now is
    // not ready within a bound.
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
    // Whether the writer made the current file (and its folder): nothing while it has not got that far (a
    // stalled disk), false when it could not (lastError() says why).
    std::optional<bool> fileOpened() const;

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
    // For the end of the process: waits, with no bound, until the writers of every recorder made in this
    // process have done all that was asked of them, so that audio held in memory reaches the disk when it
    // comes back. Before waiting, tells `waiting` the seconds of audio still in memory. Any thread.
    static void finishAllWriters(const std::function<void(double secondsInMemory)>& waiting);

private:
    class Sink;
    struct Core;
    NodeRecorder(std::shared_ptr<Node> node, std::string directory, std::shared_ptr<AudioFileFactory> files,
                 bool deleteFilesOnDiscard);
    bool startFile(std::string& error);
    static std::mutex& writersMutex();
    static std::vector<std::weak_ptr<Core>>& writers();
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
    bool memoryAsked_ = false;
};

} // namespace platform::graph
