#pragma once

#include <QString>

#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace Aurivander {

// Which file a duration was read from and the state it was in. A renamed file is the same file (device and
// inode); a file whose size or last change differs is read again.
struct FileIdentity
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0; // nanoseconds since the epoch

    bool operator==(const FileIdentity&) const = default;
};

// The recordings' durations as read from their files' headers, remembered for each file as long as its size
// and last change stay the same: listing the recordings again reads no file that has not changed. Any thread.
class RecordingDurations
{
public:
    // The remembered duration of file, in seconds; nothing when it was never read or has changed since.
    std::optional<double> find(const FileIdentity& file) const;
    // Reads the duration at path (-1, Recording::kUnplayable, when the file cannot be read as audio) and
    // remembers it for file.
    double read(const QString& path, const FileIdentity& file);
    // Forgets every file but these (the ones a listing found), so deleted files leave nothing behind.
    void keepOnly(const std::vector<FileIdentity>& files);
    void clear();
    std::size_t size() const;
    // How many files have been read (not found remembered) since this cache was made.
    int reads() const;

private:
    struct Key
    {
        std::uint64_t device;
        std::uint64_t inode;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash
    {
        std::size_t operator()(const Key& key) const noexcept
        {
            return std::hash<std::uint64_t>()(key.inode * 31 + key.device);
        }
    };
    struct Entry
    {
        std::int64_t size;
        std::int64_t modifiedNs;
        double seconds;
    };

    mutable std::mutex mutex_;
    std::unordered_map<Key, Entry, KeyHash> entries_;
    int reads_ = 0;
};

} // namespace Aurivander
