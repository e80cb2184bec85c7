#include "platform/core/disk_work.h"
#include "platform/core/user_defaults.h"
#include "tests/support/build_paths.h"
#include "tests/support/console_capture.h"
#include "tests/support/disk_watch/main_thread_disk_watch.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <csignal>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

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
              QDateTime::fromString(QStringLiteral("2026-03-04T05:06:07.250Z"), Qt::ISODateWithMs)
                  .toMSecsSinceEpoch());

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
        defaults.flush();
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
        defaults.flush();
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
         [](const QString& path) {
             writeBytes(path, R"({"Gain": 1e400, "Kept": "yes", "Tiny": -1e-400, "Text": "1e400"})");
         },
         true},
        {"FIFO",
         [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); },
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
            EXPECT_TRUE(
                QDir(home.path()).entryList({QStringLiteral("defaults.json.unreadable-*")}).isEmpty());
        } else {
            EXPECT_EQ(QDir(home.path())
                          .entryList({QStringLiteral("defaults.json.unreadable-*")},
                                     QDir::AllEntries | QDir::System)
                          .size(),
                      1);
        }
        defaults.setBool(QStringLiteral("Written"), true);
        defaults.flush();
        EXPECT_EQ(UserDefaults(path).boolValue(QStringLiteral("Written")), true);
    }
}

// A change never waits for the disk: while the file worker stands still (a frozen disk), a slider's worth of
// changes makes no file-system call on the calling thread and reads back at once; the file keeps what it had
// until the worker goes on, and then holds the latest values. A write that fails is said, and the next change
// writes everything again.
TEST(UserDefaultsTest, ChangesNeverWaitForTheDiskAndTheLatestReachesIt)
{
    testing_support::TempHome home;
    const QString path = home.file(QStringLiteral("defaults.json"));
    UserDefaults defaults(path);
    defaults.setDouble(QStringLiteral("Gain"), 1.0);
    defaults.flush();

    std::promise<void> release;
    platform::DiskWork::post([held = release.get_future().share()] { held.wait(); });
    {
        testing_support::MainThreadDiskWatch watch;
        for (int step = 0; step <= 200; ++step)
            defaults.setDouble(QStringLiteral("Gain"), step / 10.0);
        defaults.setBool(QStringLiteral("Linked"), true);
        EXPECT_EQ(watch.calls(), std::vector<std::string>{});
    }
    EXPECT_EQ(defaults.doubleValue(QStringLiteral("Gain")), 20.0);
    EXPECT_EQ(UserDefaults(path).doubleValue(QStringLiteral("Gain")), 1.0)
        << "written before the disk answered";
    release.set_value();
    defaults.flush();
    EXPECT_EQ(UserDefaults(path).doubleValue(QStringLiteral("Gain")), 20.0);
    EXPECT_EQ(UserDefaults(path).boolValue(QStringLiteral("Linked")), true);

    // A file that cannot be replaced (a folder stands at its path): said on the console, kept in memory, and
    // written with the next change once it can be.
    testing_support::ConsoleCapture console;
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkdir(path));
    defaults.setBool(QStringLiteral("Linked"), false);
    defaults.flush();
    EXPECT_EQ(console.printed().filter(QStringLiteral("User defaults could not be written: ")).size(), 1);
    ASSERT_TRUE(QDir().rmdir(path));
    EXPECT_EQ(defaults.boolValue(QStringLiteral("Linked")), false);
    defaults.setInteger(QStringLiteral("Count"), 3);
    defaults.flush();
    EXPECT_EQ(UserDefaults(path).boolValue(QStringLiteral("Linked")), false);
    EXPECT_EQ(UserDefaults(path).integerValue(QStringLiteral("Count")), 3);
}

// A process that changes a setting while its disk stands still and ends at once, as the app ends (its window
// closed, the session's SIGTERM at logout, a hang-up, Ctrl+C): it ends normally, with the change in the file.
TEST(UserDefaultsTest, AChangeMadeJustBeforeTheEndIsInTheFile)
{
    struct Ending
    {
        const char* name;
        int signal; // 0: the window is closed
    };
    for (const Ending ending : {Ending{"window closed", 0}, Ending{"SIGTERM", SIGTERM},
                                Ending{"SIGHUP", SIGHUP}, Ending{"SIGINT", SIGINT}}) {
        SCOPED_TRACE(ending.name);
        testing_support::TempHome home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.file(QStringLiteral("config")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(testing_support::settingsAtEndProgram(),
                      {ending.signal ? QStringLiteral("signal") : QStringLiteral("close")});
        ASSERT_TRUE(program.waitForStarted(10000));
        if (ending.signal) {
            QByteArray out;
            while (!out.contains("set\n") && program.waitForReadyRead(10000))
                out += program.readAllStandardOutput();
            ASSERT_TRUE(out.contains("set\n"));
            ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), ending.signal), 0);
        }
        ASSERT_TRUE(program.waitForFinished(20000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        const QString file = home.file(QStringLiteral("config/Aurivander/UserDefaults.json"));
        EXPECT_EQ(UserDefaults(file).doubleValue(QStringLiteral("LastUsedLeftGain")), 3.5);
    }
}

} // namespace
