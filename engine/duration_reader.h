#pragma once

#include "engine/recording_durations.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {
class Dispatcher;
}

namespace Aurivander {

// Reads the recordings' durations that the cache lacks on a worker thread of its own, in the order asked (a
// list asks for its top rows first), and hands them to the dispatcher's thread in batches: a first one at
// once, then every few dozen files. A new read() replaces what has not been read yet. Going away stops the
// worker after the file it reads; nothing is delivered after that.
//
// Threads: construction, read(), isIdle() and destruction on the dispatcher's thread (the main thread), where
// the deliveries arrive too.
class DurationReader
{
public:
    struct Request
    {
        QString url;  // the recording the duration is for
        QString path; // the file to read (a converting recording's raw audio)
        FileIdentity file;
    };
    struct Result
    {
        QString url;
        FileIdentity file;
        double seconds;
    };
    using Delivery = std::function<void(const std::vector<Result>&)>;

    DurationReader(std::shared_ptr<RecordingDurations> durations, platform::Dispatcher& dispatcher,
                   Delivery delivered);
    ~DurationReader();
    DurationReader(const DurationReader&) = delete;
    DurationReader& operator=(const DurationReader&) = delete;

    void read(std::vector<Request> requests);
    // Whether everything asked has been delivered.
    bool isIdle() const { return undelivered_ == 0; }

private:
    void run();

    std::shared_ptr<RecordingDurations> durations_;
    platform::Dispatcher* dispatcher_;
    Delivery delivered_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Request> queue_;    // guarded by mutex_
    bool stopping_ = false;        // guarded by mutex_
    std::uint64_t generation_ = 0; // guarded by mutex_: bumped by each read(), so older batches are dropped
    std::size_t undelivered_ = 0;  // main thread: requests of the current generation not delivered yet
    std::uint64_t delivering_ = 0; // main thread: the generation whose batches count
    std::thread worker_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace Aurivander
