#pragma once

#include "platform/services/app_services.h"

namespace OVBasePackage {
struct OVMenuConfiguration;
}

namespace Aurivander {

class OVAudioEngine;

// The side menu as this app configures it: the edition, the app's name and store identifiers, the maker's
// links, no custom rows, and the recommendation text and image.
OVBasePackage::OVMenuConfiguration appMenuConfiguration();

// Registers every screen of the app with the storyboard registry under the names of screens/storyboard_ids.h:
// the launch storyboard, the main storyboard (the one main screen first, the recordings list, the player),
// the side menu, the promotion (made only when it is due) and the transcription screen. The engine and the
// services must outlive every screen made. Main thread.
void registerAppStoryboards(OVAudioEngine& engine, const platform::services::AppServices& services);

} // namespace Aurivander
