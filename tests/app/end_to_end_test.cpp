// The program end to end on the test run's PulseAudio daemon (null sink "Headphones", null source
// "Microphone"): the composition root as main() runs it, driven through its screens: listen, record 3 s,
// stop, find the recording in the list and play it to the end.
#include "app/application.h"
#include "engine/ov_audio_engine.h"
#include "platform/audio/codec_file_factory.h"
#include "platform/core/app_paths.h"
#include "platform/ui/slider.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/view.h"
#include "screens/bordered_views.h"
#include "screens/list_view_controller.h"
#include "screens/player_view_controller.h"
#include "screens/spy_view_controller.h"
#include "screens/storyboard_ids.h"
#include "tests/support/build_paths.h"
#include "tests/support/console_capture.h"
#include "tests/support/event_wait/event_wait.h"
#include "tests/support/screenshot/screenshot.h"
#include "tests/support/temp_home.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Aurivander;
using testing_support::waitUntil;

namespace {

bool pulseMissing()
{
    QFile missing(qEnvironmentVariable("AUR_AUDIO_SERVERS_DIR") + QStringLiteral("/missing"));
    return QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty() ||
           (missing.open(QIODevice::ReadOnly) && missing.readAll().contains("pulseaudio"));
}

bool pactl(const QStringList& args)
{
    return QProcess::execute(QStringLiteral("pactl"), args) == 0;
}

// The daemon's default sink is the speaker; the app is used with headphones. Put back afterwards.
struct HeadphonesPlugged
{
    HeadphonesPlugged() { ok = pactl({QStringLiteral("set-default-sink"), QStringLiteral("headphones")}); }
    ~HeadphonesPlugged() { pactl({QStringLiteral("set-default-sink"), QStringLiteral("speaker")}); }
    bool ok = false;
};

void click(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

} // namespace

TEST(EndToEnd, ListenRecordStopAndPlayTheRecordingFromTheList)
{
    if (pulseMissing())
        GTEST_SKIP() << "pulseaudio is not installed";
    testing_support::TempHome home;
    testing_support::ConsoleCapture console;
    // The suite's JACK server runs too; this run goes through PulseAudio, as most desktops do.
    qputenv("JACK_DEFAULT_SERVER", "aur-end-to-end-without-jack");
    HeadphonesPlugged headphones;
    ASSERT_TRUE(headphones.ok);

    Application app;
    app.start();
    ASSERT_TRUE(waitUntil([&] { return app.isComposed(); }, 10000))
        << "the suite's PulseAudio daemon answers";
    SpyViewController* spy = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            spy = qobject_cast<SpyViewController*>(
                platform::ui::Storyboard::shared(StoryboardIds::kMainStoryboard, StoryboardIds::kSpyScreen));
            return spy && spy->isVisible() && spy->permissionGranted();
        },
        10000))
        << "the launch screen moves on and the microphone is granted: "
        << console.printed().join(QLatin1Char('\n')).toStdString();
    OVAudioEngine& engine = spy->engine();
    // The graph's device opens on the engine's control thread, a moment after the screen is up.
    EXPECT_TRUE(waitUntil([&] { return engine.isLoaded; }, 10000));
    EXPECT_TRUE(engine.headphonesConnected());
    ASSERT_TRUE(testing_support::saveScreenshot(app.window(), QStringLiteral("end_to_end_main.png")));

    click(spy->spyButton);
    ASSERT_TRUE(waitUntil([&] { return engine.isListening() && spy->isSpyModeActive(); }, 5000));
    click(spy->recordButton);
    ASSERT_TRUE(
        waitUntil([&] { return spy->recordButton->accessibleName() == QLatin1String("STOP"); }, 5000));
    ASSERT_TRUE(waitUntil([&] { return engine.recorder->recordedDuration() >= 3.0; }, 15000))
        << "recorded " << engine.recorder->recordedDuration() << " s";
    ASSERT_TRUE(testing_support::saveScreenshot(app.window(), QStringLiteral("end_to_end_recording.png")));

    // How long the recording lasts is what the engine itself had recorded when STOP ended it (the click comes
    // after a wait and a screenshot, which take their own time on a busy machine).
    // (The engine outlives the test: its handler holds what it writes to.)
    const auto atStop = std::make_shared<double>(-1.0);
    engine.subscribe(AudioEngineEvent::stopRecording, QStringLiteral("end-to-end test"), [atStop, &engine] {
        if (*atStop < 0.0 && engine.recorder)
            *atStop = engine.recorder->recordedDuration();
    });
    // The app dates a recording by the wall clock: the name is the day the button was pressed, written out
    // here without the app's own formatting (the day before or after, should the run cross midnight).
    const QString dayBefore = QDate::currentDate().toString(Qt::ISODate) + QStringLiteral(".m4a");
    click(spy->recordButton);
    const QString dayAfter = QDate::currentDate().toString(Qt::ISODate) + QStringLiteral(".m4a");
    ASSERT_TRUE(waitUntil([&] { return spy->recordButton->accessibleName() == QLatin1String("REC"); }, 5000));
    ASSERT_TRUE(waitUntil([&] { return *atStop >= 0.0; }, 5000)) << "STOP is told to subscribers";
    const double secondsAtStop = *atStop;
    EXPECT_GE(secondsAtStop, 3.0);
    ASSERT_TRUE(waitUntil([&] { return engine.conversionFiles().isEmpty(); }, 20000));
    const QStringList made =
        QDir(platform::AppPaths::documents()).entryList({QStringLiteral("*.m4a")}, QDir::Files);
    ASSERT_EQ(made.size(), 1) << made.join(QLatin1Char(' ')).toStdString();
    const QString name = made.front();
    EXPECT_TRUE(name == dayBefore || name == dayAfter) << name.toStdString();
    const QString path = platform::AppPaths::documents() + QLatin1Char('/') + name;
    std::string error;
    const auto seconds = platform::audio::probeDurationSeconds(path.toStdString(), error);
    ASSERT_TRUE(seconds) << error;
    EXPECT_NEAR(*seconds, secondsAtStop, 0.05) << "the file holds what the engine recorded until STOP";

    click(spy->spyButton);
    ASSERT_TRUE(waitUntil([&] { return !engine.isListening() && !spy->isSpyModeActive(); }, 5000));

    // The list shows the new recording, newest first.
    click(spy->listButton);
    ListViewController* list = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            list = qobject_cast<ListViewController*>(spy->presentedScreen());
            return list && list->isVisible() && platform::ui::alpha(list) >= 1.0 && !list->isListing();
        },
        5000));
    ASSERT_FALSE(list->recordings.isEmpty());
    EXPECT_EQ(QFileInfo(list->recordings.front().url).fileName(), name);
    ASSERT_TRUE(testing_support::saveScreenshot(app.window(), QStringLiteral("end_to_end_list.png")));

    // The player plays it to the end.
    const QModelIndex row = list->table->model()->index(0, 0);
    ASSERT_TRUE(row.isValid());
    QTest::mouseClick(list->table->viewport(), Qt::LeftButton, {}, list->table->visualRect(row).center());
    PlayerViewController* player = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            player = qobject_cast<PlayerViewController*>(list->presentedScreen());
            return player && player->isVisible() && player->player && platform::ui::alpha(player) >= 1.0;
        },
        5000));
    ASSERT_TRUE(testing_support::saveScreenshot(app.window(), QStringLiteral("end_to_end_player.png")));
    click(player->playPauseButton);
    ASSERT_TRUE(waitUntil([&] { return player->player->isPlaying(); }, 5000));
    ASSERT_TRUE(waitUntil([&] { return !player->player->isPlaying(); }, 15000));
    EXPECT_NEAR(player->player->currentTime(), player->player->duration(), 0.05) << "played to the end";
    EXPECT_NEAR(player->player->duration(), *seconds, 0.1);
    EXPECT_NEAR(player->progressSlider->value(), player->progressSlider->maximumValue(), 0.1);
    EXPECT_EQ(player->playPauseButton->accessibleName(), "Play");
    click(player->closeButton);
    EXPECT_TRUE(waitUntil([&] { return !player->isVisible(); }, 5000));
    click(list->closeButton);
    EXPECT_TRUE(waitUntil([&] { return !list->isVisible() && spy->presentedScreen() == nullptr; }, 5000))
        << "Close goes back to the main screen";
    engine.tearDown(); // the engine lives as long as the process; its device stops here
    qunsetenv("JACK_DEFAULT_SERVER");
}

TEST(EndToEnd, TheProgramStartsItsEngineOnTheServer)
{
    if (pulseMissing())
        GTEST_SKIP() << "pulseaudio is not installed";
    testing_support::TempHome home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("JACK_DEFAULT_SERVER"), QStringLiteral("aur-end-to-end-without-jack"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(testing_support::appProgram(), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    QString out;
    QElapsedTimer elapsed;
    elapsed.start();
    while (!out.contains(QStringLiteral("Engine started")) && elapsed.elapsed() < 20000 &&
           program.state() == QProcess::Running) {
        program.waitForReadyRead(200);
        out += QString::fromUtf8(program.readAllStandardOutput());
    }
    EXPECT_TRUE(out.contains(QStringLiteral("Setting up audio graph"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Engine started"))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("Could not start the audio graph"))) << out.toStdString();
    EXPECT_EQ(program.state(), QProcess::Running);
    program.terminate();
    if (!program.waitForFinished(5000)) {
        program.kill();
        program.waitForFinished(5000);
    }
}
