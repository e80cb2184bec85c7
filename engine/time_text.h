#pragma once

#include <QString>

namespace Aurivander {

// A length of time as the screens and the recordings list show it: "mm:ss" below one hour, "hh:mm:ss" from
// one hour on (exactly one hour is "01:00:00"). Seconds are cut, not rounded, so the text never runs ahead of
// the time; a negative or non-finite time shows "00:00". A time beyond kMaxKnownSeconds (a file's header
// claiming centuries) is none a recording has: it shows as unknown, "--:--:--".
constexpr double kMaxKnownSeconds = 100000.0 * 3600.0;
QString clockText(double seconds);
// The same with the hours shown or left out whatever the time (texts shown side by side share one form).
QString clockText(double seconds, bool withHours);

} // namespace Aurivander
