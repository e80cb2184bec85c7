#pragma once

#include "platform/graph/audio_file.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace testing_support {

// The app's own audio files on a disk that can be stalled: while held, every create, write and close of a
// writer blocks until release(), as on a frozen file system, a sleeping USB disk or a lost network home.
// Counts the frames each file's writer has written. Any thread.
class StallingFiles final : public platform::graph::AudioFileFactory
{
public:
    StallingFiles();
    ~StallingFiles() override;

    void hold();
    void release();
    // Calls waiting on the held disk right now.
    int blocked() const;
    // Frames the writer of path has written so far.
    std::int64_t framesWritten(const std::string& path) const;

    std::unique_ptr<platform::graph::AudioFileWriter>
    createWriter(const std::string& path, const platform::graph::AudioFileFormat& format,
                 std::string& error) override;
    std::unique_ptr<platform::graph::AudioFileWriter>
    createWriterBy(const std::string& path, const platform::graph::AudioFileFormat& format,
                   const std::string& creator, std::string& error) override;
    std::unique_ptr<platform::graph::AudioFileReader> openReader(const std::string& path,
                                                                 std::string& error) override;

    struct Disk
    {
        void pass(); // blocks while held
        mutable std::mutex mutex;
        std::condition_variable changed;
        bool held = false;
        int blocked = 0;
        std::map<std::string, std::int64_t> written;
    };

private:
    std::shared_ptr<Disk> disk_ = std::make_shared<Disk>();
    std::shared_ptr<platform::graph::AudioFileFactory> files_;
};

} // namespace testing_support
