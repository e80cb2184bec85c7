#pragma once

#include <QString>

#include <optional>
#include <variant>

namespace OVBasePackage {

// One finished clip: its audio file (a temporary file that exists only while the clip's completion runs),
// where it starts on the recorder's timeline and how long it is, in seconds.
struct ClipRecording
{
    QString url;
    double startTime = 0.0;
    double duration = 0.0;
};

enum class ClipRecordingError { timingError, invalidParameters, clipIsEmpty, formatError };

// "Timing Error", "Invalid Parameters", "Clip is empty", "Invalid format".
QString localizedDescription(ClipRecordingError error);

// Why a clip ended without audio: one of the recorder's own errors, or a file error (no code) with its text.
struct ClipFailure
{
    std::optional<ClipRecordingError> code;
    QString description;

    static ClipFailure of(ClipRecordingError error) { return {error, localizedDescription(error)}; }
};

using ClipRecordingResult = std::variant<ClipRecording, ClipFailure>;

} // namespace OVBasePackage
