#pragma once

#include "platform/audio/audio_device.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>

namespace platform::audio {

// Plays one audio file (anything the FFmpeg decoder reads) on an output stream of its own. A worker thread
// decodes ahead, resampled to the stream's rate, into a ring; the stream's callback only copies from the
// ring. The stream is a device of its own (made by the maker given), never the listening engine's: a stall
// here cannot reach the live graph's callback, and the live graph's load cannot make playback stutter.
//
// Main thread, and it never waits: what the file's disk or the audio server decides (opening and reading the
// file, moving in it, opening, starting and stopping the device) runs on the app's file worker
// (platform::DiskWork), in the order asked, after any file work handed over before. What the player says
// (isPlaying, currentTime) is what was asked at once; an open's answer, a failure to play and the end of the
// file come back on the main thread through the handlers, never from a call made before the player went.
class AudioFilePlayer final
{
public:
    using DeviceMaker = std::function<std::unique_ptr<AudioDevice>()>;
    // successfully is false when decoding failed or the device went away while playing.
    using FinishedHandler = std::function<void(bool successfully)>;
    // Playback that was asked for could not start (no device, or the device refused), with the reason.
    using FailedHandler = std::function<void(const std::string& error)>;
    // An open's answer: empty when the file is open, else why it cannot be played.
    using OpenedHandler = std::function<void(const std::string& error)>;

    struct Options
    {
        double sampleRate = 48000.0; // asked of the device; the file is resampled to what it grants
        int bufferFrames = 1024;
        std::string outputDeviceId; // empty: the server's default output
    };

    explicit AudioFilePlayer(DeviceMaker makeDevice);
    AudioFilePlayer(DeviceMaker makeDevice, Options options);
    // Lets the device go on the worker, after what was asked before; never waits for it.
    ~AudioFilePlayer();
    AudioFilePlayer(const AudioFilePlayer&) = delete;
    AudioFilePlayer& operator=(const AudioFilePlayer&) = delete;

    // Opens the file for playing from position seconds (stopping what played before); opened(error) follows.
    // The device is opened only when playback first starts.
    void open(const std::string& path, double position, OpenedHandler opened);
    // Whether the last open answered that the file is open.
    bool isOpen() const { return open_; }

    // Starts or resumes playing from the current time; once playback has reached the end (and the time was
    // not moved back since) it starts over. A failure to start is told to the failed handler.
    void play();
    // Stops playing and keeps the position and the device; play() goes on from here.
    void pause();
    // Stops playing and lets the device go; the position is kept.
    void stop();
    bool isPlaying() const { return playing_; }

    // Seconds from the start of the file: where playback stands, or where it was last moved to while the
    // worker has not got there yet.
    double currentTime() const;
    // Moves to seconds (clamped to the file), keeping the play state.
    void setCurrentTime(double seconds);
    double duration() const { return durationSeconds_; }

    // The finished handler runs once for each time playback reaches the end of the file (or fails while
    // playing); a pause, stop, move or destruction before that cancels it.
    void setFinishedHandler(FinishedHandler handler) { finished_ = std::move(handler); }
    void setFailedHandler(FailedHandler handler) { failed_ = std::move(handler); }

    // Whether something asked has not been answered by the worker yet.
    bool isBusy() const { return pending_ > 0; }
    // The device while one is open; only while the player is not busy (tests look at what it played).
    AudioDevice* device() const;

private:
    class Core;
    struct Command;
    struct Answer;

    void send(Command command);
    unsigned nextGeneration(); // a new run: what was asked for the ones before is out of date
    void answered(const Command& command, const Answer& answer);
    void reachedEnd(unsigned generation, bool successfully);

    std::shared_ptr<Core> core_; // the worker's; shared with the work queued for it
    bool open_ = false;
    bool playing_ = false;
    bool ended_ = false;      // playback reached the end; play() starts over
    unsigned generation_ = 0; // an end reported for an older run is ignored
    double durationSeconds_ = 0.0;
    int pending_ = 0;        // commands sent and not answered
    double shownTime_ = 0.0; // what currentTime() says while pending_ > 0

    FinishedHandler finished_;
    FailedHandler failed_;
    std::unique_ptr<QObject> context_ = std::make_unique<QObject>(); // answers die with the player
};

} // namespace platform::audio
