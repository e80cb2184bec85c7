/*
 * Checks the conversion between colour texts and QColor in both directions. colorFromHex returns
 * an optional that is empty for any text it does not take. hexString writes upper-case RGB digits,
 * adding alpha when asked, and gives nothing for a colour that is invalid or not held as RGB.
 */
#include "controls/color_hex.h"

#include <gtest/gtest.h>

namespace {

using OVBasePackage::colorFromHex;
using OVBasePackage::hexString;

TEST(ColorHexTest, ReadsSixAndEightDigitTexts)
{
    // Each row pairs a text with the red, green, blue and alpha it must give; six-digit texts come
    // out opaque, with alpha 255.
    const struct
    {
        const char* text;
        int r, g, b, a;
    } cases[] = {
        {" #EC5E32\n", 236, 94, 50, 255}, {"00FF0080", 0, 255, 0, 128}, {"ec5e32", 236, 94, 50, 255},
        {"##FF0000", 255, 0, 0, 255},     {"12345G", 1, 35, 69, 255},   {"0x1234", 0, 18, 52, 255},
        {"FF#00#00", 255, 0, 0, 255},
    };
    for (const auto& c : cases) {
        const auto color = colorFromHex(QString::fromLatin1(c.text));
        ASSERT_TRUE(color.has_value()) << c.text;
        EXPECT_EQ(color->red(), c.r) << c.text;
        EXPECT_EQ(color->green(), c.g) << c.text;
        EXPECT_EQ(color->blue(), c.b) << c.text;
        EXPECT_EQ(color->alpha(), c.a) << c.text;
    }
}

TEST(ColorHexTest, RejectsWhatIsNoColour)
{
    // Covers empty and blank text, a space after '#', and digit counts of three, seven and ten.
    for (const char* text : {"# FF0000", "FFF", "", "   ", "-12345", "GGGGGG", "FF00000", "FF0000FF00"})
        EXPECT_EQ(colorFromHex(QString::fromLatin1(text)), std::nullopt) << text;
}

TEST(ColorHexTest, WritesUpperCaseTextAndReadsItBack)
{
    EXPECT_EQ(hexString(QColor(255, 0, 0)), QStringLiteral("FF0000"));
    EXPECT_EQ(hexString(QColor(255, 0, 0), true), QStringLiteral("FF0000FF"));
    EXPECT_EQ(hexString(*colorFromHex(QStringLiteral("C42C17"))), QStringLiteral("C42C17"));
    EXPECT_EQ(hexString(OVBasePackage::accentRed(), true), QStringLiteral("C42C17FF"));
    EXPECT_EQ(hexString(QColor::fromHsv(0, 255, 255)), std::nullopt); // not held as RGB
    EXPECT_EQ(hexString(QColor()), std::nullopt);
}

} // namespace
