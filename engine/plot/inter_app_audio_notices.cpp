/*
 * Holds the process's single notice emitter, built on first use.
 */
#include "engine/plot/inter_app_audio_notices.h"

namespace OVBasePackage {

InterAppAudioNotices& InterAppAudioNotices::instance()
{
    static InterAppAudioNotices notices;
    return notices;
}

} // namespace OVBasePackage
