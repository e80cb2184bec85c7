/*
 * Checks the equaliser band model, the preset spaces, recording duration text, clock text, dated
 * base names and unique file names. The equaliser checks and the file-name check build a
 * testing_support::TempHome before they touch UserDefaults or files, and they read those values
 * back through the same `standard()` store. The space checks compare preset reverb values before
 * and after applyStrength(), and they check the order in which the shared SpaceManager lists its
 * spaces.
 */
#include "engine/audio_engine_filter.h"
#include "engine/recording.h"
#include "engine/space.h"
#include "engine/time_text.h"
#include "platform/core/user_defaults.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using namespace Aurivander;

TEST(EqualiserBandTest, AFreshInstallIsFlatAndEnabledAndStoredValuesAreRead)
{
    testing_support::TempHome home;
    auto& store = platform::UserDefaults::standard();
    store.setDouble(QStringLiteral("customEqPeaking2_gain"), 6.0);
    store.setDouble(QStringLiteral("customEqPeaking2_frequency"), 1200);
    // The gain, frequency and enabled flag stored above are read back as written. The q stored as
    // the string "2" is not used: the band still reports 0.8.
    store.setString(QStringLiteral("customEqPeaking2_q"), QStringLiteral("2")); // not a number: default
    store.setBool(QStringLiteral("customEqPeaking2_enabled"), false);
    // The test expects the fourth stored band, customEqPeaking2, at index 2 of the six bands,
    // between the low shelf first and the high shelf last.
    const auto bands = makeCustomEqualiserBands();
    ASSERT_EQ(bands.size(), 6u);
    EXPECT_EQ(bands.front().type, FilterType::LowShelf);
    EXPECT_EQ(bands.back().type, FilterType::HighShelf);
    // Every other band must come out exactly as its defaults: gain 0, q 0.8, enabled, and its
    // default frequency.
    for (const auto& band : bands) {
        if (band.identifier == QLatin1String("customEqPeaking2"))
            continue;
        EXPECT_EQ(band.gain, 0.0);
        EXPECT_EQ(band.q, 0.8);
        EXPECT_EQ(band.frequency, band.defaultFrequency);
        EXPECT_TRUE(band.isEnabled);
    }
    const AudioEngineFilter& changed = bands[2];
    EXPECT_EQ(changed.gain, 6.0);
    EXPECT_EQ(changed.frequency, 1200.0);
    EXPECT_EQ(changed.q, 0.8);
    EXPECT_FALSE(changed.isEnabled);
    EXPECT_EQ(store.value(QStringLiteral("customEqLowShelf_gain")), QVariant()); // reading writes nothing
}

TEST(EqualiserBandTest, ResetWritesAllFourKeys)
{
    testing_support::TempHome home;
    // reset() later stores 350 as the frequency and 0.8 as q, so those constructor arguments are
    // the values a reset returns to.
    AudioEngineFilter band(FilterType::Peaking, QStringLiteral("customEqPeaking1"), 350, 20, 800, 0, 0.8);
    band.gain = 4;
    band.isEnabled = false;
    // reset() restores the fields in memory and also writes all four "<identifier>_" keys to the
    // store.
    band.reset();
    const auto& store = platform::UserDefaults::standard();
    EXPECT_EQ(store.doubleValue(QStringLiteral("customEqPeaking1_frequency")), 350.0);
    EXPECT_EQ(store.doubleValue(QStringLiteral("customEqPeaking1_gain")), 0.0);
    EXPECT_EQ(store.doubleValue(QStringLiteral("customEqPeaking1_q")), 0.8);
    EXPECT_EQ(store.boolValue(QStringLiteral("customEqPeaking1_enabled")), true);
    EXPECT_EQ(band.gain, 0.0);
    EXPECT_TRUE(band.isEnabled);
}

TEST(SpaceTest, PresetsAndTheStrengthRule)
{
    RoomSpace room;
    // The checked values are 0.6 at the start, 0.2 at strength 1 and 1.0 at strength 5. All three
    // lie on 0.2 per strength step, with 0.6 matching strength 3.
    EXPECT_DOUBLE_EQ(room.reverbSettings.front().value, 0.6);
    room.strength = 1;
    room.applyStrength();
    EXPECT_DOUBLE_EQ(room.reverbSettings.front().value, 0.2);
    room.strength = 5;
    room.applyStrength();
    EXPECT_DOUBLE_EQ(room.reverbSettings.front().value, 1.0);

    FunHouseSpace funHouse;
    EXPECT_DOUBLE_EQ(funHouse.reverbSettings.front().value, 3.32);
    UnderWaterSpace underWater;
    EXPECT_DOUBLE_EQ(underWater.reverbSettings[0].value, 0.8);
    EXPECT_DOUBLE_EQ(underWater.reverbSettings[1].value, 1603.0); // only the first setting moves
    OuterSpaceSpace outer;
    EXPECT_DOUBLE_EQ(outer.reverbSettings[1].value, 20.0);
    EXPECT_EQ(outer.image, QStringLiteral("Outerspace"));

    // NoSpace has no reverb settings, so applyStrength() with strength 5 must leave the empty list
    // as it is and not fail.
    NoSpace none;
    none.strength = 5;
    none.applyStrength();
    EXPECT_TRUE(none.reverbSettings.empty());
    EXPECT_EQ(none.reverbType, ReverbType::none);
    EXPECT_EQ(none.identifier, QStringLiteral("none"));
}

TEST(SpaceTest, TheManagerListsTheSpacesInPageOrder)
{
    QStringList names;
    for (const auto& space : SpaceManager::shared().spaces)
        names << space->name;
    EXPECT_EQ(names, (QStringList{QStringLiteral("Room"), QStringLiteral("Cave"), QStringLiteral("Outer Space"),
                                  QStringLiteral("Castle"), QStringLiteral("Underwater"), QStringLiteral("Funhouse")}));
    // The manager is a shared instance, so this flag is whatever state it holds when this test
    // runs.
    EXPECT_FALSE(SpaceManager::shared().spacesActivated);
}

TEST(RecordingTest, DurationTexts)
{
    const struct
    {
        double seconds;
        const char* text;
    } cases[] = {{0, "00:00"}, {59.7, "00:59"}, {3600, "01:00:00"}, {3725, "01:02:05"}, {7199.9, "01:59:59"}};
    for (const auto& c : cases) {
        Recording recording;
        recording.duration = c.seconds;
        EXPECT_EQ(recording.durationString(), QString::fromLatin1(c.text)) << c.seconds;
    }
}

TEST(ClockText, ShowsHoursOnlyFromOneHour)
{
    const struct
    {
        double seconds;
        const char* text;
    } cases[] = {{0.0, "00:00"},
                 {59.99, "00:59"},
                 {61.0, "01:01"},
                 {3599.999, "59:59"},
                 {3600.0, "01:00:00"},
                 {3661.5, "01:01:01"},
                 {-1.0, "00:00"},
                 {std::nan(""), "00:00"},
                 {36000.0, "10:00:00"},
                 // A header's claim no recording can have (2^64 frames at 48 kHz) is unknown, not a figure.
                 {360000000.0, "100000:00:00"},
                 {1.8446744073709552e19 / 48000.0, "--:--:--"},
                 {1e300, "--:--:--"}};
    // As with durations, fractions are dropped (3599.999 gives 59:59). A negative value or NaN
    // gives 00:00. The hour field grows past two digits (100000:00:00) until a value is far too
    // large and gives --:--:--.
    for (const auto& c : cases)
        EXPECT_EQ(clockText(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

TEST(RecordingTest, DatedNamesUseTheCalendarYear)
{
    // 2024-12-30 lies in week 1 of 2025: a week-based year would say 2025.
    EXPECT_EQ(datedBaseName(QDateTime(QDate(2024, 12, 30), QTime(23, 0))), QStringLiteral("2024-12-30"));
    // This is the reverse case: Friday 1 January 2027 belongs to the last ISO week of 2026.
    EXPECT_EQ(datedBaseName(QDateTime(QDate(2027, 1, 1), QTime(0, 1))), QStringLiteral("2027-01-01"));
}

TEST(RecordingTest, UniqueNamesTakeTheFirstFreeIndexAndRespectCafFallbacks)
{
    testing_support::TempHome home;
    const QString folder = home.path();
    // Creates an empty file in the temporary folder. The ASSERT inside the lambda returns only
    // from the lambda.
    const auto touch = [&](const char* name) {
        QFile file(folder + QLatin1Char('/') + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    const QString base = QStringLiteral("2025-03-14");
    const QString m4a = QStringLiteral("m4a");
    // The bare base name is tried before any numbered suffix.
    EXPECT_EQ(uniqueFileName(folder, base, 0, m4a), QStringLiteral("2025-03-14.m4a"));
    touch("2025-03-14.m4a");
    EXPECT_EQ(uniqueFileName(folder, base, 0, m4a), QStringLiteral("2025-03-14_1.m4a"));
    // Indices are searched from 1 upward, not after the highest one present. _1 is still free
    // here, so _1 is returned even though _2 exists.
    touch("2025-03-14_2.m4a");
    EXPECT_EQ(uniqueFileName(folder, base, 0, m4a), QStringLiteral("2025-03-14_1.m4a"));
    touch("2025-03-14_1.caf"); // a failed conversion's fallback holds the name
    // With _1 held by the .caf file and _2 by an .m4a file, the first free index is 3.
    EXPECT_EQ(uniqueFileName(folder, base, 0, m4a), QStringLiteral("2025-03-14_3.m4a"));
}

} // namespace
