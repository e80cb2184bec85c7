#include "engine/config.h"

namespace Aurivander {

std::optional<QString> Config::onboardingKey()
{
    return infoPlistString(kOnboardingKeyName);
}

std::optional<QString> Config::backendKey()
{
    return infoPlistString(QStringLiteral("OVBACKEND_KEY"));
}

std::optional<QString> Config::infoPlistString(const QString& key)
{
    return platform::InfoList::main().string(key);
}

double Config::lastUsedLeftGain()
{
    return storedGain(QStringLiteral("LastUsedLeftGain"));
}

double Config::lastUsedRightGain()
{
    return storedGain(QStringLiteral("LastUsedRightGain"));
}

double Config::storedGain(const QString& key)
{
    return platform::UserDefaults::standard().doubleValue(key).value_or(2.0);
}

} // namespace Aurivander
