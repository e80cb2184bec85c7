#include "engine/recording_durations.h"

#include "platform/audio/m4a_codec.h"

#include <unordered_set>

namespace Aurivander {

std::optional<double> RecordingDurations::find(const FileIdentity& file) const
{
    const std::lock_guard lock(mutex_);
    const auto found = entries_.find({file.device, file.inode});
    if (found == entries_.end() || found->second.size != file.size ||
        found->second.modifiedNs != file.modifiedNs)
        return std::nullopt;
    return found->second.seconds;
}

double RecordingDurations::read(const QString& path, const FileIdentity& file)
{
    std::string error;
    // Read as the player reads it, so that what the list calls unplayable is what the player cannot play.
    const double seconds = platform::audio::playableSeconds(path.toStdString(), error).value_or(-1.0);
    const std::lock_guard lock(mutex_);
    ++reads_;
    if (file.inode != 0) // a file whose status could not be read is read again next time
        entries_[{file.device, file.inode}] = {file.size, file.modifiedNs, seconds};
    return seconds;
}

void RecordingDurations::keepOnly(const std::vector<FileIdentity>& files)
{
    std::unordered_set<Key, KeyHash> kept;
    kept.reserve(files.size());
    for (const FileIdentity& file : files)
        kept.insert({file.device, file.inode});
    const std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const auto& entry) { return !kept.contains(entry.first); });
}

void RecordingDurations::clear()
{
    const std::lock_guard lock(mutex_);
    entries_.clear();
}

std::size_t RecordingDurations::size() const
{
    const std::lock_guard lock(mutex_);
    return entries_.size();
}

int RecordingDurations::reads() const
{
    const std::lock_guard lock(mutex_);
    return reads_;
}

} // namespace Aurivander
