/*
 * An AudioFileFactory that hands creation to a CodecFileFactory and wraps each writer it returns
 * in a StallingWriter. Every create, write and close first calls Disk::pass, which blocks while
 * the disk is held. The Disk is a shared_ptr held by the factory and by every writer, so the
 * writers keep it alive after the factory is gone. One mutex guards the hold flag, the count of
 * blocked callers and the per-path frame counts.
 */
#include "tests/support/audio_files/stalling_files.h"

#include "platform/audio/codec_file_factory.h"

namespace testing_support {

namespace {

class StallingWriter final : public platform::graph::AudioFileWriter
{
public:
    StallingWriter(std::unique_ptr<platform::graph::AudioFileWriter> writer,
                   std::shared_ptr<StallingFiles::Disk> disk, std::string path)
        : writer_(std::move(writer)), disk_(std::move(disk)), path_(std::move(path))
    {
    }
    bool write(const float* const* channels, std::int64_t numFrames) override
    {
        // Passing first means a held disk stops the call before any data reaches the inner writer.
        disk_->pass();
        const bool ok = writer_->write(channels, numFrames);
        if (ok) {
            const std::lock_guard lock(disk_->mutex);
            // Frames are counted only after a successful write; two writers of the same path add
            // to one count.
            disk_->written[path_] += numFrames;
        }
        return ok;
    }
    bool close() override
    {
        disk_->pass();
        return writer_->close();
    }
    std::string error() const override { return writer_->error(); }
    bool outOfSpace() const override { return writer_->outOfSpace(); }

private:
    std::unique_ptr<platform::graph::AudioFileWriter> writer_;
    std::shared_ptr<StallingFiles::Disk> disk_;
    std::string path_;
};

} // namespace

void StallingFiles::Disk::pass()
{
    std::unique_lock lock(mutex);
    if (!held)
        return;
    // The count rises before the wait, so blocked() shows each caller sitting here; the predicate
    // makes the wait return only once held is false, whatever wakes it.
    ++blocked;
    changed.notify_all();
    changed.wait(lock, [this] { return !held; });
    --blocked;
}

StallingFiles::StallingFiles() : files_(std::make_shared<platform::audio::CodecFileFactory>()) {}

StallingFiles::~StallingFiles()
{
    release(); // a failed check never leaves a writer blocked
}

void StallingFiles::hold()
{
    const std::lock_guard lock(disk_->mutex);
    disk_->held = true;
}

void StallingFiles::release()
{
    {
        const std::lock_guard lock(disk_->mutex);
        disk_->held = false;
    }
    // The flag is cleared under the lock and the waiters are woken after it is released; each
    // re-checks held when it wakes.
    disk_->changed.notify_all();
}

int StallingFiles::blocked() const
{
    const std::lock_guard lock(disk_->mutex);
    return disk_->blocked;
}

std::int64_t StallingFiles::framesWritten(const std::string& path) const
{
    const std::lock_guard lock(disk_->mutex);
    const auto found = disk_->written.find(path);
    // A path that was never written reads as 0.
    return found == disk_->written.end() ? 0 : found->second;
}

std::unique_ptr<platform::graph::AudioFileWriter>
StallingFiles::createWriter(const std::string& path, const platform::graph::AudioFileFormat& format,
                            std::string& error)
{
    // Even opening a file stalls on a held disk; a failure from the inner factory returns nullptr
    // with its error.
    disk_->pass();
    auto writer = files_->createWriter(path, format, error);
    if (!writer)
        return nullptr;
    return std::make_unique<StallingWriter>(std::move(writer), disk_, path);
}

std::unique_ptr<platform::graph::AudioFileWriter>
StallingFiles::createWriterBy(const std::string& path, const platform::graph::AudioFileFormat& format,
                              const std::string& creator, std::string& error)
{
    disk_->pass();
    auto writer = files_->createWriterBy(path, format, creator, error);
    if (!writer)
        return nullptr;
    return std::make_unique<StallingWriter>(std::move(writer), disk_, path);
}

std::unique_ptr<platform::graph::AudioFileReader> StallingFiles::openReader(const std::string& path,
                                                                            std::string& error)
{
    // Readers are neither stalled nor counted.
    return files_->openReader(path, error);
}

} // namespace testing_support
