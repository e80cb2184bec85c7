// The program's accessible objects as an inspector reads them over the accessibility bus: a private X server,
// a private D-Bus session with its accessibility bus, and the real program with Qt's screen-reader bridge.
#include "platform/ui/accessibility_bus_guard.h"
#include "tests/support/audio_files/audio_files.h"
#include "tests/support/build_paths.h"
#include "tests/support/event_wait/event_wait.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>
#include <QPoint>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <functional>
#include <optional>
#include <utility>

using platform::ui::AccessibilityBusGuard;
using testing_support::waitUntil;

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kAction = QStringLiteral("org.a11y.atspi.Action");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kRoot = QStringLiteral("/org/a11y/atspi/accessible/root");

TEST(AccessibilityBusGuard, PassesOnlyCallsWithTheDeclaredArguments)
{
    const QString introspection = QStringLiteral(R"xml(<node>
  <interface name="org.a11y.atspi.Accessible">
    <method name="GetChildAtIndex"><arg direction="in" type="i" name="index"/><arg direction="out" type="(so)"/></method>
    <method name="GetChildren"><arg direction="out" type="a(so)"/></method>
  </interface>
  <interface name="org.a11y.atspi.Value">
    <method name="SetCurrentValue"><arg type="d" name="value"/></method>
  </interface>
</node>)xml");
    const AccessibilityBusGuard::Signatures declared =
        AccessibilityBusGuard::declaredSignatures(introspection);
    const QString value = QStringLiteral("org.a11y.atspi.Value");
    const struct
    {
        QString interface;
        const char* member;
        const char* signature;
        bool passes;
    } cases[] = {
        {kProperties, "Get", "ss", true},
        {kProperties, "Set", "ssv", true},
        // What an inspector asks while it introspects, which the bridge reads as a Get with two arguments.
        {kProperties, "GetAll", "s", false},
        {kProperties, "Get", "s", false},
        {kProperties, "Get", "", false},
        {kProperties, "Set", "ss", false},
        {kAccessible, "GetChildAtIndex", "i", true},
        {kAccessible, "GetChildAtIndex", "", false},
        {kAccessible, "GetChildAtIndex", "s", false},
        {kAccessible, "GetChildren", "", true},
        {kAccessible, "GetChildren", "i", false},
        {value, "SetCurrentValue", "d", true},
        {value, "SetCurrentValue", "", false},
        // Not declared: the bridge refuses it by itself.
        {kAccessible, "NoSuchCall", "", true},
    };
    for (const auto& c : cases) {
        QString reason;
        EXPECT_EQ(AccessibilityBusGuard::acceptable(c.interface, QString::fromLatin1(c.member),
                                                    QString::fromLatin1(c.signature), declared, &reason),
                  c.passes)
            << c.interface.toStdString() << "." << c.member << "(" << c.signature << ")";
        EXPECT_EQ(reason.isEmpty(), c.passes) << reason.toStdString();
    }
}

// A program of the suite's own, ended when the object goes.
class Program
{
public:
    ~Program()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // Starts it and waits, at most timeoutMs, for its standard output to hold a whole first line.
    QString startForLine(const QString& program, const QStringList& arguments, int timeoutMs = 20000)
    {
        process.start(program, arguments);
        QByteArray out;
        waitUntil(
            [&] {
                out += process.readAllStandardOutput();
                return out.contains('\n') || process.state() == QProcess::NotRunning;
            },
            timeoutMs);
        return QString::fromUtf8(out.left(out.indexOf('\n'))).trimmed();
    }
    QProcess process;
};

class AccessibilityBusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "dbus-daemon"})
            ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                << tool << " is missing (make test installs it)";
        launcher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
        ASSERT_TRUE(QFileInfo(launcher).isExecutable()) << "at-spi2-core is missing (make test installs it)";
        ASSERT_TRUE(home.isValid());
        QDir(home.path()).mkpath(QStringLiteral("run"));
        QFile::setPermissions(home.filePath(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // The X server says which display it took.
        const QString display =
            xServer.startForLine(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                          QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                                          QStringLiteral("-screen"), QStringLiteral("0"),
                                                          QStringLiteral("800x600x24")});
        ASSERT_FALSE(display.isEmpty()) << "Xvfb did not start";
        env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "AT_SPI_BUS_ADDRESS"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + display);
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));

        sessionBus.process.setProcessEnvironment(env);
        const QString sessionAddress = sessionBus.startForLine(
            QStringLiteral("dbus-daemon"),
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
             QStringLiteral("--address=unix:dir=") + home.filePath(QStringLiteral("run"))});
        ASSERT_FALSE(sessionAddress.isEmpty()) << "the D-Bus session did not start";
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionAddress);

        a11yLauncher.process.setProcessEnvironment(env);
        a11yLauncher.process.start(launcher, {QStringLiteral("--launch-immediately")});
        QDBusConnection session =
            QDBusConnection::connectToBus(sessionAddress, QStringLiteral("aur-a11y-session"));
        ASSERT_TRUE(session.isConnected());
        QString a11yAddress;
        ASSERT_TRUE(waitUntil(
            [&] {
                const QDBusMessage reply = session.call(QDBusMessage::createMethodCall(
                    QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                    QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
                if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                    a11yAddress = reply.arguments().constFirst().toString();
                return !a11yAddress.isEmpty();
            },
            20000))
            << "no accessibility bus";
        bus = QDBusConnection::connectToBus(a11yAddress, QStringLiteral("aur-a11y-bus"));
        ASSERT_TRUE(bus.isConnected());
    }
    void TearDown() override
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("aur-a11y-bus"));
        QDBusConnection::disconnectFromBus(QStringLiteral("aur-a11y-session"));
    }

    // Starts the program with the bridge on, and no audio server to find (its window then offers Try Again),
    // or on the suite's PulseAudio daemon (its window then shows the main screen).
    enum class Server { None, Suite };
    void startApp(Server server = Server::None)
    {
        QProcessEnvironment appEnv = env;
        appEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        appEnv.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        appEnv.insert(QStringLiteral("JACK_DEFAULT_SERVER"), QStringLiteral("aur-no-such-server"));
        appEnv.insert(QStringLiteral("JACK_NO_START_SERVER"), QStringLiteral("1"));
        if (server == Server::None) {
            appEnv.insert(QStringLiteral("PULSE_SERVER"),
                          QStringLiteral("unix:") + home.filePath(QStringLiteral("none")));
            appEnv.insert(QStringLiteral("PULSE_CLIENTCONFIG"), QStringLiteral("/dev/null"));
        }
        app.process.setProcessEnvironment(appEnv);
        app.process.start(testing_support::appProgram(), {});
    }

    // Starts the program on the suite's PulseAudio daemon and finds it on the bus (service); skips where
    // ctest did not start the servers.
    void startOnSuiteServer(QString& service)
    {
        if (qEnvironmentVariableIsEmpty("AUR_AUDIO_SERVERS_DIR"))
            GTEST_SKIP() << "runs on the suite's audio servers (ctest starts them)";
        startApp(Server::Suite);
        service = findApp();
        ASSERT_FALSE(service.isEmpty()) << "the program's objects never came on the bus";
    }

    // The program's name on the accessibility bus, once its root answers with the program's name.
    QString findApp()
    {
        QString found;
        waitUntil(
            [&] {
                const QDBusMessage names = bus.call(QDBusMessage::createMethodCall(
                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames")));
                for (const QString& name : names.arguments().value(0).toStringList()) {
                    if (!name.startsWith(QLatin1Char(':')))
                        continue;
                    if (property(name, kRoot, QStringLiteral("Name")) == QLatin1String("Aurivander")) {
                        found = name;
                        return true;
                    }
                }
                return false;
            },
            20000);
        return found;
    }

    QDBusMessage ask(const QString& service, const QString& path, const QString& interface,
                     const QString& member, const QVariantList& arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, member);
        message.setArguments(arguments);
        return bus.call(message, QDBus::Block, 10000);
    }
    QString property(const QString& service, const QString& path, const QString& name)
    {
        const QDBusMessage reply =
            ask(service, path, kProperties, QStringLiteral("Get"), {kAccessible, name});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().constFirst().value<QDBusVariant>().variant().toString();
    }
    // The owner and path of an object's child at an index; nothing where the call was refused.
    std::optional<std::pair<QString, QString>> child(const QString& service, const QString& path, int index)
    {
        const QDBusMessage reply =
            ask(service, path, kAccessible, QStringLiteral("GetChildAtIndex"), {index});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return std::nullopt;
        const auto reference = reply.arguments().value(0).value<QDBusArgument>();
        QString owner;
        QDBusObjectPath childPath;
        reference.beginStructure();
        reference >> owner >> childPath;
        reference.endStructure();
        return std::pair(owner, childPath.path());
    }

    // The paths of every object whose name matches, breadth first from the root.
    QStringList allMatching(const QString& service, const std::function<bool(const QString&)>& matches)
    {
        QStringList found;
        QStringList queue{kRoot};
        QSet<QString> seen{kRoot};
        while (!queue.isEmpty() && seen.size() < 600) {
            const QString path = queue.takeFirst();
            if (matches(property(service, path, QStringLiteral("Name"))))
                found << path;
            const int children = property(service, path, QStringLiteral("ChildCount")).toInt();
            for (int i = 0; i < children; ++i) {
                const auto reference = child(service, path, i);
                if (reference && reference->first == service && !seen.contains(reference->second)) {
                    seen.insert(reference->second);
                    queue.append(reference->second);
                }
            }
        }
        return found;
    }
    QStringList allNamed(const QString& service, const QString& name)
    {
        return allMatching(service, [&](const QString& named) { return named == name; });
    }
    // The path of the first object named name, once the window holds one.
    QString findNamed(const QString& service, const QString& name, int timeoutMs = 20000)
    {
        QStringList found;
        waitUntil([&] { return !(found = allNamed(service, name)).isEmpty(); }, timeoutMs);
        return found.value(0);
    }
    // The path of the first object whose name matches and that reads as SHOWING, once the window holds one.
    QString findShown(const QString& service, const std::function<bool(const QString&)>& matches,
                      int timeoutMs = 20000)
    {
        QString found;
        waitUntil(
            [&] {
                for (const QString& path : allMatching(service, matches))
                    if (showing(service, path)) {
                        found = path;
                        return true;
                    }
                return false;
            },
            timeoutMs);
        return found;
    }
    QString findShownNamed(const QString& service, const QString& name, int timeoutMs = 20000)
    {
        return findShown(service, [&](const QString& named) { return named == name; }, timeoutMs);
    }
    // Presses the main screen's "Recordings" as a reader does; listen is the main screen's START LISTENING.
    // True once the list covers the main screen (START LISTENING no longer reads as shown).
    ::testing::AssertionResult openRecordings(const QString& service, const QString& listen)
    {
        const QString recordings = findNamed(service, QStringLiteral("Recordings"));
        if (recordings.isEmpty())
            return ::testing::AssertionFailure() << "no \"Recordings\" on the bus";
        ask(service, recordings, kAction, QStringLiteral("DoAction"), {0});
        if (!waitUntil([&] { return !showing(service, listen); }, 10000))
            return ::testing::AssertionFailure()
                   << "START LISTENING reads as shown under the Recordings screen";
        return ::testing::AssertionSuccess();
    }
    // An object's centre on the X screen, as the reader is told it.
    std::optional<QPoint> centreOnScreen(const QString& service, const QString& path)
    {
        const QDBusMessage reply = ask(service, path, QStringLiteral("org.a11y.atspi.Component"),
                                       QStringLiteral("GetExtents"), {0u});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return std::nullopt;
        int x = 0, y = 0, width = 0, height = 0;
        const auto extents = reply.arguments().constFirst().value<QDBusArgument>();
        extents.beginStructure();
        extents >> x >> y >> width >> height;
        extents.endStructure();
        return QPoint(x + width / 2, y + height / 2);
    }
    // Runs xdotool on the suite's X server (real pointer and key events, as a person makes them).
    bool xdotool(const QStringList& arguments)
    {
        QProcess tool;
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral("xdotool"), arguments);
        return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit &&
               tool.exitCode() == 0;
    }
    // Whether an object's state holds bit (of the first of its two words).
    bool inState(const QString& service, const QString& path, unsigned bit)
    {
        const QDBusMessage reply = ask(service, path, kAccessible, QStringLiteral("GetState"));
        QList<uint> words;
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            reply.arguments().constFirst().value<QDBusArgument>() >> words;
        return !words.isEmpty() && (words.constFirst() & (1u << bit)) != 0;
    }
    // Whether an object reads as SHOWING (drawn on the screen, as the reader is told).
    bool showing(const QString& service, const QString& path) { return inState(service, path, 25); }
    // Whether an object reads as FOCUSED (it has the keyboard).
    bool focused(const QString& service, const QString& path) { return inState(service, path, 12); }
    // The name of the child of parent that reads as SHOWING and has children of its own (a shown page).
    QString shownPage(const QString& service, const QString& parent)
    {
        const int count = property(service, parent, QStringLiteral("ChildCount")).toInt();
        for (int i = 0; i < count; ++i) {
            const auto page = child(service, parent, i);
            if (page && property(service, page->second, QStringLiteral("ChildCount")).toInt() > 0 &&
                showing(service, page->second))
                return property(service, page->second, QStringLiteral("Name"));
        }
        return {};
    }
    // The names of an object's actions.
    QStringList actions(const QString& service, const QString& path)
    {
        QStringList names;
        const int count =
            ask(service, path, kProperties, QStringLiteral("Get"), {kAction, QStringLiteral("NActions")})
                .arguments()
                .value(0)
                .value<QDBusVariant>()
                .variant()
                .toInt();
        for (int i = 0; i < count; ++i)
            names << ask(service, path, kAction, QStringLiteral("GetName"), {i})
                         .arguments()
                         .value(0)
                         .toString();
        return names;
    }

    QString launcher;
    QTemporaryDir home;
    QProcessEnvironment env;
    Program xServer;
    Program sessionBus;
    Program a11yLauncher;
    Program app;
    QDBusConnection bus{QString()};
};

TEST_F(AccessibilityBusTest, AnInspectorWalkingEveryObjectNeverEndsTheProgram)
{
    startApp();
    const QString service = findApp();
    ASSERT_FALSE(service.isEmpty()) << "the program's objects never came on the bus";
    // The window is up before its first screen is composed (the settings are read off the main thread first,
    // and the starting screen holds the window meanwhile): the walk starts once it holds the app's controls.
    const auto windowHoldsControls = [&] {
        const auto window = child(service, kRoot, 0);
        if (!window || property(service, window->second, QStringLiteral("ChildCount")).toInt() == 0)
            return false;
        const auto screen = child(service, window->second, 0);
        return screen &&
               property(service, screen->second, QStringLiteral("Name")) != QStringLiteral("Starting");
    };
    ASSERT_TRUE(waitUntil(windowHoldsControls, 20000)) << "the window never held a screen";

    // As an inspector does: each object introspected and all its properties asked at once, then its children.
    QStringList queue{kRoot};
    QSet<QString> seen{kRoot};
    int walked = 0;
    while (!queue.isEmpty() && walked < 400) {
        ++walked;
        const QString path = queue.takeFirst();
        const QDBusMessage introspection =
            ask(service, path, QStringLiteral("org.freedesktop.DBus.Introspectable"),
                QStringLiteral("Introspect"));
        ASSERT_EQ(introspection.type(), QDBusMessage::ReplyMessage) << path.toStdString();
        const QDBusMessage all = ask(service, path, kProperties, QStringLiteral("GetAll"), {kAccessible});
        // Refused plainly: the bridge would read a second argument that is not there.
        EXPECT_EQ(all.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"))
            << path.toStdString();
        ASSERT_EQ(property(service, kRoot, QStringLiteral("Name")), QStringLiteral("Aurivander"))
            << "no longer answers after " << path.toStdString();

        const int children = property(service, path, QStringLiteral("ChildCount")).toInt();
        for (int i = 0; i < children; ++i) {
            const auto reference = child(service, path, i);
            ASSERT_TRUE(reference) << path.toStdString() << " child " << i;
            const auto& [owner, childPath] = *reference;
            if (owner == service && !seen.contains(childPath)) {
                seen.insert(childPath);
                queue.append(childPath);
            }
        }
    }
    EXPECT_GT(walked, 5) << "the walk reached the window's controls";
    // Still answering as before.
    EXPECT_EQ(property(service, kRoot, QStringLiteral("Name")), QStringLiteral("Aurivander"));
    EXPECT_EQ(app.process.state(), QProcess::Running);
}

// A reader holds the "Next space" object and presses it, page after page: the object it holds stays on the
// bus (the same path answers with its name and its press) however the page under it changes.
TEST_F(AccessibilityBusTest, ANextSpaceAReaderHoldsAnswersAfterEveryTurn)
{
    QString service;
    startOnSuiteServer(service);
    if (IsSkipped() || HasFatalFailure())
        return;
    // The spaces' panel opened as a reader does, by pressing its switch.
    const QString show = findNamed(service, QStringLiteral("Show Spaces"));
    ASSERT_FALSE(show.isEmpty()) << "no \"Show Spaces\" on the bus";
    ask(service, show, kAction, QStringLiteral("DoAction"), {0});
    const QString next = findNamed(service, QStringLiteral("Next space"));
    ASSERT_FALSE(next.isEmpty()) << "no \"Next space\" on the bus";
    ASSERT_TRUE(actions(service, next).contains(QStringLiteral("Press")));
    ASSERT_TRUE(waitUntil([&] { return showing(service, next); }, 10000)) << "the panel did not open";
    // The pages lie beside the button, under the same parent.
    const QDBusMessage parent =
        ask(service, next, kProperties, QStringLiteral("Get"), {kAccessible, QStringLiteral("Parent")});
    QString owner;
    QDBusObjectPath parentPath;
    const QDBusArgument reference =
        parent.arguments().value(0).value<QDBusVariant>().variant().value<QDBusArgument>();
    reference.beginStructure();
    reference >> owner >> parentPath;
    reference.endStructure();
    const QString spaces = parentPath.path();
    ASSERT_FALSE(shownPage(service, spaces).isEmpty())
        << "no page of " << spaces.toStdString() << " is shown";
    for (int turn = 0; turn < 3; ++turn) {
        SCOPED_TRACE(turn);
        const QString before = shownPage(service, spaces);
        const QDBusMessage press = ask(service, next, kAction, QStringLiteral("DoAction"), {0});
        EXPECT_EQ(press.type(), QDBusMessage::ReplyMessage) << press.errorMessage().toStdString();
        // The page turns on the program's own time; the object is asked again once it has.
        EXPECT_TRUE(waitUntil([&] { return shownPage(service, spaces) != before; }, 10000))
            << "the press did not turn the page from " << before.toStdString();
        EXPECT_EQ(property(service, next, QStringLiteral("Name")), QStringLiteral("Next space"))
            << ask(service, next, kProperties, QStringLiteral("Get"), {kAccessible, QStringLiteral("Name")})
                   .errorMessage()
                   .toStdString();
    }
    EXPECT_EQ(app.process.state(), QProcess::Running);
}

// What a reader is told is what is drawn: the band editor's controls, drawn only while it is open, do not
// read as SHOWING while it is closed, while the main screen's own controls do.
TEST_F(AccessibilityBusTest, WhatIsNotDrawnDoesNotReadAsShowing)
{
    QString service;
    startOnSuiteServer(service);
    if (IsSkipped() || HasFatalFailure())
        return;
    const QString listen = findNamed(service, QStringLiteral("START LISTENING"));
    ASSERT_FALSE(listen.isEmpty());
    EXPECT_TRUE(showing(service, listen));
    for (const QString& name :
         {QStringLiteral("Frequency"), QStringLiteral("Q"), QStringLiteral("Type a frequency")}) {
        const QStringList paths = allNamed(service, name);
        for (const QString& path : paths)
            EXPECT_FALSE(showing(service, path)) << name.toStdString() << " at " << path.toStdString();
    }

    EXPECT_EQ(app.process.state(), QProcess::Running);
}

// A reader that holds the main screen's START LISTENING is told it is not shown while the Recordings screen
// covers the main screen, and shown again once that screen has closed.
TEST_F(AccessibilityBusTest, AControlUnderAWholeScreenDoesNotReadAsShowing)
{
    QString service;
    startOnSuiteServer(service);
    if (IsSkipped() || HasFatalFailure())
        return;
    const QString listen = findNamed(service, QStringLiteral("START LISTENING"));
    ASSERT_FALSE(listen.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return showing(service, listen); }, 10000));
    ASSERT_TRUE(openRecordings(service, listen));

    // The list's own Close (the one shown) closes it.
    const QString close = findShownNamed(service, QStringLiteral("Close"), 10000);
    ASSERT_FALSE(close.isEmpty()) << "no shown \"Close\" on the Recordings screen";
    ask(service, close, kAction, QStringLiteral("DoAction"), {0});
    EXPECT_TRUE(waitUntil([&] { return showing(service, listen); }, 10000))
        << "START LISTENING does not read as shown after the Recordings screen closed";
    EXPECT_EQ(app.process.state(), QProcess::Running);
}

// A recording opened from the list by a mouse click on the X server: the player in front takes the keyboard,
// and Tab typed there reaches its Play, Share and Delete.
TEST_F(AccessibilityBusTest, APlayerOpenedByAClickTakesTheKeyboard)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        << "xdotool is missing (make test installs it)";
    const QString documents = home.filePath(QStringLiteral("data/Aurivander/Documents"));
    ASSERT_TRUE(QDir().mkpath(documents));
    ASSERT_TRUE(
        testing_support::writeM4aTone(documents + QStringLiteral("/2026-05-02.m4a"), 48000, 440, 1.0));
    QString service;
    startOnSuiteServer(service);
    if (IsSkipped() || HasFatalFailure())
        return;
    // The row is clicked once the list stands (its fade has ended when the main screen reads as not shown).
    ASSERT_TRUE(openRecordings(service, findNamed(service, QStringLiteral("START LISTENING"))));
    const QString row =
        findShown(service, [](const QString& name) { return name.startsWith(QStringLiteral("2026-05-02")); });
    ASSERT_FALSE(row.isEmpty()) << "the recording is not listed";
    const std::optional<QPoint> at = centreOnScreen(service, row);
    ASSERT_TRUE(at) << "the row has no place on the screen";
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(at->x()), QString::number(at->y()),
                         QStringLiteral("click"), QStringLiteral("1")}));
    const QString play = findShownNamed(service, QStringLiteral("Play"), 10000);
    ASSERT_FALSE(play.isEmpty()) << "the player did not open";
    const QString share = findShownNamed(service, QStringLiteral("Share"), 10000);
    const QString del = findShownNamed(service, QStringLiteral("Delete"), 10000);
    ASSERT_FALSE(share.isEmpty());
    ASSERT_FALSE(del.isEmpty());

    // Tab after Tab, as a person types them once the player stands.
    QSet<QString> reached;
    for (int tab = 0; tab < 12 && reached.size() < 3; ++tab) {
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Tab")}));
        waitUntil(
            [&] {
                for (const auto& [name, path] : {std::pair(QStringLiteral("Play"), play),
                                                 std::pair(QStringLiteral("Share"), share),
                                                 std::pair(QStringLiteral("Delete"), del)})
                    if (focused(service, path))
                        reached.insert(name);
                return false;
            },
            300);
    }
    EXPECT_EQ(reached,
              (QSet<QString>{QStringLiteral("Play"), QStringLiteral("Share"), QStringLiteral("Delete")}));
    EXPECT_EQ(app.process.state(), QProcess::Running);
}

} // namespace
