#pragma once

#include <QtGlobal>

namespace OVBasePackage {

// The sibling-app promotion is shown at most once per installation and never when the sibling app is
// installed. The count and the date of the last showing live in the user-defaults store. Main thread.
struct PromotionRule
{
    static constexpr const char* kCountKey = "OVOskiraDidShowCount";
    static constexpr const char* kDateKey = "OVOskiraAddLastShowDate";

    // How often the promotion was presented (0 when nothing is stored).
    static qint64 shownCount();
    // Whether it is due; prints the reason on the console.
    static bool isDue(bool siblingInstalled);
    // Stores now as the last showing and count as the count, each followed by a sync.
    static void recordShowing(qint64 count);
};

} // namespace OVBasePackage
