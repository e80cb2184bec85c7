#include "engine/time_text.h"

#include <cmath>

namespace Aurivander {

QString clockText(double seconds)
{
    return clockText(seconds, std::isfinite(seconds) && seconds >= 3600.0);
}

QString clockText(double seconds, bool withHours)
{
    if (!std::isfinite(seconds) || seconds < 0.0)
        seconds = 0.0;
    if (seconds > kMaxKnownSeconds) // (and no whole number of seconds past what a long long holds)
        return withHours ? QStringLiteral("--:--:--") : QStringLiteral("--:--");
    // Whole seconds first, so that 3599.9999 and 3600 fall on either side of the hour cleanly.
    const auto whole = static_cast<long long>(std::floor(seconds));
    const long long h = whole / 3600;
    const long long m = (whole % 3600) / 60;
    const long long s = whole % 60;
    auto two = [](long long v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (withHours)
        return two(h) + QLatin1Char(':') + two(m) + QLatin1Char(':') + two(s);
    return two(m) + QLatin1Char(':') + two(s);
}

} // namespace Aurivander
