#pragma once

#include "engine/ov_export_configuration.h"
#include "platform/core/user_defaults.h"

namespace OVBasePackage {

// The stored form of the export settings: eleven "ov.exportconfig." keys of the user-defaults store. The
// sample rate, bit depth and channel count are not stored. Main thread.
class ExportConfigurationStore
{
public:
    // Writes mode, videoquality, videoformat, audioformat, fadeinaudio, fadeinduration, fadeinvideo,
    // fadeoutaudio, fadeoutduration, fadeoutvideo, duck3db, in that order; no synchronisation is asked for.
    static void save(const OVExportConfiguration& configuration, platform::UserDefaults& store);
    // Reads them back field by field. The mode is always written: audio only when "audio" is stored and
    // audio extraction is offered, else video. Every other field changes only when its stored value has the
    // right type (and, for an enum, names a case); anything else leaves it as it was.
    static void load(OVExportConfiguration& configuration, const platform::UserDefaults& store,
                     bool showExtractAudio);

    static QString key(const char* name) { return QStringLiteral("ov.exportconfig.") + QLatin1String(name); }
};

} // namespace OVBasePackage
