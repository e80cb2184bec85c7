#pragma once

#include "platform/services/app_services.h"

namespace Aurivander {

// What the app does once at launch: configures crash reporting and push messaging, registers for remote
// notifications and activates the onboarding service with the key of the information list (an empty key
// when there is none; a failure is printed and launch goes on). It answers none of the notification
// centre's callbacks, and its life-cycle callbacks do nothing: nothing is saved on the way to the background.
// Main thread.
class AppDelegate
{
public:
    explicit AppDelegate(const platform::services::AppServices& services) : services_(services) {}

    // Always true: nothing here can stop the launch.
    bool didFinishLaunching();
    void willResignActive() {}
    void didEnterBackground() {}
    void willEnterForeground() {}
    void didBecomeActive() {}
    void willTerminate() {}

private:
    platform::services::AppServices services_;
};

} // namespace Aurivander
