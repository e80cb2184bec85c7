/*
 * Owns each system service as a member and hands out pointers to them, valid while this object
 * lives.
 */
#include "app/system_services.h"

namespace Aurivander {

// Mail takes the URL opener, which is declared earlier and so is built first.
SystemServices::SystemServices(const platform::audio::AudioSession* session,
                               platform::audio::AudioDevice* jackDevice)
    : recordPermission_(session, jackDevice), mail_(urlOpener_)
{
}

platform::services::AppServices SystemServices::bundle()
{
    return {&pasteboard_, &urlOpener_,    &storeReview_,  &notifications_, &recordPermission_,
            &mail_,       &photoLibrary_, &musicLibrary_, &messaging_,     &onboarding_};
}

} // namespace Aurivander
