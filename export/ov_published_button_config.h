#pragma once

#include <QString>

namespace OVBasePackage {

// The two forms of the result screen.
enum class OVPublishedType { audio, video };

// The buttons a result screen can offer, in this order.
enum class OVPublishedButtonConfig {
    oskira,
    denoira,
    polivant,
    tamberly,
    lumbrose,
    glanzet,
    trevannamultitrack,
    trevanna,
    trevannavideo,
    trevannacamera,
    aurivander,
    share,
    saveToDisk,
    saveInPhotos,
    transcribeFromAudio,
    transcribeFromVideo,
};

// The button's title (the English key of the localised text).
QString buttonTitle(OVPublishedButtonConfig config);

} // namespace OVBasePackage
