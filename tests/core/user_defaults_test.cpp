#include "platform/core/user_defaults.h"
#include "tests/support/build_paths.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <functional>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

using platform::UserDefaults;

TEST(UserDefaultsTest, TypesSurviveARoundTripThroughAnotherProcess)
{
    testing_support::TempHome home;
    const QString path = home.file(QStringLiteral("defaults.json"));
    QProcess writer;
    writer.start(testing_support::defaultsWriterProgram(), {path});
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
    EXPECT_EQ(defaults.integerValue(QStringLiteral("LastUsedRightGain")), 2); // a whole number is one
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

// One value no double can hold loses only that value; a file that is no plain file (a FIFO would block the
// app) or is far too large is set aside like a corrupt one and the store starts empty, in bounded time.
TEST(UserDefaultsTest, ABadValueLosesOnlyItselfAndAnOddFileIsSetAside)
{
    const struct
    {
        const char* name;
        std::function<void(const QString&)> plant;
        bool rest; // whether "Kept" loads
    } cases[] = {
        {"one number too large",
         [](const QString& path) { writeBytes(path, R"({"Gain": 1e400, "Kept": "yes", "Tiny": -1e-400, "Text": "1e400"})"); },
         true},
        {"FIFO", [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); },
         false},
        {"sixteen megabytes",
         [](const QString& path) {
             writeBytes(path, R"({"Kept": "yes", "Pad": ")" + QByteArray(16 << 20, 'x') + R"("})");
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempHome home;
        const QString path = home.file(QStringLiteral("defaults.json"));
        c.plant(path);
        UserDefaults defaults(path);
        EXPECT_EQ(defaults.stringValue(QStringLiteral("Kept")),
                  c.rest ? std::optional<QString>(QStringLiteral("yes")) : std::nullopt);
        EXPECT_FALSE(defaults.contains(QStringLiteral("Gain")));
        if (c.rest) {
            EXPECT_EQ(defaults.stringValue(QStringLiteral("Text")), QStringLiteral("1e400"));
            EXPECT_TRUE(QDir(home.path()).entryList({QStringLiteral("defaults.json.unreadable-*")}).isEmpty());
        } else {
            EXPECT_EQ(QDir(home.path())
                          .entryList({QStringLiteral("defaults.json.unreadable-*")}, QDir::AllEntries | QDir::System)
                          .size(),
                      1);
        }
        defaults.setBool(QStringLiteral("Written"), true);
        defaults.sync();
        EXPECT_EQ(UserDefaults(path).boolValue(QStringLiteral("Written")), true);
    }
}

} // namespace
