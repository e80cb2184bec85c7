/*
 * Maps each recorder error to the English text that ClipFailure::of stores beside it.
 */
#include "engine/clip_recording.h"

namespace OVBasePackage {

QString localizedDescription(ClipRecordingError error)
{
    switch (error) {
    case ClipRecordingError::timingError:
        return QStringLiteral("Timing Error");
    case ClipRecordingError::invalidParameters:
        return QStringLiteral("Invalid Parameters");
    case ClipRecordingError::clipIsEmpty:
        return QStringLiteral("Clip is empty");
    case ClipRecordingError::formatError:
        return QStringLiteral("Invalid format");
    }
    // Reached only by a value outside the four named cases, which gets an empty text.
    return {};
}

} // namespace OVBasePackage
