#include "app/app_delegate.h"

#include "engine/config.h"
#include "platform/core/console.h"
#include "platform/services/startup_services.h"

namespace Aurivander {

bool AppDelegate::didFinishLaunching()
{
    using platform::services::required;
    auto& messaging = required(services_.messaging, "messaging");
    messaging.configure();
    // The notification centre would be told its delegate here; the app answers none of its callbacks.
    messaging.registerForRemoteNotifications();
    // The key comes from the information list only (the user's own Info.json or the environment) and is
    // never printed; only the service's error description is.
    const QString key = Config::onboardingKey().value_or(QString());
    if (const auto error = required(services_.onboarding, "onboarding").activate(key))
        platform::Console::print(QStringLiteral("Error while activating onboarding: ") + *error);
    return true;
}

} // namespace Aurivander
