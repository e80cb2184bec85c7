#include "platform/core/user_defaults.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

using platform::UserDefaults;

TEST(UserDefaultsTest, TypesSurviveARoundTripThroughAnotherProcess)
{
    testing_support::TempHome home;
    const QString path = home.file(QStringLiteral("defaults.json"));
    QProcess writer;
    writer.start(QStringLiteral(DEFAULTS_WRITER), {path});
    ASSERT_TRUE(writer.waitForFinished(30000));
    ASSERT_EQ(writer.exitCode(), 0);

    UserDefaults defaults(path);
    EXPECT_EQ(defaults.boolValue(QStringLiteral("DidShowIntro")), true);
    EXPECT_EQ(defaults.doubleValue(QStringLiteral("LastUsedLeftGain")), 1.5);
    EXPECT_EQ(defaults.doubleValue(QStringLiteral("LastUsedRightGain")), 2.0);
    EXPECT_EQ(defaults.integerValue(QStringLiteral("FragmentsFixed")), 7);
    EXPECT_EQ(defaults.stringValue(QStringLiteral("Text")), QStringLiteral("abc"));
    EXPECT_EQ(defaults.dateValue(QStringLiteral("LastRatingDate"))->toMSecsSinceEpoch(),
              QDateTime::fromString(QStringLiteral("2026-03-04T05:06:07.250Z"), Qt::ISODateWithMs).toMSecsSinceEpoch());

    // A value of another type reads as missing: text is never a bool or a number.
    EXPECT_EQ(defaults.boolValue(QStringLiteral("Text")), std::nullopt);
    EXPECT_EQ(defaults.boolValue(QStringLiteral("TrueText")), std::nullopt);
    EXPECT_EQ(defaults.doubleValue(QStringLiteral("Text")), std::nullopt);
    EXPECT_EQ(defaults.stringValue(QStringLiteral("DidShowIntro")), std::nullopt);
    EXPECT_EQ(defaults.boolValue(QStringLiteral("FragmentsFixed")), std::nullopt);
    EXPECT_EQ(defaults.integerValue(QStringLiteral("LastUsedLeftGain")), std::nullopt);
    EXPECT_EQ(defaults.dateValue(QStringLiteral("Text")), std::nullopt);
    EXPECT_EQ(defaults.doubleValue(QStringLiteral("Missing")), std::nullopt);
}

TEST(UserDefaultsTest, RemoveForgetsTheKeyInTheFile)
{
    testing_support::TempHome home;
    const QString path = home.file(QStringLiteral("defaults.json"));
    {
        UserDefaults defaults(path);
        defaults.setBool(QStringLiteral("A"), true);
        defaults.setBool(QStringLiteral("B"), false);
        defaults.remove(QStringLiteral("A"));
        defaults.sync();
    }
    UserDefaults again(path);
    EXPECT_FALSE(again.contains(QStringLiteral("A")));
    EXPECT_EQ(again.boolValue(QStringLiteral("B")), false);
}

TEST(UserDefaultsTest, AFileThatIsNotJsonIsReportedOnceReadAsEmptyAndKept)
{
    testing_support::TempHome home;
    testing_support::ConsoleCapture console;
    const QString path = home.file(QStringLiteral("defaults.json"));
    const QByteArray garbage("LastUsedLeftGain=1.5\n{not json");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    {
        UserDefaults defaults(path);
        EXPECT_FALSE(defaults.contains(QStringLiteral("LastUsedLeftGain")));
        defaults.setDouble(QStringLiteral("LastUsedLeftGain"), 3.0);
        defaults.sync();
        EXPECT_EQ(defaults.doubleValue(QStringLiteral("LastUsedLeftGain")), 3.0);
    }
    EXPECT_EQ(console.printed().size(), 1);
    const QStringList aside = QDir(home.path()).entryList({QStringLiteral("defaults.json.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(home.file(aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), garbage);
}

} // namespace
