/*
 * Gives each button case its English title, which viewDidLoad passes through baseText as the key
 * of the localised text. Both transcription cases share one title; every other case has its own.
 */
#include "export/ov_published_button_config.h"

namespace OVBasePackage {

QString buttonTitle(OVPublishedButtonConfig config)
{
    switch (config) {
    case OVPublishedButtonConfig::oskira:
        return QStringLiteral("Generate AI Video w/ Oskira");
    case OVPublishedButtonConfig::denoira:
        return QStringLiteral("Denoise w/ Denoira");
    case OVPublishedButtonConfig::polivant:
        return QStringLiteral("Master w/ Polivant");
    case OVPublishedButtonConfig::tamberly:
        return QStringLiteral("Add Reverb w/ Tamberly");
    case OVPublishedButtonConfig::lumbrose:
        return QStringLiteral("Add Reverb w/ Lumbrose");
    case OVPublishedButtonConfig::glanzet:
        return QStringLiteral("EQ with Glanzet");
    case OVPublishedButtonConfig::trevannamultitrack:
        return QStringLiteral("Export to Trevanna MultiTrack");
    case OVPublishedButtonConfig::trevanna:
        return QStringLiteral("Export to Trevanna");
    case OVPublishedButtonConfig::trevannavideo:
        return QStringLiteral("Export to Trevanna Video");
    case OVPublishedButtonConfig::trevannacamera:
        return QStringLiteral("Export to Trevanna Camera");
    case OVPublishedButtonConfig::aurivander:
        return QStringLiteral("Export to Aurivander");
    case OVPublishedButtonConfig::share:
        return QStringLiteral("Share");
    case OVPublishedButtonConfig::saveToDisk:
        return QStringLiteral("Save to Files");
    case OVPublishedButtonConfig::saveInPhotos:
        return QStringLiteral("Save in Photos");
    case OVPublishedButtonConfig::transcribeFromAudio:
    case OVPublishedButtonConfig::transcribeFromVideo:
        return QStringLiteral("Transcribe to Text");
    }
    // Reached only for a value outside the listed cases, for example an integer cast to the enum;
    // the button then gets an empty title.
    return {};
}

} // namespace OVBasePackage
