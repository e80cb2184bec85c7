#include "platform/core/console.h"
#include "tests/support/console_capture.h"

#include <gtest/gtest.h>

namespace {

TEST(ConsoleTest, PrintsAndLogsAreKeptApartAndItemsJoinedBySpaces)
{
    testing_support::ConsoleCapture capture;
    platform::Console::print({QStringLiteral("Error creating player:"), QStringLiteral("gone")});
    platform::Console::log(QStringLiteral("Voice filter on"));
    EXPECT_EQ(capture.printed(), QStringList{QStringLiteral("Error creating player: gone")});
    EXPECT_EQ(capture.logged(), QStringList{QStringLiteral("Voice filter on")});
}

TEST(ConsoleTest, FormatsNumbersAsTheAppPrintsThem)
{
    const struct
    {
        double value;
        const char* text;
    } cases[] = {{90.0, "90.0"}, {1.0, "1.0"},      {0.05, "0.05"},  {-2.5, "-2.5"}, {0.0, "0.0"},
                 {1e-05, "1e-05"}, {48000.0, "48000.0"}, {0.1 + 0.2, "0.30000000000000004"}, {1e16, "1e+16"}};
    for (const auto& c : cases)
        EXPECT_EQ(platform::formatNumber(c.value), QString::fromLatin1(c.text)) << c.text;
}

TEST(ConsoleTest, FormatsFloatsByTheirOwnShortestText)
{
    const struct
    {
        float value;
        const char* text;
    } cases[] = {{349.6f, "349.6"}, {90.0f, "90.0"},     {-3.5f, "-3.5"},        {0.1f, "0.1"},
                 {1e-05f, "1e-05"}, {16777215.0f, "16777215.0"}, {16777216.0f, "1.6777216e+07"}};
    for (const auto& c : cases)
        EXPECT_EQ(platform::formatFloat(c.value), QString::fromLatin1(c.text)) << c.text;
}

} // namespace
