/*
 * Checks the rule that decides whether the promotion is due. The stored showing count and whether
 * the sibling app is installed together give a yes or no, and each decision prints exactly one
 * console line and logs nothing. Recording a showing writes both the count and a date to the user
 * defaults. Once those defaults are reloaded from their file, the rule answers no.
 */
#include "menu/promotion_rule.h"

#include "platform/core/user_defaults.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

namespace {

using OVBasePackage::PromotionRule;

// Each row gets its own temporary home, so no count carries over from an earlier row. A count that
// was never stored reads as zero, as the "(shown 0 times)" line shows.
TEST(PromotionRuleTest, DueOnlyOnceAndNeverWithTheSiblingInstalled)
{
    const struct
    {
        std::optional<qint64> storedCount;
        bool installed;
        bool due;
        const char* line;
    } cases[] = {
        {std::nullopt, false, true, "Oskira add: YES - not shown yet"},
        {0, false, true, "Oskira add: YES - not shown yet"},
        {1, false, false, "Oskira add: NO - already shown"},
        {7, false, false, "Oskira add: NO - already shown"},
        {std::nullopt, true, false, "Oskira add: NO - already has oskira  (shown 0 times)"},
        {3, true, false, "Oskira add: NO - already has oskira  (shown 3 times)"},
    };
    for (const auto& c : cases) {
        testing_support::TempHome home;
        if (c.storedCount)
            platform::UserDefaults::standard().setInteger(QLatin1String(PromotionRule::kCountKey),
                                                          *c.storedCount);
        testing_support::ConsoleCapture console;
        EXPECT_EQ(PromotionRule::isDue(c.installed), c.due) << c.line;
        EXPECT_EQ(console.printed(), QStringList{QString::fromLatin1(c.line)});
        EXPECT_TRUE(console.logged().isEmpty());
    }
}

TEST(PromotionRuleTest, AShowingIsStoredWithItsDateAndEndsTheRule)
{
    testing_support::TempHome home;
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // In a fresh home shownCount() is 0, so 1 is stored, which the read-back below expects.
    PromotionRule::recordShowing(PromotionRule::shownCount() + 1);

    // Read back from the file, as the next launch does.
    platform::UserDefaults::resetStandard();
    auto& defaults = platform::UserDefaults::standard();
    EXPECT_EQ(defaults.integerValue(QLatin1String(PromotionRule::kCountKey)), 1);
    const auto date = defaults.dateValue(QLatin1String(PromotionRule::kDateKey));
    ASSERT_TRUE(date.has_value());
    EXPECT_GE(*date, before);

    testing_support::ConsoleCapture console;
    EXPECT_FALSE(PromotionRule::isDue(false));
    EXPECT_EQ(console.printed(), QStringList{QStringLiteral("Oskira add: NO - already shown")});
}

} // namespace
