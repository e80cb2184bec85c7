/*
 * Decides from the stored showing count whether the sibling-app promotion is due, and records a
 * showing as a date and a count in the user defaults.
 */
#include "menu/promotion_rule.h"

#include "platform/core/console.h"
#include "platform/core/user_defaults.h"

#include <QDateTime>

namespace OVBasePackage {

using platform::Console;
using platform::UserDefaults;

qint64 PromotionRule::shownCount()
{
    return UserDefaults::standard().integerValue(QLatin1String(kCountKey)).value_or(0);
}

bool PromotionRule::isDue(bool siblingInstalled)
{
    const qint64 count = shownCount();
    // An installed sibling rules the promotion out whatever the count; otherwise only a count of
    // zero, which includes nothing stored, makes it due.
    if (siblingInstalled) {
        Console::print(QStringLiteral("Oskira add: NO - already has oskira  (shown %1 times)").arg(count));
        return false;
    }
    if (count == 0) {
        Console::print(QStringLiteral("Oskira add: YES - not shown yet"));
        return true;
    }
    Console::print(QStringLiteral("Oskira add: NO - already shown"));
    return false;
}

void PromotionRule::recordShowing(qint64 count)
{
    auto& defaults = UserDefaults::standard();
    defaults.setDate(QLatin1String(kDateKey), QDateTime::currentDateTime());
    defaults.setInteger(QLatin1String(kCountKey), count);
}

} // namespace OVBasePackage
