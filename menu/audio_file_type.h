#pragma once

#include <QString>

#include <optional>

namespace OVBasePackage {

// Tells an audio file's format from its first bytes, for files that arrive without a name extension. Any
// thread; reads at most a few kilobytes.
class AudioFileType
{
public:
    // Whether the file starts with a standard MIDI file header ("MThd").
    static bool fileIsMIDI(const QString& path);
    // The usual extension of the file's format: "mid", "wav", "aiff", "aifc", "caf", "m4a", "mp4", "3gp",
    // "3gp2", "amr", "ac3", "adts", "mp1", "mp2", "mp3" or "nxt". Nothing for any other content, for a file
    // too short to tell, and for a file that cannot be read. (An "sd2" file keeps its header outside the
    // data, so it cannot be told from its bytes.)
    static std::optional<QString> findFileType(const QString& path);
};

} // namespace OVBasePackage
