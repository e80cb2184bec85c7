// The result screens over a presenter, with a real playback engine on the offline device for the audio
// preview and the services' folder-backed photo library. Renders each kind into screenshots/published_*.png
// under the build folder.
#include "engine/playback_engine.h"
#include "export/embedded_video_player.h"
#include "export/ov_audio_published_view_controller.h"
#include "export/ov_video_published_view_controller.h"
#include "export/published_presenters.h"
#include "menu/base_services.h"
#include "menu/sibling_share.h"
#include "platform/audio/offline_device.h"
#include "platform/audio/sndfile_codec.h"
#include "platform/graph/settings.h"
#include "platform/services/fake_services.h"
#include "platform/services/services.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/pasteboard.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/ui_clock.h"
#include "platform/ui/url_opener.h"
#include "platform/ui/view.h"
#include "tests/support/accessibility/accessibility_walk.h"
#include "tests/support/build_paths.h"
#include "tests/support/console_capture.h"
#include "tests/support/disk_watch/held_disk_work.h"
#include "tests/support/event_wait/event_wait.h"
#include "tests/support/focus_sweep/focus_sweep.h"
#include "tests/support/screenshot/screenshot.h"
#include "tests/support/temp_home.h"
#include "tests/support/window_click/window_click.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace OVBasePackage;
using platform::ui::AlertController;
using testing_support::waitUntil;
using Config = OVPublishedButtonConfig;

// Writes a 48 kHz stereo Float32 file holding a sine of amplitude 0.3, with the same samples on
// both channels. For example, 0.2 s gives 9600 frames. Any writer error is not checked, and the
// path is returned either way.
QString writeTone(const QString& path, double seconds)
{
    std::string error;
    auto writer = platform::audio::createSndfileWriter(path.toStdString(), {48000.0, 2},
                                                       platform::audio::SampleEncoding::Float32, error);
    // The frame count is truncated: 48000 × 0.2 gives 9600.
    std::vector<float> tone(static_cast<std::size_t>(48000 * seconds));
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.3f * static_cast<float>(std::sin(static_cast<double>(i) * 0.05));
    const float* channels[2] = {tone.data(), tone.data()};
    writer->write(channels, static_cast<std::int64_t>(tone.size()));
    writer->close();
    return path;
}

// Members are built in declaration order. home comes first because photos, audio and every file
// path are made inside it, and audio writes its tone file while the fixture is constructed.
struct PublishedScreensTest : ::testing::Test
{
    testing_support::TempHome home;
    testing_support::ConsoleCapture console;
    platform::ui::ManualUiClock clock;
    platform::ui::ScopedUiClock scopedClock{clock};
    platform::ui::FakePasteboard pasteboard;
    platform::ui::FakeUrlOpener opener;
    platform::services::FakeStoreReview review;
    platform::services::FolderPhotoLibrary photos{home.file(QStringLiteral("Videos"))};
    platform::ui::Screen presenter;
    QString audio = writeTone(home.file(QStringLiteral("take.wav")), 0.2);
    QString video = testing_support::testDataDir() + QStringLiteral("/menu/landscape.mp4");

    void SetUp() override
    {
        // The graph's sample rate is set to match the 48 kHz tone the preview plays.
        platform::graph::Settings::setSampleRate(48000.0);
        BaseServices::install({.pasteboard = &pasteboard, .urlOpener = &opener});
        // The hand-offs as the app installs them: the sibling apps' own classes.
        OVPublishedBaseViewController::installSiblingHandOff(
            [](Config config, const QUrl& url, const QString& name, QPointer<platform::ui::Screen> from) {
                // Polivant receives the screen as a raw pointer, which is null once the screen is
                // gone. Denoira receives the QPointer itself.
                if (config == Config::polivant)
                    PolivantShare::sharedInstance().addSoundFromURL(url, name, from.data());
                else if (config == Config::denoira)
                    DenoiraShare::sharedInstance().addVideoFromURL(url, name, from);
            });
        // Each audio screen's preview engine runs on an offline device at speed 4 with no input,
        // so no sound hardware is needed.
        OVAudioPublishedViewController::installEngineMaker([] {
            auto device = std::make_shared<platform::audio::OfflineDevice>();
            device->setSpeed(4.0);
            device->setHasInput(false);
            return std::make_shared<OVAudioEngine>(OVAudioEngine::Parts{device, nullptr, nullptr, nullptr});
        });
        presenter.resize(390, 844);
        presenter.show();
    }
    void TearDown() override
    {
        // Each open alert is answered with its first action, so none stays up into the next test.
        for (AlertController* alert : AlertController::openAlerts())
            alert->answer(alert->actionTitles().value(0));
        if (auto* shown = presenter.presentedScreen())
            delete shown;
        // The engine maker, the hand-off and the base services are uninstalled, so later tests see
        // none of this fixture's fakes.
        OVAudioPublishedViewController::installEngineMaker({});
        OVPublishedBaseViewController::installSiblingHandOff({});
        BaseServices::install({});
        platform::ui::Storyboard::reset();
    }
    template <typename Screen>
    Screen* open(OVPublishedBaseViewController* (*presentFn)(platform::ui::Screen&,
                                                             const PublishedScreenOptions&),
                 const QString& file, std::vector<Config> buttons, QString title = {})
    {
        PublishedScreenOptions options;
        options.buttonConfiguration = std::move(buttons);
        options.title = std::move(title);
        // An empty file stays an empty string instead of becoming a file URL with an empty path.
        options.outputUrlString = file.isEmpty() ? file : QUrl::fromLocalFile(file).toString();
        options.exportName = QStringLiteral("My Take");
        options.buttonColor = QColor(0xC4, 0x2C, 0x17);
        // The screen is null when presentFn returns no screen of the requested type. Services are
        // then set only on a real screen, and the 0.35 s advance completes its presentation.
        auto* screen = qobject_cast<Screen*>(presentFn(presenter, options));
        if (screen) {
            screen->setServices(&photos, &review, &pasteboard, &opener);
            clock.advance(0.35);
        }
        return screen;
    }
    // The audio result screen once its preview is ready (the file worker loads it).
    OVAudioPublishedViewController* openAudio(std::vector<Config> buttons, QString title = {})
    {
        auto* screen = open<OVAudioPublishedViewController>(presentAudioPublished, audio, std::move(buttons),
                                                            std::move(title));
        if (screen) {
            // The preview's player appears only after the file worker has loaded the file, so the
            // wait covers that load.
            EXPECT_TRUE(waitUntil([&] { return screen->player != nullptr; })) << "the preview loads its file";
        }
        // Output from opening the screen is cleared, so a test sees only what its own actions
        // print.
        console.clear();
        return screen;
    }
    static QStringList alertTitles()
    {
        QStringList titles;
        for (AlertController* alert : AlertController::openAlerts())
            titles.append(alert->title());
        return titles;
    }
};

TEST_F(PublishedScreensTest, ButtonTable)
{
    struct Case
    {
        std::vector<Config> configuration;
        QStringList titles; // of the visible buttons, in order
    };
    const Case cases[] = {
        {{Config::share, Config::saveToDisk}, {QStringLiteral("Share"), QStringLiteral("Save to Files")}},
        {{Config::polivant, Config::transcribeFromAudio, Config::transcribeFromVideo, Config::saveInPhotos,
          Config::glanzet, Config::trevannamultitrack},
         {QStringLiteral("Master w/ Polivant"), QStringLiteral("Transcribe to Text"),
          QStringLiteral("Transcribe to Text"), QStringLiteral("Save in Photos"),
          QStringLiteral("EQ with Glanzet"), QStringLiteral("Export to Trevanna MultiTrack")}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        // Both transcribe kinds show the same title. An empty configuration shows no buttons at
        // all.
        SCOPED_TRACE(c.titles.join(QStringLiteral(", ")).toStdString());
        auto* screen = openAudio(c.configuration);
        ASSERT_TRUE(screen);
        QStringList shown;
        for (std::size_t i = 0; i < screen->buttons.size(); ++i) {
            auto* button = screen->buttons[i];
            if (button->isHidden())
                continue;
            shown.append(button->text());
            EXPECT_EQ(button->accessibleName(), button->text());
        }
        EXPECT_EQ(shown, c.titles);
        // A button without a case does nothing when tapped.
        console.clear();
        // Buttons are numbered from 1 (buttonTapped(1) is the first). So size + 1 is one past the
        // last configured button, and 7 is past the six of the largest case. Neither may print
        // anything or open an alert.
        screen->buttonTapped(static_cast<int>(c.configuration.size()) + 1);
        screen->buttonTapped(7);
        testing_support::drainEvents();
        EXPECT_TRUE(console.all().isEmpty()) << console.all().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(AlertController::openAlerts().isEmpty());
        delete screen;
    }
}

TEST_F(PublishedScreensTest, TitlesAndTheCloseButton)
{
    auto* screen = openAudio({});
    EXPECT_EQ(screen->titleLabel->text(), QStringLiteral("Audio Successfully Generated!"));
    EXPECT_TRUE(testing_support::isAccessible(screen));
    delete screen;
    auto* videoScreen = open<OVVideoPublishedViewController>(presentVideoPublished, video, {});
    EXPECT_EQ(videoScreen->titleLabel->text(), QStringLiteral("Video Successfully Generated!"));
    EXPECT_TRUE(testing_support::isAccessible(videoScreen));
    delete videoScreen;
    screen = openAudio({}, QStringLiteral("Rendered"));
    EXPECT_EQ(screen->titleLabel->text(), QStringLiteral("Rendered"));
    EXPECT_EQ(screen->closeButton->accessibleName(), QStringLiteral("Close"));
    int closed = 0;
    // The close handler must run exactly once for a single close tap.
    screen->closeHandler = [&] { ++closed; };
    // The QPointer turns null when the screen is deleted, which shows that closing frees it.
    QPointer<OVPublishedBaseViewController> alive(screen);
    screen->closeTapped();
    EXPECT_EQ(closed, 1);
    clock.advance(0.35); // the cross-dissolve
    // The deferred deletion is flushed so the screen's deleteLater has run before alive is
    // checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(presenter.presentedScreen(), nullptr);

    // A title of any length: its start, in a few lines within the screen.
    screen = openAudio({}, QString(1 << 20, QLatin1Char('R')));
    EXPECT_EQ(screen->titleLabel->text().size(), 301);
    EXPECT_LE(screen->titleLabel->height(), 4 * screen->titleLabel->fontMetrics().lineSpacing());
    EXPECT_TRUE(testing_support::saveScreenshot(*screen, QStringLiteral("published_long_title.png")));
    delete screen;
}

TEST_F(PublishedScreensTest, AnInvalidOutputUrlGivesNoUrlAndNoPlayer)
{
    for (const QString& bad :
         {QString(), QStringLiteral("not a url at all"), QStringLiteral("https://example.com/x.m4a")}) {
        SCOPED_TRACE(bad.toStdString());
        PublishedScreenOptions options;
        options.buttonConfiguration = {Config::share, Config::polivant, Config::saveInPhotos};
        options.outputUrlString = bad;
        auto* screen =
            qobject_cast<OVAudioPublishedViewController*>(presentAudioPublished(presenter, options));
        ASSERT_TRUE(screen);
        clock.advance(0.35);
        EXPECT_FALSE(screen->player);
        EXPECT_FALSE(screen->playButton->isEnabled());
        EXPECT_EQ(screen->filename->text(), QStringLiteral("This file cannot be played here."));
        console.clear();
        // Buttons 1 to 3 are share, Polivant and save in Photos. Each prints "no url" and does
        // nothing else.
        for (int n = 1; n <= 3; ++n)
            screen->buttonTapped(n);
        EXPECT_EQ(console.printed(), QStringList(3, QStringLiteral("no url")));
        screen->playPauseTapped(); // no player: nothing
        EXPECT_EQ(screen->timer, nullptr);
        if (bad.isEmpty())
            testing_support::saveScreenshot(*screen, QStringLiteral("published_audio_no_url.png"));
        delete screen;
        options.outputUrlString = bad;
        auto* videoScreen =
            qobject_cast<OVVideoPublishedViewController*>(presentVideoPublished(presenter, options));
        ASSERT_TRUE(videoScreen);
        // The video screen refuses the same bad URLs by building no embedded player.
        EXPECT_FALSE(videoScreen->hasPlayer);
        EXPECT_EQ(videoScreen->embeddedViewController, nullptr);
        delete videoScreen;
    }
}

TEST_F(PublishedScreensTest, TimesShowHoursFromOneHourOn)
{
    struct Case
    {
        float seconds;
        const char* shown;
    };
    // Seconds are truncated, not rounded: 59.9 shows "00:59". Hours appear from 3600 on. A length
    // as large as 1e12 shows as unknown.
    for (const Case c : {Case{0.0f, "00:00"}, Case{59.9f, "00:59"}, Case{3599.0f, "59:59"},
                         Case{3600.0f, "01:00:00"}, Case{3601.0f, "01:00:01"}, Case{36000.0f, "10:00:00"},
                         // A length no file has (a broken header): unknown, not a figure of centuries.
                         Case{1e12f, "--:--:--"}}) {
        EXPECT_EQ(OVAudioPublishedViewController::formatTime(
                      c.seconds, OVAudioPublishedViewController::showsHours(c.seconds)),
                  QLatin1String(c.shown))
            << c.seconds;
    }
}

TEST_F(PublishedScreensTest, ThePreviewPlaysAndReplayingAfterTheEndLeavesOneTimer)
{
    auto* screen = openAudio({Config::share});
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->player != nullptr; })) << "the file worker loads the file";
    EXPECT_EQ(screen->filename->text(), QStringLiteral("take.wav"));
    // The 0.2 s tone is shown as "00:00" because the seconds are truncated.
    EXPECT_EQ(screen->durationLabel->text(), QStringLiteral("00:00"));
    EXPECT_EQ(screen->playButton->accessibleName(), QStringLiteral("Play"));
    testing_support::saveScreenshot(*screen, QStringLiteral("published_audio.png"));
    QApplication::setActiveWindow(presenter.window());
    EXPECT_TRUE(testing_support::everyStopSeen(screen));
    // The second round plays again after the first reached its end. That replay is the case that
    // must not leave a second timer running.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        screen->playPauseTapped();
        EXPECT_TRUE(screen->isPlaying());
        EXPECT_EQ(screen->playButton->accessibleName(), QStringLiteral("Pause"));
        // Played to the end: the button offers play again.
        ASSERT_TRUE(
            waitUntil([&] { return screen->playButton->accessibleName() == QStringLiteral("Play"); }));
        EXPECT_FALSE(screen->isPlaying());
    }
    int running = 0;
    // Only active timers with the 10 ms interval are counted: after two plays there must be
    // exactly one.
    for (QTimer* timer : screen->findChildren<QTimer*>())
        running += timer->isActive() && timer->interval() == 10 ? 1 : 0;
    EXPECT_EQ(running, 1);
    // Pausing stops the timer.
    screen->playPauseTapped();
    screen->playPauseTapped();
    EXPECT_EQ(screen->timer, nullptr);
    delete screen;
}

// The preview's engine is made and its file read on the file worker: while that disk stands still the screen
// is up and answering, reads nothing on the main thread and offers no play; once the disk answers, the
// preview plays its file, or says that it cannot be played.
TEST_F(PublishedScreensTest, ThePreviewReadsItsFileOnTheFileWorkerNotOnTheWindow)
{
    const QString broken = home.file(QStringLiteral("broken.wav"));
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // These bytes are not a sound file, so loading this file must end in the "cannot be
        // played" state.
        file.write("not a sound");
    }
    const struct
    {
        QString file;
        bool playable;
    } cases[] = {{audio, true}, {broken, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        OVAudioPublishedViewController* screen = nullptr;
        // Reads of c.file are held while the screen opens. An empty calls list shows the main
        // thread read nothing from it, and a longest gap under kAnsweringGapMs shows the window
        // kept answering.
        testing_support::HeldDiskClick held(
            [&] {
                screen = open<OVAudioPublishedViewController>(presentAudioPublished, c.file, {Config::share});
            },
            c.file); // the test's own fonts are read on the first layout in the program, from its home
        ASSERT_TRUE(screen);
        EXPECT_EQ(held.calls, std::vector<std::string>{});
        EXPECT_LT(held.longestGapMs, testing_support::kAnsweringGapMs);
        EXPECT_FALSE(screen->player);
        EXPECT_FALSE(screen->playButton->isEnabled());

        // Releasing the disk lets the worker finish. The wait ends on either outcome, and the case
        // then says which one it expects.
        held.release();
        ASSERT_TRUE(waitUntil([&] {
            return screen->player != nullptr ||
                   screen->filename->text() == QStringLiteral("This file cannot be played here.");
        }));
        EXPECT_EQ(screen->player != nullptr, c.playable);
        EXPECT_EQ(screen->playButton->isEnabled(), c.playable);
        if (c.playable) {
            screen->playPauseTapped();
            EXPECT_TRUE(screen->isPlaying());
            EXPECT_EQ(screen->playButton->accessibleName(), QStringLiteral("Pause"));
        }
        delete screen;
    }
}

TEST_F(PublishedScreensTest, SavingInPhotosTwiceGivesTwoFilesAndASecondSaveOnOneScreenIsRefused)
{
    for (int n = 0; n < 2; ++n) {
        auto* screen =
            open<OVVideoPublishedViewController>(presentVideoPublished, video, {Config::saveInPhotos});
        ASSERT_TRUE(screen);
        screen->buttonTapped(1);
        // The save finishes asynchronously, so isSaved is polled.
        ASSERT_TRUE(waitUntil([&] { return screen->isSaved; }));
        if (n == 1) {
            screen->buttonTapped(1);
            EXPECT_EQ(alertTitles(),
                      QStringList{QStringLiteral("You already saved this video in your Photos.")});
        }
        delete screen;
    }
    // Sorted by name, "landscape 2.mp4" comes before "landscape.mp4" because a space sorts before
    // a dot. The second save got a numbered name instead of overwriting the first.
    const QStringList saved = QDir(home.file(QStringLiteral("Videos"))).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(saved, (QStringList{QStringLiteral("landscape 2.mp4"), QStringLiteral("landscape.mp4")}));
}

// The export screens' alerts — a second save in Photos refused (opened by a key and by a click), a save to
// Files that got no place — as a person meets them: keys typed while each comes in reach nothing, once up it
// has the keyboard, Tab stays inside it, Escape closes it, and the keyboard is then on something a person
// sees.
TEST_F(PublishedScreensTest, TheExportAlertsHoldTheKeyboardFromTheirEntranceOn)
{
    // Keys reach the screen only while the presenter is the active window.
    QApplication::setActiveWindow(&presenter);
    // One step of waiting advances the manual clock, then runs the events that advance released.
    const auto wait = [&](double seconds) {
        clock.advance(seconds);
        QCoreApplication::processEvents();
    };
    const auto alert = []() -> QWidget* {
        const QList<AlertController*> alerts = AlertController::openAlerts();
        return alerts.isEmpty() ? nullptr : alerts.last();
    };
    // The first tap saves. Ten seconds let its completion overlay come and go. The second tap, by
    // Space on the focused button or by a click at its centre, opens the refusal alert.
    const auto refusedSave = [&](bool byKey) {
        auto* screen =
            open<OVVideoPublishedViewController>(presentVideoPublished, video, {Config::saveInPhotos});
        ASSERT_TRUE(screen);
        screen->buttonTapped(1);
        ASSERT_TRUE(waitUntil([&] { return screen->isSaved; }));
        wait(10.0); // the completion's overlay comes and goes
        QWidget* save = screen->buttons[0];
        if (byKey) {
            save->setFocus();
            QTest::keyClick(save, Qt::Key_Space);
        } else {
            testing_support::clickAt(presenter, testing_support::windowCentre(*save));
        }
    };
    // Focus is put on a button first, so the keyboard is somewhere before the picker reports no
    // place and the failure alert opens.
    const auto noPlace = [&](bool) {
        auto* screen = openAudio({Config::saveToDisk});
        ASSERT_TRUE(screen);
        screen->buttons[0]->setFocus();
        screen->documentPickerDidPick({});
    };
    const struct
    {
        const char* what;
        std::vector<bool> byKey;
        std::function<void(bool)> open;
    } cases[] = {
        {"a second save in Photos, refused", {true, false}, refusedSave},
        {"a save to Files without a place", {false}, noPlace},
    };
    for (const auto& c : cases) {
        for (const bool byKey : c.byKey) {
            SCOPED_TRACE(std::string(c.what) + (byKey ? ", opened by a key" : ", opened by a click"));
            testing_support::OverlayWalk walk{[&] { c.open(byKey); }, wait, alert, true, {}};
            // overlayWalkProblems returns one line per broken rule for the alert that walk opens.
            // An empty list passes.
            const QStringList problems = testing_support::overlayWalkProblems(walk);
            EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
            for (AlertController* open : AlertController::openAlerts())
                open->answer(open->actionTitles().value(0));
            // The screen is deleted and events drained, so the next case opens on an empty
            // presenter.
            delete presenter.presentedScreen();
            testing_support::drainEvents();
        }
    }
}

TEST_F(PublishedScreensTest, HandOffsLogAndReachTheSiblingApp)
{
    // Button 1 hands the file to Polivant and button 2 to Trevanna. Each prints its line, and
    // Trevanna's line marks it as not available yet.
    auto* screen = openAudio({Config::polivant, Config::trevanna});
    ASSERT_TRUE(screen);
    console.clear();
    screen->buttonTapped(1);
    screen->buttonTapped(2);
    const QString url = QUrl::fromLocalFile(audio).toString();
    EXPECT_TRUE(console.printed().contains(QStringLiteral("Sending to Polivant: ") + url +
                                           QStringLiteral(" My Take")));
    EXPECT_TRUE(
        console.printed().contains(QStringLiteral("Sending to Trevanna [not available yet]: ") + url));
    EXPECT_FALSE(opener.asked().isEmpty()); // the sibling's scheme was tried
    delete screen;
}

TEST_F(PublishedScreensTest, TheEmbeddedPlayerShowsTheFirstPictureAndPlaysOnlyWhenAsked)
{
    // Four seconds of a test picture with a tone.
    const QString clip = testing_support::testDataDir() + QStringLiteral("/export/four_seconds.mp4");
    auto* screen = open<OVVideoPublishedViewController>(presentVideoPublished, clip,
                                                        {Config::denoira, Config::share, Config::saveToDisk});
    ASSERT_TRUE(screen);
    ASSERT_TRUE(screen->hasPlayer);
    EmbeddedVideoPlayer* player = screen->embeddedViewController;
    ASSERT_TRUE(player);
    // 128 / 72 is about 1.778, the proportions of the test clip.
    EXPECT_NEAR(screen->aspectRatio, 128.0 / 72.0, 1e-9);
    // At rest: the first picture, in the video's proportions, and nothing plays.
    ASSERT_FALSE(player->poster->image().isNull());
    // The poster is the first frame at the clip's own 128 by 72 size.
    EXPECT_EQ(player->poster->image().size(), QSize(128, 72));
    EXPECT_FALSE(player->poster->isHidden());
    const QRect frame = player->poster->geometry();
    EXPECT_NEAR(static_cast<double>(frame.width()) / frame.height(), 128.0 / 72.0, 0.05);
    EXPECT_EQ(player->playButton->accessibleName(), QStringLiteral("Play"));
    EXPECT_EQ(player->elapsedLabel->text(), QStringLiteral("00:00"));
    // After 300 ms with nothing pressed, the player must still be at rest at position 0.
    testing_support::spin(300);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->position(), 0.0);
    testing_support::saveScreenshot(*screen, QStringLiteral("published_video.png"));
    if (!player->canPlay())
        GTEST_SKIP() << "no media backend on this machine: play and pause are not tried";
#ifdef AUR_SANITIZE
    // Playing runs GStreamer's decoder threads and Qt's video window, neither instrumented: under the
    // sanitizers the decoder crashed once and the window's backing store is reported as leaked inside Qt.
    GTEST_SKIP() << "play and pause are not tried in an instrumented build";
#endif
    // Asked to play: it plays and its time runs; asked to pause: it stops where it was.
    QTest::mouseClick(player->playButton, Qt::LeftButton);
    // Playback must start and its position pass 0 within 10000 ms.
    ASSERT_TRUE(waitUntil([&] { return player->isPlaying() && player->position() > 0.0; }, 10000));
    EXPECT_EQ(player->playButton->accessibleName(), QStringLiteral("Pause"));
    EXPECT_NEAR(player->duration(), 4.0, 0.1);
    QTest::mouseClick(player->playButton, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !player->isPlaying(); }));
    const double pausedAt = player->position();
    // 300 ms after the pause, the position must not have moved.
    testing_support::spin(300);
    EXPECT_EQ(player->position(), pausedAt);
    EXPECT_EQ(player->playButton->accessibleName(), QStringLiteral("Play"));
    // A hand-on of the file pauses the player first.
    player->play();
    ASSERT_TRUE(waitUntil([&] { return player->isPlaying(); }, 10000));
    // Saving in Photos pauses the playing player before handing the file on.
    screen->saveInPhotos();
    EXPECT_FALSE(player->isPlaying());
    delete screen;
}

TEST_F(PublishedScreensTest, SavingToFilesReportsTheOutcomeAndAsksForAReview)
{
    auto* screen = openAudio({Config::saveToDisk});
    ASSERT_TRUE(screen);
    // No place returned: the user is told, and no review is asked for.
    screen->documentPickerDidPick({});
    EXPECT_EQ(alertTitles(), QStringList{QStringLiteral("Document Picker Selection Failed")});
    EXPECT_EQ(AlertController::openAlerts().first()->message(),
              QStringLiteral("No URLS were returned from the document picker"));
    AlertController::openAlerts().first()->answer(QStringLiteral("Close"));
    testing_support::drainEvents();
    EXPECT_EQ(review.requests, 0);
    // A copy made: the completion overlay, then one review request on a later turn.
    screen->documentPickerDidPick({QUrl::fromLocalFile(home.file(QStringLiteral("copy.wav")))});
    // The copy succeeds, and a review is asked for once on a later turn of the event loop.
    // Draining afterwards shows no second request follows.
    ASSERT_TRUE(waitUntil([&] { return review.requests == 1; }));
    testing_support::drainEvents();
    EXPECT_EQ(review.requests, 1);
    delete screen;
}

} // namespace
