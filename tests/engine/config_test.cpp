/*
 * Tests the config accessors against user defaults and a per-user Info.json, each test inside a
 * fresh temporary home. The tests cover the defaults, type checks that reject wrongly typed stored
 * values, range limits on gains, saturating counters, writes that another reader of the same file
 * sees after a flush, and keys read from the user file.
 */
#include "engine/config.h"
#include "tests/support/temp_home.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using Aurivander::Config;
using OVBasePackage::OVConfig;

// Writes the JSON into the temporary home's Info.json, leaves it readable and writable by its
// owner only, then reloads the main info list so later reads see the new contents.
void writeUserInfo(const testing_support::TempHome& home, const QByteArray& json)
{
    QDir().mkpath(home.file(QStringLiteral("config/Aurivander")));
    QFile file(home.file(QStringLiteral("config/Aurivander/Info.json")));
    // ASSERT inside a void helper returns only from the helper; the calling test goes on running.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    platform::InfoList::reloadMain();
}

TEST(ConfigTest, AFreshInstallReadsTheDefaults)
{
    testing_support::TempHome home;
    EXPECT_EQ(Config::lastUsedLeftGain(), 2.0);
    EXPECT_EQ(Config::lastUsedRightGain(), 2.0);
    EXPECT_FALSE(OVConfig::didShowIntro());
    EXPECT_EQ(OVConfig::lastRatingDate(), std::nullopt);
    EXPECT_EQ(OVConfig::fragmentsFixed(), 0);
    EXPECT_FALSE(OVConfig::isPro());
    EXPECT_EQ(Config::backendKey(), std::nullopt);
}

// Pro is true only for a JSON boolean true; the string "true", the number 1 and an absent key all
// read as false.
TEST(ConfigTest, ProIsReadOnlyFromABool)
{
    const struct
    {
        const char* json;
        bool pro;
    } cases[] = {{R"({"Pro": true})", true}, {R"({"Pro": "true"})", false}, {R"({"Pro": 1})", false}, {"{}", false}};
    for (const auto& c : cases) {
        testing_support::TempHome home;
        writeUserInfo(home, c.json);
        EXPECT_EQ(OVConfig::isPro(), c.pro) << c.json;
        EXPECT_EQ(Config::appId(), Config::kStoreIdentifier); // both editions share the identifier
    }
}

TEST(ConfigTest, GainsAreReadOnlyFromNumbers)
{
    testing_support::TempHome home;
    auto& defaults = platform::UserDefaults::standard();
    // The left gain is stored as a string, so it is ignored and reads as the default 2.0; the
    // double stored for the right gain is returned.
    defaults.setString(QStringLiteral("LastUsedLeftGain"), QStringLiteral("1.5"));
    defaults.setDouble(QStringLiteral("LastUsedRightGain"), 1.5);
    EXPECT_EQ(Config::lastUsedLeftGain(), 2.0);
    EXPECT_EQ(Config::lastUsedRightGain(), 1.5);
}

TEST(ConfigTest, StoredGainsOutsideTheBoostersRangeAreRefused)
{
    // Refused gives the default: a stored 1e300 is no wish for the loudest gain.
    const struct
    {
        double stored, read;
    } cases[] = {{500.0, 2.0}, {200.0, 200.0}, {199.5, 199.5}, {0.0, 0.0}, {-3.0, 2.0}, {1e300, 2.0}};
    for (const auto& c : cases) {
        testing_support::TempHome home;
        platform::UserDefaults::standard().setDouble(QStringLiteral("LastUsedLeftGain"), c.stored);
        EXPECT_EQ(Config::lastUsedLeftGain(), c.read) << c.stored;
    }
}

TEST(ConfigTest, WritesAreSynchronisedAndAnAbsentDateRemovesTheKey)
{
    testing_support::TempHome home;
    const QDateTime when = QDateTime::fromString(QStringLiteral("2026-12-01T10:00:00.000Z"), Qt::ISODateWithMs);
    OVConfig::setLastRatingDate(when);
    OVConfig::setDidShowIntro(true);
    // Starting one below the largest qint64, the first increment reaches the maximum and the
    // second leaves it there instead of wrapping.
    OVConfig::setFragmentsFixed(std::numeric_limits<qint64>::max() - 1);
    OVConfig::incrementFragmentsFixed();
    OVConfig::incrementFragmentsFixed(); // stays at the largest count
    {
        // Another reader of the same file sees the values once the file worker has them written, without the
        // store being destroyed.
        platform::UserDefaults::standard().flush();
        // A second store opened on the same file path sees only what the flush wrote out.
        platform::UserDefaults reader(platform::UserDefaults::standard().filePath());
        EXPECT_EQ(reader.dateValue(QStringLiteral("LastRatingDate")), when);
        EXPECT_EQ(reader.boolValue(QStringLiteral("DidShowIntro")), true);
        EXPECT_EQ(reader.integerValue(QStringLiteral("FragmentsFixed")), std::numeric_limits<qint64>::max());
    }
    // Setting an absent date removes the key instead of storing an empty value.
    OVConfig::setLastRatingDate(std::nullopt);
    platform::UserDefaults::standard().flush();
    platform::UserDefaults reader(platform::UserDefaults::standard().filePath());
    EXPECT_FALSE(reader.contains(QStringLiteral("LastRatingDate")));
}

TEST(ConfigTest, IdentifierTextsFollowTheClassAsked)
{
    // The base class gives "0" for both texts, while Config gives its store identifier for both.
    EXPECT_EQ(OVConfig::appIdFreeText(), QStringLiteral("0"));
    EXPECT_EQ(OVConfig::appIdProText(), QStringLiteral("0"));
    EXPECT_EQ(Config::appIdFreeText(), QString::number(Config::kStoreIdentifier));
    EXPECT_EQ(Config::appIdProText(), QString::number(Config::kStoreIdentifier));
}

TEST(ConfigTest, KeysComeFromThePrivateUserFile)
{
    testing_support::TempHome home;
    writeUserInfo(home, R"({"OVBACKEND_KEY": "k1", "OVONBOARDING_KEY": "k2"})");
    EXPECT_EQ(Config::backendKey(), QStringLiteral("k1"));
    EXPECT_EQ(Config::onboardingKey(), QStringLiteral("k2"));
}

} // namespace
