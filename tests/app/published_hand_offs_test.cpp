// The result screens' sibling-app buttons as the app installs them: each reaches its sibling's hand-off class
// (pasteboard items of its medium, the sibling's URL opened), and a video is handed over on a worker while
// the screen keeps painting its "Exporting" overlay. Writes screenshots/published_exporting.png.
#include "app/published_hand_offs.h"
#include "controls/overlay_helpers.h"
#include "export/ov_published_base_view_controller.h"
#include "menu/base_services.h"
#include "menu/handoff_format.h"
#include "menu/sibling_share.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/pasteboard.h"
#include "platform/ui/ui_clock.h"
#include "platform/ui/url_opener.h"
#include "tests/support/console_capture.h"
#include "tests/support/event_wait/condition_wait.h"
#include "tests/support/event_wait/event_wait.h"
#include "tests/support/screenshot/screenshot.h"
#include "tests/support/temp_home.h"

#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace OVBasePackage;
using Config = OVPublishedButtonConfig;
using testing_support::waitUntil;

// Fixture for the hand-off tests: a temporary home holding a 6,000,000-byte file, a captured
// console, a manual UI clock, and a fake pasteboard and URL opener that the services and each
// screen share.
struct PublishedHandOffsTest : ::testing::Test
{
    testing_support::TempHome home;
    testing_support::ConsoleCapture console;
    platform::ui::ManualUiClock clock; // the overlay's fade-in
    // Declared after clock, so it is destroyed before the clock it refers to.
    platform::ui::ScopedUiClock scopedClock{clock};
    platform::ui::FakePasteboard pasteboard;
    platform::ui::FakeUrlOpener opener;
    // Declared after home because members are initialized in declaration order and the path comes
    // from home.
    QString file = home.file(QStringLiteral("take.m4a"));

    void SetUp() override
    {
        // Services are installed first, then the app's hand-offs; TearDown undoes both so no
        // test's fakes outlive it.
        BaseServices::install({.pasteboard = &pasteboard, .urlOpener = &opener});
        Aurivander::installPublishedHandOffs();
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(6000000, 'a')); // two pieces: 5,242,880 and 757,120 bytes
    }
    void TearDown() override
    {
        // Any alert a test left open is answered with its first action title so it cannot carry
        // into the next test.
        for (platform::ui::AlertController* alert : platform::ui::AlertController::openAlerts())
            alert->answer(alert->actionTitles().value(0));
        // installSiblingHandOff is static, so a hand-off a test put in place would otherwise stay
        // installed for later tests.
        OVPublishedBaseViewController::installSiblingHandOff({});
        BaseServices::install({});
    }
    // A result screen with one button.
    std::unique_ptr<OVPublishedBaseViewController> screenWith(Config config)
    {
        auto screen = std::make_unique<OVPublishedBaseViewController>();
        screen->buttonConfiguration = {config};
        // The hand-off reads this file; the export name shows up percent-encoded, as My%20Take, in
        // the opened URLs.
        screen->outputUrlString = QUrl::fromLocalFile(file).toString();
        screen->exportName = QStringLiteral("My Take");
        screen->setServices(nullptr, nullptr, &pasteboard, &opener);
        screen->resize(390, 844);
        // viewDidLoad runs before show, so the configured button already exists when a test taps
        // button 1.
        screen->viewDidLoad();
        screen->show();
        return screen;
    }
    static bool overlayShown(OVPublishedBaseViewController& screen)
    {
        // The overlay counts as shown only while its host holds a view tagged kDimViewTag.
        return viewWithTag(overlayHost(screen), kDimViewTag) != nullptr;
    }
};

TEST_F(PublishedHandOffsTest, EachSiblingButtonReachesItsHandOffClass)
{
    // One row per sibling: the URL the opener must receive, the pasteboard type of its medium, and
    // the start of the first console line.
    struct Case
    {
        Config config;
        const char* opened;
        QString type;
        const char* line;
    };
    const Case cases[] = {
        {Config::oskira, "oskira://addFromPaste?My%20Take", HandOffFormat::kAudioType, "Sending to Oskira:"},
        {Config::polivant, "polivantpro://addFromPaste?My%20Take", HandOffFormat::kAudioType,
         "Sending to Polivant:"},
        {Config::tamberly, "tamberlypro://addFromPaste?My%20Take", HandOffFormat::kAudioType,
         "Sending to Tamberly:"},
        {Config::trevannamultitrack, "trmultitrack://addFromPaste?My%20Take", HandOffFormat::kAudioType,
         "Sending to TRMT:"},
        {Config::denoira, "denoirapro://addFromPaste?My%20Take", HandOffFormat::kMovieType,
         "Sending to Denoira:"},
        {Config::lumbrose, "lumbrosepro://addFromPaste?My%20Take", HandOffFormat::kMovieType,
         "Sending to Lumbrose:"},
        {Config::glanzet, "glanzetpro://addFromPaste?My%20Take", HandOffFormat::kMovieType,
         "Sending to Glanzet:"},
    };
    // Every sibling's scheme is openable, so each case reaches the URL open instead of a
    // missing-app alert.
    opener.setOpenableSchemes({QStringLiteral("oskira"), QStringLiteral("polivantpro"),
                               QStringLiteral("tamberlypro"), QStringLiteral("trmultitrack"),
                               QStringLiteral("denoirapro"), QStringLiteral("lumbrosepro"),
                               QStringLiteral("glanzetpro")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opened);
        // The pasteboard and console are cleared and the open count is taken per case, so each
        // check sees only this case's hand-off.
        pasteboard.setItems({});
        const qsizetype openedBefore = opener.opened().size();
        console.clear();
        auto screen = screenWith(c.config);
        screen->buttonTapped(1);
        // A new open with the overlay gone means the hand-off finished and the screen took its
        // overlay down.
        ASSERT_TRUE(waitUntil([&] { return opener.opened().size() > openedBefore && !overlayShown(*screen); }));
        EXPECT_EQ(opener.opened().last(), QLatin1String(c.opened));
        const auto items = pasteboard.items();
        // The 6,000,000-byte file fills two items: the first holds kChunkBytes, the second the
        // remaining bytes, each under only its medium's type.
        ASSERT_EQ(items.size(), 2);
        EXPECT_EQ(items[0].keys(), QStringList{c.type});
        EXPECT_EQ(items[0].value(c.type).size(), HandOffFormat::kChunkBytes);
        EXPECT_EQ(items[1].value(c.type).size(), 6000000 - HandOffFormat::kChunkBytes);
        EXPECT_TRUE(console.printed().value(0).startsWith(QLatin1String(c.line)))
            << console.printed().join(QLatin1Char('\n')).toStdString();
        // Confirms the installed hand-off handled the tap rather than the fallback that prints
        // this line.
        EXPECT_FALSE(console.printed().contains(QStringLiteral("No sibling-app hand-off is installed")));
    }
}

TEST_F(PublishedHandOffsTest, AVideoIsHandedOverWhileTheScreenPaintsItsOverlay)
{
    // The sibling's hand-off, held until the main thread has shown that it runs: with the hand-off on the main
    // thread this would wait out its bound and fail.
    std::atomic<bool> mainTurned{false}, handedAfterTurn{false};
    // Replaces the app's hand-off with one that waits up to 20000 ms, without running events, for
    // mainTurned and only then hands the video over.
    OVPublishedBaseViewController::installSiblingHandOff(
        [&](Config, const QUrl& url, const QString& name, QPointer<platform::ui::Screen> presenter) {
            // mainTurned is set only after the event loop has turned, so a hand-off run on the
            // main thread would time out here and leave handedAfterTurn false.
            handedAfterTurn = testing_support::waitWithoutEvents([&] { return mainTurned.load(); }, 20000);
            DenoiraShare::sharedInstance().addVideoFromURL(url, name, std::move(presenter));
        });
    opener.setOpenableSchemes({QStringLiteral("denoira")});
    auto screen = screenWith(Config::denoira);
    // A 1 ms timer counts event-loop turns; three ticks show the main thread stays free while the
    // worker holds the hand-off.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(1);
    screen->buttonTapped(1);
    // The overlay is checked right after the tap, before the event loop has turned.
    ASSERT_TRUE(overlayShown(*screen));
    // Moves the overlay's fade-in on by 0.35 s, so the screenshot is taken with the overlay faded
    // in.
    clock.advance(0.35);
    // The event loop turns and the screen paints with the overlay while the worker holds the hand-off.
    ASSERT_TRUE(waitUntil([&] { return ticks >= 3; }));
    EXPECT_TRUE(testing_support::saveScreenshot(*screen, QStringLiteral("published_exporting.png")));
    EXPECT_TRUE(overlayShown(*screen));
    // Releases the held worker; the hand-off can only finish after this.
    mainTurned = true;
    ASSERT_TRUE(waitUntil([&] { return !opener.opened().isEmpty() && !overlayShown(*screen); }, 20000));
    EXPECT_TRUE(handedAfterTurn.load());
    // Exactly one URL was opened, so the hand-off ran once.
    EXPECT_EQ(opener.opened(), QStringList{QStringLiteral("denoira://addFromPaste?My%20Take")});
    EXPECT_EQ(pasteboard.items().size(), 2);
}

TEST_F(PublishedHandOffsTest, AScreenClosedDuringAVideoHandOffIsNotTouched)
{
    std::atomic<bool> release{false};
    OVPublishedBaseViewController::installSiblingHandOff(
        [&](Config, const QUrl& url, const QString& name, QPointer<platform::ui::Screen> presenter) {
            testing_support::waitWithoutEvents([&] { return release.load(); }, 20000);
            LumbroseShare::sharedInstance().addVideoFromURL(url, name, std::move(presenter));
        });
    opener.setOpenableSchemes({}); // the sibling is missing: its alert would go to the gone screen
    auto screen = screenWith(Config::lumbrose);
    screen->buttonTapped(1);
    // The screen is destroyed while the worker is still held, so any QPointer to it that the
    // hand-off holds is null when the worker resumes.
    screen.reset();
    release = true;
    // A pasteboard write shows the hand-off ran past putting the media on the pasteboard.
    ASSERT_TRUE(waitUntil([&] { return pasteboard.writes() > 0; }, 20000));
    // Delivers queued work the hand-off may have posted, such as an alert, before the check that
    // none opened.
    testing_support::drainEvents();
    EXPECT_TRUE(platform::ui::AlertController::openAlerts().isEmpty());
    EXPECT_EQ(pasteboard.items().size(), 2); // the media is still on the pasteboard
}

} // namespace
