#pragma once

#include "app/session_record_permission.h"
#include "platform/services/app_services.h"
#include "platform/services/services.h"
#include "platform/services/startup_services.h"
#include "platform/ui/pasteboard.h"
#include "platform/ui/url_opener.h"

namespace platform::audio {
class AudioDevice;
class AudioSession;
} // namespace platform::audio

namespace Aurivander {

// The system's services, owned in one place for the life of the program and handed out as the app's bundle.
// Main thread.
class SystemServices
{
public:
    // jackDevice: the device when the audio goes through JACK, else null.
    SystemServices(const platform::audio::AudioSession* session, platform::audio::AudioDevice* jackDevice);
    platform::services::AppServices bundle();

private:
    platform::ui::SystemPasteboard pasteboard_;
    platform::ui::SystemUrlOpener urlOpener_;
    platform::services::ConsoleStoreReview storeReview_;
    platform::services::DesktopNotifications notifications_;
    SessionRecordPermission recordPermission_;
    platform::services::DesktopMail mail_;
    platform::services::FolderPhotoLibrary photoLibrary_;
    platform::services::FolderMusicLibrary musicLibrary_;
    platform::services::StandInMessagingPlatform messaging_;
    platform::services::StandInOnboarding onboarding_;
};

} // namespace Aurivander
