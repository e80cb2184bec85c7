/*
 * Checks UIDeviceHardware's table from model identifiers to display names: its size, how many keys
 * start with each of three prefixes, and how many names repeat. It also checks that chosen
 * identifiers give their exact names, that unknown identifiers and the host machine's own
 * identifier come back unchanged, and that simplified() drops a trailing parenthesised suffix.
 */
#include "menu/ui_device_hardware.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

using OVBasePackage::UIDeviceHardware;

TEST(DeviceHardwareTest, TheTableHoldsEveryFamilyInFull)
{
    const auto table = UIDeviceHardware::platformDefinitions();
    EXPECT_EQ(table.size(), 137);
    int phones = 0, pods = 0, pads = 0;
    for (const QString& key : table.keys()) {
        phones += key.startsWith(QLatin1String("iPhone"));
        pods += key.startsWith(QLatin1String("iPod"));
        pads += key.startsWith(QLatin1String("iPad"));
    }
    // 49 + 7 + 81 = 137, the table size, so every key must start with one of the three prefixes.
    EXPECT_EQ(phones, 49);
    EXPECT_EQ(pods, 7);
    EXPECT_EQ(pads, 81);
    // Fourteen names are shared by two identifiers each; every other name is unique.
    const QList<QString> names = table.values();
    // 137 - 14 = 123 distinct names: each of the fourteen shared names removes one entry from the
    // set.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 137 - 14);
}

// Several rows give two identifiers that map to one name. Names are compared case-sensitively, so
// spelling and capital letters inside the names must match exactly.
TEST(DeviceHardwareTest, TellingRowsReadAsTheMakerNamesThem)
{
    const struct
    {
        const char* identifier;
        const char* name;
    } rows[] = {
        {"iPhone1,1", "iPhone 1G"},
        {"iPhone1,2", "iPhone 3G"},
        {"iPhone3,2", "iPhone 4 (GSM Rev A)"},
        {"iPhone5,2", "iPhone 5 (GSM+CDMA)"},
        {"iPhone8,4", "iPhone SE 1st-gen"},
        {"iPhone9,1", "iPhone 7"},
        {"iPhone9,3", "iPhone 7"},
        {"iPhone9,2", "iPhone 7 Plus"},
        {"iPhone9,4", "iPhone 7 Plus"},
        {"iPhone10,3", "iPhone X"},
        {"iPhone10,6", "iPhone X"},
        {"iPhone12,8", "iPhone SE 2nd-gen"},
        {"iPhone15,3", "iPhone 14 Pro Max"},
        {"iPod9,1", "iPod Touch 7G"},
        {"iPad1,1", "iPad 1"},
        {"iPad2,4", "iPad 2"},
        {"iPad2,5", "iPad Mini (WiFi)"},
        {"iPad4,3", "iPad Air (China)"},
        {"iPad8,1", "iPad Pro 11-inch 1st-gen (WiFi)"},
        {"iPad8,2", "iPad Pro 11-inch 1st-gen (WiFi)"},
        {"iPad11,1", "iPad Mini 5th-gen (WiFi)"},
        {"iPad12,1", "iPad 9th-gen (Wifi)"},
        {"iPad12,2", "iPad 9th-gen (Wifi/Cellular)"},
        {"iPad14,1", "iPad mini 6th-gen (WiFi)"},
        {"iPad14,6", "iPad Pro 12.9-inch 6th-gen (WiFi/Cellular)"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(UIDeviceHardware::platformStringForType(QString::fromLatin1(row.identifier)),
                  QString::fromLatin1(row.name))
            << row.identifier;
}

TEST(DeviceHardwareTest, UnknownIdentifiersAreShownAsTheyAre)
{
    // Identifiers not in the table are returned as they are, not replaced by a placeholder.
    EXPECT_EQ(UIDeviceHardware::platformStringForType(QStringLiteral("iPhone99,1")),
              QStringLiteral("iPhone99,1"));
    EXPECT_EQ(UIDeviceHardware::platformStringForType(QStringLiteral("x86_64")), QStringLiteral("x86_64"));
    // On a desktop the identifier is the machine's own; the table does not hold it.
    const QString machine = UIDeviceHardware::platform();
    EXPECT_FALSE(machine.isEmpty());
    // The host's identifier is not in the table, so both platformString and platformStringSimple
    // fall back to it.
    EXPECT_FALSE(UIDeviceHardware::platformDefinitions().contains(machine));
    EXPECT_EQ(UIDeviceHardware::platformString(), machine);
    EXPECT_EQ(UIDeviceHardware::platformStringSimple(), UIDeviceHardware::simplified(machine));
}

TEST(DeviceHardwareTest, SimplifyingDropsTheVariantSuffix)
{
    // simplified keeps the text that comes before the character preceding "(". For "A(B)", "(" is
    // at index 1, which keeps 0 characters and gives "". For "(Gen 2)", "(" is at index 0, so the
    // name is kept whole. Names without "(" come back unchanged.
    const struct
    {
        const char* name;
        const char* simple;
    } cases[] = {
        {"iPhone 4 (GSM Rev A)", "iPhone 4"},
        {"iPad mini 6th-gen (WiFi/Cellular)", "iPad mini 6th-gen"},
        {"iPad 2 (WiFi)", "iPad 2"},
        {"iPhone 14 Pro Max", "iPhone 14 Pro Max"},
        {"x86_64", "x86_64"},
        {"", ""},
        // Nothing before a leading "(": the name stays whole instead of reading before its start.
        {"(Gen 2)", "(Gen 2)"},
        {"A(B)", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UIDeviceHardware::simplified(QString::fromLatin1(c.name)), QString::fromLatin1(c.simple))
            << c.name;
}

} // namespace
