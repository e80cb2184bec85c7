#include "platform/ui/text.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

// What a progress label reads for the fractions its callers may hand it, sound or not.
TEST(PercentText, IsHeldToWhatWorkCanBeDone)
{
    struct Case
    {
        double fraction;
        const char* shown;
    };
    for (const Case c :
         {Case{0.0, "0%"}, Case{0.424, "42%"}, Case{0.999, "100%"}, Case{1.0, "100%"}, Case{1e8, "100%"},
          Case{-0.5, "0%"}, Case{std::numeric_limits<double>::infinity(), "100%"},
          Case{-std::numeric_limits<double>::infinity(), "0%"}, Case{std::nan(""), "0%"}})
        EXPECT_EQ(platform::ui::percentText(c.fraction), QString::fromLatin1(c.shown)) << c.fraction;
}
