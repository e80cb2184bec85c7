#include "engine/config.h"

#include "platform/graph/mixer.h"

#include <algorithm>
#include <cmath>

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
    const double gain = platform::UserDefaults::standard().doubleValue(key).value_or(2.0);
    // Not a gain the booster can have (not a number, below 0, above its maximum): refused, not clamped.
    if (!std::isfinite(gain) || gain < 0.0 || gain > static_cast<double>(platform::graph::Fader::kMaxGain))
        return 2.0;
    return gain;
}

} // namespace Aurivander
