#pragma once

#include "platform/graph/audio_file.h"

#include <QString>

namespace OVBasePackage {

// Joins two audio files of the same rate and channel count into "<fileName>.caf" in the private temporary
// folder: the first file's frames, then the second's, stored as the first file stores its samples. files reads
// the two; a file without frames cannot be joined. fileName must be one safe file-name component. Returns the
// new file's path, or an empty path with the reason in error. Any thread but the audio thread.
QString appendAudioFiles(platform::graph::AudioFileFactory& files, const QString& firstPath,
                         const QString& secondPath, const QString& fileName, QString& error);

} // namespace OVBasePackage
