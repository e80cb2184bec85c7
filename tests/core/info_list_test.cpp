/*
 * Tests InfoList, which merges three sources into one key lookup: a shipped JSON file, an optional
 * user JSON file and a process environment. User values override shipped ones and the environment
 * overrides both. A key named OVBACKEND_KEY is taken only from an owner-only user file or the
 * environment, and a user file readable by the group is refused as a whole when it carries that
 * key. Unreadable or unsuitable files read as missing and are reported once each on the console,
 * which ConsoleCapture collects.
 */
#include "platform/core/info_list.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>

#include <functional>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

using platform::InfoList;

// ASSERT failures here leave only this helper; the permissions are set after closing, so the mode
// is exactly the one given.
void writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    ASSERT_TRUE(file.setPermissions(permissions));
}

// The user path is only a name until a test writes it; the shipped file is rewritten with
// owner-only permissions before each test.
struct InfoListTest : ::testing::Test
{
    testing_support::TempHome home;
    testing_support::ConsoleCapture console;
    QString shipped = home.file(QStringLiteral("Info.json"));
    QString user = home.file(QStringLiteral("user-Info.json"));
    void SetUp() override
    {
        writeFile(shipped, R"({"Pro": false, "OVBACKEND_URL": "https://example.invalid", "Version": "1"})",
                  QFile::ReadOwner | QFile::WriteOwner);
    }
};

TEST_F(InfoListTest, UserFileAndEnvironmentOverlayTheShippedValues)
{
    writeFile(user, R"({"Version": "2", "Extra": 5})", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    QProcessEnvironment env;
    // The environment gives the text "true", which boolean() reads as true, overriding the shipped
    // false.
    env.insert(QStringLiteral("Pro"), QStringLiteral("true"));
    env.insert(QStringLiteral("PATH"), QStringLiteral("/bin"));
    InfoList list(shipped, user, env);
    EXPECT_EQ(list.boolean(QStringLiteral("Pro")), true);
    EXPECT_EQ(list.string(QStringLiteral("Version")), QStringLiteral("2"));
    EXPECT_EQ(list.string(QStringLiteral("OVBACKEND_URL")), QStringLiteral("https://example.invalid"));
    EXPECT_FALSE(list.value(QStringLiteral("PATH")).isValid()); // unrelated environment stays out
    // Extra is the number 5 in JSON, so string() gives no value instead of converting it.
    EXPECT_EQ(list.string(QStringLiteral("Extra")), std::nullopt); // a number is not a string
}

TEST_F(InfoListTest, AKeyIsTakenFromAPrivateFileOrTheEnvironmentOnly)
{
    const QByteArray withKey = R"({"OVBACKEND_KEY": "s3cr3t-value", "Version": "3"})";
    // Group-readable with a key in it: the whole file is refused, not just the key.
    writeFile(user, withKey, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    {
        InfoList list(shipped, user, {});
        EXPECT_EQ(list.string(QStringLiteral("OVBACKEND_KEY")), std::nullopt);
        EXPECT_EQ(list.string(QStringLiteral("Version")), QStringLiteral("1")); // the whole file is refused
    }
    writeFile(user, withKey, QFile::ReadOwner | QFile::WriteOwner);
    {
        InfoList list(shipped, user, {});
        EXPECT_EQ(list.string(QStringLiteral("OVBACKEND_KEY")), QStringLiteral("s3cr3t-value"));
    }
    QProcessEnvironment env;
    env.insert(QStringLiteral("OVBACKEND_KEY"), QStringLiteral("from-env"));
    // An empty user path means only the shipped file and the environment are read.
    EXPECT_EQ(InfoList(shipped, QString(), env).string(QStringLiteral("OVBACKEND_KEY")), QStringLiteral("from-env"));
    // The secret text must not appear in any line printed while the lists were read.
    for (const QString& line : console.all())
        EXPECT_FALSE(line.contains(QLatin1String("s3cr3t"))) << line.toStdString();
}

TEST_F(InfoListTest, ASecretInTheShippedResourceIsIgnored)
{
    // Even from an owner-only shipped file the key is ignored.
    writeFile(shipped, R"({"OVBACKEND_KEY": "shipped"})", QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(InfoList(shipped, QString(), {}).string(QStringLiteral("OVBACKEND_KEY")), std::nullopt);
}

TEST_F(InfoListTest, UnreadableFilesAreReportedAndReadAsMissing)
{
    // Neither file gives an object: the shipped one is not JSON and the user one is an array, so
    // each is reported once and every key reads as missing.
    writeFile(shipped, "not json", QFile::ReadOwner | QFile::WriteOwner);
    writeFile(user, "[1, 2]", QFile::ReadOwner | QFile::WriteOwner);
    InfoList list(shipped, user, {});
    EXPECT_FALSE(list.value(QStringLiteral("Pro")).isValid());
    EXPECT_EQ(console.printed().size(), 2);
}

// A user file that is not a regular file, or far too large, is passed over at once (a FIFO would otherwise
// block the app for good); the shipped values stay.
TEST_F(InfoListTest, AUserFileThatIsNoPlainSmallFileIsPassedOver)
{
    const struct
    {
        const char* name;
        std::function<void(const QString&)> plant;
    } cases[] = {
        {"FIFO", [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); }},
        {"folder", [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path)); }},
        {"two megabytes",
         [](const QString& path) {
             // 2 << 20 is 2,097,152 filler characters, a file of about 2 MiB.
             writeFile(path, "{\"Version\": \"" + QByteArray(2 << 20, 'x') + "\"}", QFile::ReadOwner | QFile::WriteOwner);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString planted = home.file(QStringLiteral("planted-") + QString::fromUtf8(c.name));
        c.plant(planted);
        // Cleared per case, so each case counts only its own single report.
        console.clear();
        InfoList list(shipped, planted, {});
        EXPECT_EQ(list.string(QStringLiteral("Version")), QStringLiteral("1"));
        EXPECT_EQ(console.printed().size(), 1);
    }
}

TEST_F(InfoListTest, TheAppListReadsTheBundledResource)
{
    // main() reads the bundled resource instead of the fixture's files; these checks hold for the
    // values bundled with the build.
    EXPECT_EQ(InfoList::main().boolean(QStringLiteral("Pro")), false);
    EXPECT_TRUE(InfoList::main().string(QStringLiteral("OVBACKEND_URL")).has_value());
}

} // namespace
