// The transcription screen against a loopback backend: language choice, runs and their outcomes, the result
// actions, closing mid-run. Also renders its states into screenshots/transcription_*.png under the build
// folder.
#include "controls/ov_progress_overlay_view.h"
#include "controls/overlay_helpers.h"
#include "export/ov_transcription_view_controller.h"
#include "export/transcription_backend.h"
#include "platform/core/app_paths.h"
#include "platform/core/console.h"
#include "platform/services/fake_services.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/document_picker.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/pasteboard.h"
#include "platform/ui/share_sheet.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/ui_clock.h"
#include "platform/ui/url_opener.h"
#include "platform/ui/view.h"
#include "tests/support/accessibility/accessibility_walk.h"
#include "tests/support/audio_files/audio_files.h"
#include "tests/support/console_capture.h"
#include "tests/support/disk_watch/held_disk_work.h"
#include "tests/support/event_wait/event_wait.h"
#include "tests/support/focus_sweep/focus_sweep.h"
#include "tests/support/http_server/loopback_http_server.h"
#include "tests/support/main_thread_probe.h"
#include "tests/support/process_memory.h"
#include "tests/support/screenshot/clipped_text.h"
#include "tests/support/screenshot/screenshot.h"
#include "tests/support/temp_home.h"
#include "tests/support/window_click/window_click.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

using namespace OVBasePackage;
using platform::ui::AlertController;
using testing_support::ScriptedAnswer;
using testing_support::spin;
using testing_support::waitUntil;
using namespace std::chrono_literals;

// The key handed to the screen on most opens. The success test checks that it reaches the upload
// as a Bearer token and never appears in a console line.
const QString kKey = QStringLiteral("screen-Key_1");
// Request paths the loopback servers are scripted on: one upload starts a run, and status requests
// then poll it until an answer ends the run.
const QByteArray kUpload = "/transcribe/generate";
const QByteArray kStatus = "/transcribe/status";
// Upload answer that carries a task id and lets the run go on to poll the status path.
const ScriptedAnswer kTask = ScriptedAnswer::json(R"({"data":{"task_id":"t1"}})");
// Status answer that keeps a run polling. Several in a row give the progress label time to move,
// and a single one keeps a run alive for the mid-run tests.
const ScriptedAnswer kRunning = ScriptedAnswer::json(R"({"data":{"status":"running"}})");

// Builds a completed status answer. The fields are spliced in right after "completed", so each
// caller brings its own leading comma: `,"text":"hi"` gives
// {"data":{"status":"completed","text":"hi"}}.
ScriptedAnswer finished(const QByteArray& fields)
{
    return ScriptedAnswer::json(R"({"data":{"status":"completed")" + fields + "}}");
}

// Returns a marker instead of empty bytes when the file cannot be opened, so a missing file never
// compares equal to an expected empty text.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Title and message of one alert. Defaulted == lets a test compare a whole alert in one
// expectation. A default AlertSeen holds two empty strings.
struct AlertSeen
{
    QString title;
    QString message;
    bool operator==(const AlertSeen&) const = default;
};

// gtest finds this overload by name and uses it to print AlertSeen values in failure messages.
void PrintTo(const AlertSeen& alert, std::ostream* os)
{
    *os << "[" << alert.title.toStdString() << " / " << alert.message.toStdString() << "]";
}

// Members are built in declaration order. home must come before audioPath, which names a file
// inside it, and clock must come before scopedClock, which takes it. Every test gets a fresh
// temporary home, console capture, loopback server and fakes.
struct TranscriptionScreenTest : ::testing::Test
{
    testing_support::TempHome home;
    testing_support::ConsoleCapture console;
    testing_support::LoopbackHttpServer server;
    platform::ui::ManualUiClock clock;
    // Installs the manual clock for the fixture's lifetime. The tests move UI time themselves with
    // advance, which is why every fade and dissolve is stepped explicitly.
    platform::ui::ScopedUiClock scopedClock{clock};
    // The fakes are handed to the storyboard, so copies, opened links and review requests can be
    // counted here instead of reaching the system.
    platform::ui::FakePasteboard pasteboard;
    platform::ui::FakeUrlOpener opener;
    platform::services::FakeStoreReview review;
    // Default-constructed before SetUp changes anything, so it holds the locale that was the
    // default; TearDown restores it.
    QLocale savedLocale;
    platform::ui::Screen presenter;
    // A QPointer turns null once the screen is deleted, which lets tests check deletion after
    // dismissal and flushDeletes.
    QPointer<OVTranscriptionViewController> screen;
    QString audioPath = home.file(QStringLiteral("walk.m4a"));

    void SetUp() override
    {
        // en_US fixes the expected English strings and the starting language. The locale test sets
        // its own default for each case.
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        // A real recording: a file that holds no sound is refused before anything is sent.
        ASSERT_TRUE(testing_support::writeM4aTone(audioPath, 48000.0, 440.0, 0.5));
        // The default window size. Tests that resize restore it or open at their own size.
        presenter.resize(390, 844);
        presenter.show();
        registerTranscriptionStoryboard(
            {.pasteboard = &pasteboard, .urlOpener = &opener, .storeReview = &review});
    }

    void TearDown() override
    {
        // Answers each alert still open with its first action, so no modal alert outlives a test.
        // value(0) yields an empty title when an alert has no actions.
        for (AlertController* alert : AlertController::openAlerts())
            alert->answer(alert->actionTitles().value(0));
        QLocale::setDefault(savedLocale);
        // Drops this test's storyboard registration; the next SetUp registers again with its own
        // fakes.
        platform::ui::Storyboard::reset();
    }

    // Presents the screen over the presenter. By default it uses kKey, the tone file and the
    // loopback server's origin. Passing an engaged empty QUrl() as baseUrl is kept by value_or, so
    // the address is left empty on purpose.
    void open(const QString& key = kKey, std::optional<QUrl> audio = std::nullopt,
              std::optional<QUrl> baseUrl = std::nullopt)
    {
        // An engaged audio optional wins, even when it holds a URL to a missing file; only nullopt
        // falls back to the recorded tone.
        presentTranscription(presenter, QStringLiteral("aurivander"), key,
                             audio ? audio : std::optional<QUrl>(QUrl::fromLocalFile(audioPath)),
                             QColor(0xC4, 0x2C, 0x17), std::nullopt);
        // qobject_cast yields null if something else was presented. A fatal assertion in this
        // helper returns from open only, not from the calling test.
        screen = qobject_cast<OVTranscriptionViewController*>(presenter.presentedScreen());
        ASSERT_TRUE(screen);
        // Short intervals make runs end in milliseconds. At one poll every 10 ms, the 720 allowed
        // polls span about 7.2 s, well above a test's wait.
        screen->setBackend(baseUrl.value_or(QUrl(QString::fromLatin1(server.origin()))),
                           TranscriptionTiming{.pollInterval = 10ms,
                                               .progressTick = 5ms,
                                               .uploadTimeout = 3000ms,
                                               .statusTimeout = 3000ms,
                                               .maxFailedPolls = 120,
                                               .maxPolls = 720});
        clock.advance(0.35); // the cross-dissolve
    }

    // Taps Transcribe and waits until the run has ended (answers of megabytes get longer: a sanitizer build
    // on a loaded machine reads and checks them for seconds).
    void run(int waitMs = 5000)
    {
        // Starting is synchronous: isTranscribing must already be true when the click returns,
        // before any request has been answered.
        QTest::mouseClick(screen->startButton, Qt::LeftButton);
        ASSERT_TRUE(screen->isTranscribing());
        // waitUntil returns false once waitMs has passed. The assertion then ends run, and the
        // caller continues to its own checks.
        ASSERT_TRUE(waitUntil([this] { return !screen->isTranscribing(); }, waitMs));
        clock.advance(0.35); // the overlay's fade
    }

    // Scripts one upload and one completed status with the given text, then requires the result
    // panel. The text goes into the JSON unescaped, so callers pass text without quotes or
    // backslashes.
    void runTo(const QByteArray& text)
    {
        server.script(kUpload, {kTask});
        server.script(kStatus, {finished(R"(,"text":")" + text + "\"")});
        run();
        ASSERT_FALSE(screen->resultContainer->isHidden());
    }

    // Takes the first open alert, records it and dismisses it with its first action. It returns
    // nullopt when none is open, so EXPECT_EQ(takeAlert(), std::nullopt) asserts that no alert
    // appeared.
    static std::optional<AlertSeen> takeAlert()
    {
        const QList<AlertController*> alerts = AlertController::openAlerts();
        if (alerts.isEmpty())
            return std::nullopt;
        AlertController* alert = alerts.first();
        AlertSeen seen{alert->title(), alert->message()};
        alert->answer(alert->actionTitles().value(0));
        return seen;
    }

    // The next alert, once one is open (some come after a worker has read the disk).
    static std::optional<AlertSeen> awaitAlert()
    {
        // The wait's result is ignored: on timeout takeAlert returns nullopt and the caller's own
        // expectation reports it.
        waitUntil([] { return !AlertController::openAlerts().isEmpty(); });
        return takeAlert();
    }

    // Runs what the screen queued on the main queue, and what that queued in turn.
    static void drain()
    {
        // Each round runs the events the previous round queued. A chain deeper than four postings
        // would still be pending afterwards.
        for (int turn = 0; turn < 4; ++turn)
            QCoreApplication::processEvents();
    }

    // Delivers pending deleteLater calls now, so a dismissed screen is gone and its QPointer null
    // before the next check.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // The open dialog of that kind over the presenter's window (closed ones wait for deletion).
    template <typename T> T* openDialog() const
    {
        // findChildren also returns dialogs that are closed but not yet deleted, hence the
        // visibility filter. The first visible one wins.
        for (T* dialog : presenter.window()->findChildren<T*>())
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }

    QString completionText() const
    {
        // Finds the completion label by tag. It reads as empty when the label is missing or hidden
        // within the screen, so a faded-out notice compares equal to QString().
        auto* label = qobject_cast<QLabel*>(viewWithTag(screen, kCompletionTextTag));
        return label && label->isVisibleTo(screen) ? label->text() : QString();
    }

    void snapshot(const QString& name)
    {
        // EXPECT rather than ASSERT, so a screenshot that cannot be written is reported without
        // stopping the test.
        EXPECT_TRUE(
            testing_support::saveScreenshot(presenter, QStringLiteral("transcription_%1.png").arg(name)));
    }
};

TEST_F(TranscriptionScreenTest, StartsInTheLocaleLanguageAndThePickerChangesIt)
{
    // Each locale's expected starting language and its picker row. sv_SE and en_GB both fall back
    // to Global English at row 0, and the list has 20 rows whatever the locale.
    struct Case
    {
        const char* locale;
        const char* label;
        int row;
    };
    for (const Case& c : {Case{"pt_BR", "Portuguese", 14}, Case{"sv_SE", "Global English", 0},
                          Case{"en_GB", "Global English", 0}, Case{"de_AT", "German", 8}}) {
        SCOPED_TRACE(c.locale);
        // Set before open, because the starting language is taken from the default locale when the
        // screen is presented.
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        open();
        EXPECT_EQ(screen->languageButton->text(), QString::fromLatin1(c.label));
        EXPECT_EQ(screen->languagePicker->currentRow(), c.row);
        EXPECT_EQ(screen->languagePicker->count(), 20);
        // Closing, stepping the dissolve and flushing deletions leaves nothing presented, so the
        // next case opens a fresh screen.
        screen->closeTapped();
        clock.advance(0.35);
        flushDeletes();
        EXPECT_TRUE(screen.isNull()); // deleted once dismissed
    }

    // pt_PT is not among the cases above, yet the accessible name below still ends in Portuguese.
    QLocale::setDefault(QLocale(QStringLiteral("pt_PT")));
    open();
    EXPECT_EQ(screen->titleLabel->text(), QStringLiteral("Transcription Service"));
    EXPECT_EQ(screen->startButton->text(), QStringLiteral("Transcribe Now!"));
    EXPECT_EQ(screen->languagePromptLabel->text(), QStringLiteral("Select Spoken Language:"));
    // The start button takes the tint colour passed to presentTranscription in open.
    EXPECT_EQ(screen->startButton->layer().background, QColor(0xC4, 0x2C, 0x17));
    EXPECT_FALSE(screen->introStartContainer->isHidden());
    EXPECT_TRUE(screen->resultContainer->isHidden());
    EXPECT_TRUE(screen->progressView->isHidden());
    EXPECT_TRUE(screen->languagePicker->isHidden());
    EXPECT_TRUE(screen->languageBlocker->isHidden());
    // Hidden controls of the picker and the result panel are included: each must already expose a
    // non-empty accessible name. The class name is printed for the control that fails.
    for (QWidget* control : std::initializer_list<QWidget*>{
             screen->closeButton, screen->startButton, screen->languageButton, screen->languagePicker,
             screen->doneButton, screen->saveButton, screen->shareButton, screen->copyButton,
             screen->transcriptionText}) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        ASSERT_TRUE(accessible);
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty()) << control->metaObject()->className();
    }
    EXPECT_EQ(screen->languageButton->accessibleName(), QStringLiteral("Select Spoken Language: Portuguese"));
    snapshot(QStringLiteral("idle"));

    // Opening the picker shows the list, its toolbar and the blocker behind them together.
    QTest::mouseClick(screen->languageButton, Qt::LeftButton);
    EXPECT_FALSE(screen->languagePicker->isHidden());
    EXPECT_FALSE(screen->languageToolbar->isHidden());
    EXPECT_FALSE(screen->languageBlocker->isHidden());
    // The button title and selectedLanguage follow the current row at once, without waiting for
    // Done.
    screen->languagePicker->setCurrentRow(2); // the user picks a row
    EXPECT_EQ(screen->languageButton->text(), QStringLiteral("British English"));
    EXPECT_EQ(screen->selectedLanguage->identifier, QStringLiteral("en_uk"));
    EXPECT_FALSE(screen->languagePicker->isHidden()); // stays open until Done
    snapshot(QStringLiteral("language"));
    QTest::mouseClick(screen->doneButton, Qt::LeftButton);
    EXPECT_TRUE(screen->languagePicker->isHidden());
    EXPECT_TRUE(screen->languageBlocker->isHidden());

    // A 500 on upload ends the run quickly with an alert; only the request target is looked at
    // here.
    server.script(kUpload, {ScriptedAnswer::plain("", 500)});
    run();
    // The first request is the upload, and the chosen identifier is the last query parameter of
    // its target.
    EXPECT_TRUE(server.requests().first().target.endsWith("&language=en_uk"));
    takeAlert();
    screen->selectedLanguage.reset(); // none selected: the backend gets "en_US"
    run();
    EXPECT_TRUE(server.requests().last().target.endsWith("&language=en_US"));
}

TEST_F(TranscriptionScreenTest, SuccessShowsTheTextAfterProgressFromTenToNinetyNinePercent)
{
    open();
    server.script(kUpload, {kTask});
    // Three running answers before the completed one give the progress several polls in which to
    // move.
    server.script(kStatus, {kRunning, kRunning, kRunning, finished(R"(,"text":"Good morning, everyone.")")});
    QList<QString> shown;
    QTest::mouseClick(screen->startButton, Qt::LeftButton);
    // Before any answer, the overlay already shows its title, subtitle and 10%.
    EXPECT_EQ(screen->progressView->titleLabel()->text(), QStringLiteral("Preparing Transcription"));
    EXPECT_EQ(screen->progressView->subtitleLabel()->text(),
              QStringLiteral("Transcription is fast. A few seconds up to a minute."));
    EXPECT_EQ(screen->progressView->progressLabel()->text(), QStringLiteral("10%"));
    EXPECT_FALSE(screen->progressView->isHidden());
    clock.advance(0.35);
    snapshot(QStringLiteral("progress"));
    // Each check of the wait samples the label and appends it only when it differs from the last
    // sample, so shown lists the distinct percentages in order until the run ends.
    ASSERT_TRUE(waitUntil([&] {
        if (shown.isEmpty() || shown.last() != screen->progressView->progressLabel()->text())
            shown.append(screen->progressView->progressLabel()->text());
        return !screen->isTranscribing();
    }));
    for (const QString& percent : shown) {
        // chopped(1) drops the "%" sign, so "42%" gives 42. Every sample must lie between 10 and
        // 99: neither 0 nor 100 is ever shown.
        const int value = percent.chopped(1).toInt();
        EXPECT_TRUE(value >= 10 && value <= 99) << percent.toStdString();
    }
    EXPECT_EQ(screen->progressView->progressLabel()->text(), QStringLiteral("99%"));
    // The overlay hides only once its fade has been stepped.
    clock.advance(0.35);
    EXPECT_TRUE(screen->progressView->isHidden());
    EXPECT_TRUE(screen->introStartContainer->isHidden());
    EXPECT_FALSE(screen->resultContainer->isHidden());
    EXPECT_EQ(screen->transcriptionText->toPlainText(), QStringLiteral("Good morning, everyone."));
    EXPECT_EQ(takeAlert(), std::nullopt);

    // For an en_US default the upload asks for "en". Its body is the raw recording, so its size
    // equals the file's size.
    const auto& upload = server.requests().first();
    EXPECT_EQ(upload.header("Authorization"), "Bearer " + kKey.toLatin1());
    EXPECT_TRUE(upload.target.endsWith("&language=en"));
    EXPECT_EQ(upload.body.size(), QFileInfo(audioPath).size());
    EXPECT_TRUE(console.printed().contains(QStringLiteral("Starting transcription")));
    // The line reports the length, not the words: "Good morning, everyone." is 4+1+8+1+9 = 23
    // characters.
    EXPECT_TRUE(
        console.printed().contains(QStringLiteral("Finished generator: true false (23 characters) -")));
    // Neither a word of the transcript nor the key may appear in any console line.
    for (const QString& line : console.all())
        EXPECT_FALSE(line.contains(QStringLiteral("morning")) || line.contains(kKey)) << line.toStdString();
    snapshot(QStringLiteral("result"));
}

TEST_F(TranscriptionScreenTest, EachOutcomeEndsInItsPanelWithItsAlert)
{
    struct Case
    {
        const char* name;
        std::deque<ScriptedAnswer> upload;
        std::deque<ScriptedAnswer> status;
        bool result; // the result panel shows
        AlertSeen alert;
    };
    // Each case gives the upload answers, the status answers, whether the result panel shows, and
    // the one alert expected. An empty text still counts as a result: the empty panel shows, along
    // with its own alert.
    const std::vector<Case> cases = {
        {"empty text",
         {kTask},
         {finished(R"(,"text":"")")},
         true,
         {"Transcription Empty",
          "Your transcription succeeded, but we couldn't find any spoken text in your audio file."}},
        {"failure with a message",
         {kTask},
         {finished(R"(,"error":"The audio is too short.")")},
         false,
         {"Transcription Failed", "The audio is too short."}},
        {"failure without a message",
         {kTask},
         {finished(R"(,"error":"")")},
         false,
         {"Transcription Failed", "Please try again."}},
        {"upload refused",
         {ScriptedAnswer::plain("", 500)},
         {},
         false,
         {"Transcription Failed", "Please try again."}},
        // An answer that cannot be read ends the run at its first poll, with why.
        {"status answer nested too deeply",
         {kTask},
         {ScriptedAnswer::json(QByteArray(100000, '[') + QByteArray(100000, ']'))},
         false,
         {"Transcription Failed",
          "The transcription service sent an answer that cannot be read (it is nested "
          "too deeply). Please try again later."}},
        {"credits, HTTP 409",
         {ScriptedAnswer::plain("", 409)},
         {},
         false,
         {"Credits Exhausted", "Your transcription credits are used up, so this file was not transcribed. "
                               "Please try again later."}},
        {"credits, status 409",
         {ScriptedAnswer::json(R"({"status":409})")},
         {},
         false,
         {"Credits Exhausted", "Your transcription credits are used up, so this file was not transcribed. "
                               "Please try again later."}},
    };
    // Each case opens its own screen and closes it at the end, so panels and alerts never carry
    // over into the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        server.script(kUpload, c.upload);
        server.script(kStatus, c.status);
        run();
        EXPECT_TRUE(screen->progressView->isHidden()); // faded, also when the credits ran out
        EXPECT_EQ(screen->resultContainer->isHidden(), !c.result);
        EXPECT_EQ(screen->introStartContainer->isHidden(), c.result);
        if (c.result) {
            EXPECT_TRUE(screen->transcriptionText->toPlainText().isEmpty());
        }
        // The second takeAlert must find nothing.
        EXPECT_EQ(takeAlert(), c.alert);
        EXPECT_EQ(takeAlert(), std::nullopt); // one alert only
        screen->closeTapped();
        clock.advance(0.35);
    }
}

// "Transcription Not Set Up" tells the user to add the address and key to their information list, then to
// try again: the next try reads the list again and runs, without a restart.
TEST_F(TranscriptionScreenTest, SetUpAddedAfterTheAlertRunsOnTheNextTry)
{
    open(QString(), std::nullopt, QUrl()); // the address too from the information list
    QTest::mouseClick(screen->startButton, Qt::LeftButton);
    // value_or(AlertSeen{}) compares an empty title when no alert came, instead of dereferencing
    // nullopt.
    ASSERT_EQ(awaitAlert().value_or(AlertSeen{}).title, QStringLiteral("Transcription Not Set Up"));

    // Writes the information list into the config folder with the loopback address and the key,
    // readable and writable by its owner only.
    QFile info(platform::AppPaths::config() + QStringLiteral("/Info.json"));
    ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    info.write(R"({"OVBACKEND_URL": ")" + server.origin() + R"(", "OVBACKEND_KEY": ")" + kKey.toLatin1() +
               "\"}");
    info.close();
    ASSERT_TRUE(info.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    server.script(kUpload, {kTask});
    server.script(kStatus, {finished(R"(,"text":"Heard again")")});
    // Tapped again on the same screen, without reopening it.
    QTest::mouseClick(screen->startButton, Qt::LeftButton);
    // On timeout the captured console is printed to show where the run stopped.
    ASSERT_TRUE(waitUntil([this] { return !screen->resultContainer->isHidden(); }))
        << console.printed().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(screen->transcriptionText->toPlainText(), QStringLiteral("Heard again"));
    ASSERT_FALSE(server.requests().isEmpty());
    // The key read from the file is the one sent as the Bearer token.
    EXPECT_EQ(server.requests().first().header("Authorization"), "Bearer " + kKey.toLatin1());
    EXPECT_EQ(takeAlert(), std::nullopt);
}

// At the narrowest window the header keeps its title whole (on two lines where one is too short) between
// the close button and the window's edge.
TEST_F(TranscriptionScreenTest, TheHeaderIsWholeAtTheNarrowestWindow)
{
    // The narrowest size this suite uses. Title and close button are mapped into the screen's
    // coordinates so their rectangles can be compared.
    presenter.resize(331, 586);
    open();
    const QRect title(screen->titleLabel->mapTo(screen, QPoint(0, 0)), screen->titleLabel->size());
    const QRect close(screen->closeButton->mapTo(screen, QPoint(0, 0)), screen->closeButton->size());
    EXPECT_TRUE(screen->rect().contains(title));
    EXPECT_FALSE(title.intersects(close));
    auto* elided = qobject_cast<platform::ui::ElidedLabel*>(screen->titleLabel);
    ASSERT_NE(elided, nullptr);
    // Joining the shown lines with a space must give the full title: wrapping onto two lines is
    // allowed, cutting text is not.
    EXPECT_EQ(elided->shownLines().join(u' '), QStringLiteral("Transcription Service"));
    // clippedTexts lists every text in the screen that is shown cut; none may be.
    EXPECT_EQ(testing_support::clippedTexts(*screen), QStringList{});
    snapshot(QStringLiteral("narrowest"));
}

TEST_F(TranscriptionScreenTest, WithoutKeyAddressOrFileNothingIsSent)
{
    // An empty key with the loopback address.
    open(QString());
    QTest::mouseClick(screen->startButton, Qt::LeftButton);
    auto alert = awaitAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, QStringLiteral("Transcription Not Set Up"));
    // The alert names both settings and the folder in which to add them.
    EXPECT_TRUE(alert->message.contains(QStringLiteral("OVBACKEND_KEY")));
    EXPECT_TRUE(alert->message.contains(QStringLiteral("OVBACKEND_URL")));
    EXPECT_TRUE(alert->message.contains(platform::AppPaths::config()));
    EXPECT_TRUE(screen->progressView->isHidden());
    screen->closeTapped();
    clock.advance(0.35);

    // A key and this address also stop at the same alert, before any request.
    open(kKey, std::nullopt, QUrl(QStringLiteral("http://transcribe.example")));
    QTest::mouseClick(screen->startButton, Qt::LeftButton);
    EXPECT_EQ(awaitAlert()->title, QStringLiteral("Transcription Not Set Up"));
    // Only a key, with the address the app's own information list gives: none ships with the app.
    screen->setBackend(TranscriptionBackend::baseUrl(), TranscriptionTiming{});
    QTest::mouseClick(screen->startButton, Qt::LeftButton);
    EXPECT_EQ(awaitAlert()->title, QStringLiteral("Transcription Not Set Up"));
    // No URL at all and a URL to a file that does not exist both end in the same alert.
    for (const std::optional<QUrl>& audio :
         {std::optional<QUrl>(), std::optional(QUrl::fromLocalFile(home.file(QStringLiteral("gone.m4a"))))}) {
        screen->transcriptionURL = audio;
        QTest::mouseClick(screen->startButton, Qt::LeftButton);
        EXPECT_EQ(awaitAlert(),
                  (AlertSeen{QStringLiteral("No Audio File"),
                             QStringLiteral("Couldn't find your audio file. Please try again.")}));
    }
    // Gives any stray request time to reach the server before checking that none came.
    spin(50);
    EXPECT_TRUE(server.requests().isEmpty());
}

// A recording that holds nothing to hear says so by its name and why, and nothing is sent.
TEST_F(TranscriptionScreenTest, ARecordingThatCannotBePlayedIsSaidAndNotSent)
{
    open();
    // Each planted file holds something that cannot be played, with a description used as the
    // trace.
    for (const auto& broken : testing_support::plantBrokenRecordings(home.file(QString()))) {
        SCOPED_TRACE(broken.what);
        screen->transcriptionURL = QUrl::fromLocalFile(broken.path);
        QTest::mouseClick(screen->startButton, Qt::LeftButton);
        const auto alert = awaitAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title, QStringLiteral("Cannot Transcribe This Recording"));
        // The message names the file in curly quotes, then gives the reason after the colon.
        EXPECT_TRUE(alert->message.startsWith(
            QStringLiteral("\u201C%1\u201D cannot be transcribed: ").arg(QFileInfo(broken.path).fileName())))
            << alert->message.toStdString();
        EXPECT_FALSE(alert->message.contains(home.file(QString()))) << "the folder is not the reason";
        EXPECT_TRUE(screen->progressView->isHidden());
    }
    spin(50);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(TranscriptionScreenTest, ASecondTapIsIgnoredAndClosingMidRunSendsNothingMore)
{
    open();
    server.script(kUpload, {kTask});
    // Only running answers: the run never finishes by itself.
    server.script(kStatus, {kRunning});
    QTest::mouseClick(screen->startButton, Qt::LeftButton);
    // Waiting for the first poll makes sure the upload is done and the run is polling when the
    // second tap arrives.
    ASSERT_TRUE(waitUntil([this] { return server.requestCount(kStatus) >= 1; }));
    screen->transcribeTapped(); // under the overlay, or by keyboard
    // Two more polls show that the run goes on after the second tap, while still using a single
    // upload.
    ASSERT_TRUE(waitUntil([this] { return server.requestCount(kStatus) >= 3; }));
    EXPECT_EQ(server.requestCount(kUpload), 1);

    QTest::mouseClick(screen->closeButton, Qt::LeftButton);
    // Counted right after the click, so any request sent after closing would raise the total.
    const auto sent = server.requests().size();
    clock.advance(0.35);
    spin(150); // ten poll intervals
    EXPECT_EQ(server.requests().size(), sent);
    flushDeletes();
    // The screen deletes itself even though its run was still polling, and a cancelled run neither
    // alerts nor logs its outcome.
    EXPECT_TRUE(screen.isNull());
    EXPECT_EQ(presenter.presentedScreen(), nullptr);
    EXPECT_EQ(takeAlert(), std::nullopt);
    EXPECT_FALSE(console.printed().join(QLatin1Char('\n')).contains(QStringLiteral("Finished generator")));
}

TEST_F(TranscriptionScreenTest, SavingWritesTheFileAndExportsACopy)
{
    open();
    runTo("first words");
    // The fixed file the save writes into the temporary folder before the picker offers it.
    const QString temporary =
        platform::AppPaths::temporary().value_or(QString()) + QStringLiteral("/transcription.txt");
    // Returns the visible export picker or null. Used as a wait predicate, it turns true once the
    // picker opens.
    auto picker = [this]() { return openDialog<platform::ui::DocumentExportPicker>(); };

    // The temporary file is written before the picker appears, so its content can be read as soon
    // as the wait ends.
    QTest::mouseClick(screen->saveButton, Qt::LeftButton);
    ASSERT_TRUE(waitUntil(picker)); // once the worker has written the file
    EXPECT_EQ(readFile(temporary), "first words");
    EXPECT_EQ(picker()->file(), QUrl::fromLocalFile(temporary));
    const QString exported = home.file(QStringLiteral("Exported.txt"));
    // Stands in for a user choosing a destination. The copy runs off the main thread, and the
    // completion notice shows when it is done.
    picker()->exportTo(exported);
    ASSERT_TRUE(waitUntil([this] { return !completionText().isEmpty(); })); // once the worker has copied
    EXPECT_EQ(readFile(exported), "first words");
    // Only after a successful export does the notice read "Your File is Saved!" and one review is
    // requested.
    drain();
    EXPECT_EQ(completionText(), QStringLiteral("Your File is Saved!"));
    EXPECT_EQ(review.requests, 1);
    // Lets the notice fade out before the next save.
    clock.advance(1.5);
    drain();

    // The text view's text at the time of the tap; the file is replaced whole.
    screen->transcriptionText->setPlainText(QStringLiteral("second"));
    QTest::mouseClick(screen->saveButton, Qt::LeftButton);
    ASSERT_TRUE(waitUntil(picker));
    EXPECT_EQ(readFile(temporary), "second");
    // Cancelling shows no notice and leaves the review count as it was.
    picker()->cancel();
    drain();
    EXPECT_EQ(completionText(), QString());

    QTest::mouseClick(screen->saveButton, Qt::LeftButton);
    ASSERT_TRUE(waitUntil(picker));
    // A destination inside a folder that does not exist makes the export fail.
    picker()->exportTo(home.file(QStringLiteral("no-such-folder/Exported.txt")));
    ASSERT_TRUE(waitUntil([] { return !AlertController::openAlerts().isEmpty(); }));
    drain();
    const QList<AlertController*> alerts = AlertController::openAlerts();
    ASSERT_EQ(alerts.size(), 1);
    // The alert's Close action has the cancel style.
    EXPECT_EQ(alerts.first()->actionStyle(QStringLiteral("Close")), AlertController::ActionStyle::Cancel);
    EXPECT_EQ(takeAlert(), (AlertSeen{QStringLiteral("Document Picker Selection Failed"),
                                      QStringLiteral("No URLS were returned from the document picker")}));
    drain();
    // A failed export asks for no review.
    EXPECT_EQ(review.requests, 1);

    // A transcript that cannot be written: only the alert, no picker.
    QFile::remove(temporary);
    QDir().mkpath(temporary);
    QTest::mouseClick(screen->saveButton, Qt::LeftButton);
    EXPECT_EQ(awaitAlert(),
              (AlertSeen{QStringLiteral("Failed to Save"),
                         QStringLiteral("Failed to store your transcription. Please try again.")}));
    drain();
    // The picker never opened for the failed write.
    EXPECT_EQ(picker(), nullptr);
}

// On a disk that stands still, Transcribe (which looks for the audio file) and Save (which writes the text)
// make no file-system call on the main thread and the window keeps answering: the overlay shows, Save waits
// switched off. Once the disk answers, the run goes on to its text and the saved text reaches the picker.
TEST_F(TranscriptionScreenTest, TranscribeAndSaveWaitForTheDiskWithoutHoldingTheWindow)
{
    open();
    server.script(kUpload, {kTask});
    server.script(kStatus, {finished(R"(,"text":"held words")")});
    const QString temporary =
        platform::AppPaths::temporary().value_or(QString()) + QStringLiteral("/transcription.txt");
    auto picker = [this]() { return openDialog<platform::ui::DocumentExportPicker>(); };
    struct Step
    {
        const char* name;
        QWidget* button;
        std::function<void()> whileHeld;
        std::function<bool()> answered;
    };
    // Transcribe goes first, so the result panel and its Save button are shown when the save step
    // taps it.
    const Step steps[] = {
        {"transcribe", screen->startButton,
         [this] {
             EXPECT_TRUE(screen->isTranscribing());
             EXPECT_FALSE(screen->progressView->isHidden());
             // No request leaves before the audio file has been found.
             EXPECT_TRUE(server.requests().isEmpty());
         },
         [this] { return !screen->isTranscribing(); }},
        {"save", screen->saveButton,
         [&] {
             // Save stays switched off while its write waits for the disk.
             EXPECT_FALSE(screen->saveButton->isEnabled());
             EXPECT_EQ(picker(), nullptr);
         },
         [&] { return picker() != nullptr; }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The click happens while the disk is held. calls lists any file-system call made on the
        // main thread, and longestGapMs the longest time the window went unanswered.
        testing_support::HeldDiskClick held([&] { QTest::mouseClick(step.button, Qt::LeftButton); });
        step.whileHeld();
        EXPECT_EQ(held.calls, std::vector<std::string>{});
        EXPECT_LT(held.longestGapMs, testing_support::kAnsweringGapMs);
        held.release();
        ASSERT_TRUE(waitUntil(step.answered));
        // Steps the overlay's fade before the next step.
        clock.advance(0.35);
    }
    EXPECT_EQ(screen->transcriptionText->toPlainText(), QStringLiteral("held words"));
    EXPECT_EQ(readFile(temporary), "held words");
    // Save is switched on again once the write is done.
    EXPECT_TRUE(screen->saveButton->isEnabled());
    EXPECT_EQ(takeAlert(), std::nullopt);
}

TEST_F(TranscriptionScreenTest, CopyAndShareTakeTheTextOfTheMoment)
{
    open();
    runTo("copy me");
    screen->transcriptionText->setPlainText(QStringLiteral("copy me, edited"));
    QTest::mouseClick(screen->copyButton, Qt::LeftButton);
    EXPECT_EQ(pasteboard.string(), QStringLiteral("copy me, edited"));
    EXPECT_EQ(completionText(), QStringLiteral("Transcription was Copied!"));
    clock.advance(0.3); // faded in
    snapshot(QStringLiteral("copied"));
    clock.advance(1.5);

    auto sheet = [this]() { return openDialog<platform::ui::ShareSheet>(); };
    QTest::mouseClick(screen->shareButton, Qt::LeftButton);
    ASSERT_TRUE(sheet());
    EXPECT_EQ(sheet()->items().first().text, QStringLiteral("copy me, edited"));
    sheet()->choose(QStringLiteral("Cancel"));
    drain();
    EXPECT_EQ(review.requests, 0);

    QTest::mouseClick(screen->shareButton, Qt::LeftButton);
    ASSERT_TRUE(sheet());
    sheet()->choose(QStringLiteral("Copy"));
    drain();
    EXPECT_EQ(completionText(), QStringLiteral("Transcription was Shared!"));
    EXPECT_EQ(review.requests, 1);
    EXPECT_EQ(pasteboard.writes(), 2);
}

// The backend's largest answer (the client takes up to 4 MiB), as a transcript and as an error message, on
// one line without a break and on many lines: the window keeps answering while it arrives, is shown, laid out
// again at another width and read by a screen reader; the text view shows the start of a transcript and says
// so, Copy takes the whole of it; the alert and the console line carry a bounded start of the message.
TEST_F(TranscriptionScreenTest, AnAnswerOfMegabytesKeepsTheWindowAnswering)
{
    // 4 << 20 is 4,194,304 bytes; 64 fewer gives 4,194,240 for the value itself.
    const qsizetype room = (qsizetype(4) << 20) - 64; // the JSON around it fills the rest of the bound
    QByteArray lines;                                 // each line break takes two bytes in the JSON text
    // Each line is 24 bytes and 25 once its break is escaped. (size + 24) / 24 * 25 is the escaped
    // size after one more line, so the loop stops before the escaped text passes room: from empty,
    // 24 / 24 * 25 = 25 < room adds the first line.
    while ((lines.size() + 24) / 24 * 25 < room)
        lines += "and so the talk went on\n";
    // Transcript and error, each as one unbroken line and as many short lines.
    const struct
    {
        const char* name;
        const char* field;
        QByteArray value;
    } cases[] = {
        {"transcript, one line", "text", QByteArray(room, 'W')},
        {"transcript, many lines", "text", lines},
        {"error, one line", "error", QByteArray(room, 'E')},
        {"error, many lines", "error", lines},
    };
    std::deque<ScriptedAnswer> answers;
    for (const auto& c : cases) {
        QByteArray body = R"({"data":{"status":"completed",")" + QByteArray(c.field) + R"(":")";
        // Line breaks are escaped as \n for JSON; the assertion keeps the whole body within 4 MiB.
        body += QByteArray(c.value).replace('\n', "\\n") + R"("}})";
        ASSERT_LE(body.size(), qsizetype(4) << 20);
        answers.push_back(ScriptedAnswer::json(body));
    }
    // The backend on a thread of its own: sending megabytes is its work, not the window's. One status
    // request per case, in order.
    std::promise<std::pair<QEventLoop*, QByteArray>> started;
    // The thread owns its event loop and server. The promise hands back the loop and the origin
    // only after both answer queues are scripted.
    std::thread serving([&] {
        QEventLoop loop;
        testing_support::LoopbackHttpServer backend;
        backend.script(kUpload, {kTask});
        backend.script(kStatus, answers);
        started.set_value(std::pair(&loop, backend.origin()));
        loop.exec();
    });
    // Blocks until the serving thread has set the promise.
    const auto [servingLoop, origin] = started.get_future().get();
    // Runs on every exit, fatal assertions included. The quit is queued, so it runs on the serving
    // thread's loop, and join then waits for that thread to end.
    const auto stop = qScopeGuard([&, servingLoop = servingLoop] {
        QMetaObject::invokeMethod(servingLoop, "quit", Qt::QueuedConnection);
        serving.join();
    });

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Opens against the threaded backend instead of the fixture's server.
        open(kKey, std::nullopt, QUrl(QString::fromLatin1(origin)));
        const bool transcript = QByteArray(c.field) == "text";
        const QString whole = QString::fromLatin1(c.value);
        // When the peak cannot be reset, the memory bound below is skipped and the peak is printed
        // as -1.
        const bool peakKnown = testing_support::resetPeakMemory();
        const long long startKib = testing_support::statusKib("VmRSS");
        console.clear();

        // Measures the main thread's longest gap across the run, the new layout, the repaint, the
        // accessibility walk and the copy.
        testing_support::MainThreadProbe probe;
        // 30 s for the megabyte answers, as the comment on run describes.
        run(30000);
        testing_support::drainEvents();
        presenter.resize(380, 700); // laid out again at another width
        testing_support::drainEvents();
        presenter.repaint();
        EXPECT_TRUE(testing_support::isAccessible(presenter.window()));
        if (transcript) {
            ASSERT_FALSE(screen->resultContainer->isHidden());
            // A cut transcript says so in a note above the text.
            EXPECT_FALSE(screen->cutNoteLabel->isHidden());
            EXPECT_TRUE(screen->cutNoteLabel->text().startsWith(
                QStringLiteral("This transcription is too long to show here in full")));
            const QString shown = screen->transcriptionText->toPlainText();
            EXPECT_LE(shown.size(), TranscriptDisplay::kMaxShownCharacters);
            // What is shown is a start of the whole transcript, at most kMaxShownCharacters long.
            EXPECT_TRUE(whole.startsWith(shown));
            // Copy is clicked here, and the pasteboard is read only after the gap is taken.
            QTest::mouseClick(screen->copyButton, Qt::LeftButton);
        } else {
            const QList<AlertController*> alerts = AlertController::openAlerts();
            ASSERT_EQ(alerts.size(), 1);
            EXPECT_EQ(alerts.first()->title(), QStringLiteral("Transcription Failed"));
            // The message is a start of the error plus one final character; chopped(1) drops that
            // character before the prefix check.
            EXPECT_LE(alerts.first()->message().size(), AlertController::kMaxMessageCharacters + 1);
            EXPECT_TRUE(whole.startsWith(alerts.first()->message().chopped(1)));
            // The name keeps the case's words after the first: "error, one line" gives section
            // "one line", hence transcription_megabytes_alert_one_line.png.
            EXPECT_TRUE(testing_support::saveScreenshot(
                *alerts.first(), QStringLiteral("transcription_megabytes_alert_%1.png")
                                     .arg(QString::fromLatin1(c.name)
                                              .section(QLatin1Char(' '), 1)
                                              .replace(QLatin1Char(' '), QLatin1Char('_')))));
        }
        const qint64 gapMs = probe.longestGapMs();
        if (transcript) {
            const QString copied = pasteboard.string();
            EXPECT_EQ(copied.size(), whole.size());
            // Compared by size first, then as a whole without printing megabytes.
            EXPECT_TRUE(copied == whole) << "Copy took less than the whole transcript";
        }
        // "transcript, one line" loses its comma and its spaces: megabytes_transcript_one_line.
        snapshot(
            QStringLiteral("megabytes_") +
            QString::fromLatin1(c.name).remove(QLatin1Char(',')).replace(QLatin1Char(' '), QLatin1Char('_')));
        const long long peakKib = testing_support::statusKib("VmHWM");
        // Printed in every run, pass or fail, so the measurements show in the log.
        std::printf("%s: longest gap of the main thread %lld ms, memory %lld KiB before, peak %lld KiB\n",
                    c.name, static_cast<long long>(gapMs), startKib, peakKnown ? peakKib : -1LL);
        EXPECT_LT(gapMs, testing_support::kAnsweringGapMs);
        // At least one line must report the outcome.
        bool finishedLine = false;
        for (const QString& line : console.all()) {
            EXPECT_LT(line.size(), 2 * platform::Console::kMaxLineCharacters); // the start, escaped
            finishedLine = finishedLine || line.startsWith(QStringLiteral("Finished generator: "));
        }
        EXPECT_TRUE(finishedLine);
#if !defined(__SANITIZE_ADDRESS__)
        // The answer itself is held a few times over on its way (its bytes, the parsed value, the text);
        // a layout or an accessibility walk of the whole of it took hundreds of megabytes.
        if (peakKnown) {
            // 150 × 1024 KiB is 150 MiB above the resident size measured before the run.
            EXPECT_LT(peakKib - startKib, 150 * 1024);
        }
#endif
        // Clears the alert, closes the screen and restores the size for the next case.
        takeAlert();
        screen->closeTapped();
        clock.advance(0.35);
        presenter.resize(390, 844);
    }
}

// The start panel, the open picker and the result panel: every control is named, acts, and Tab walks them in
// reading order; Escape closes the picker first, then the screen.
TEST_F(TranscriptionScreenTest, EveryStateIsUsableFromTheKeyboardAndByAScreenReader)
{
    open();
    EXPECT_TRUE(testing_support::isAccessible(screen));
    // The start panel has three stops, and the language button is named with its prompt.
    EXPECT_EQ(testing_support::tabOrder(screen),
              (QStringList{QStringLiteral("Close"), QStringLiteral("Select Spoken Language: Global English"),
                           QStringLiteral("Transcribe Now!")}));

    // Space opens the picker; Escape closes it and gives the keyboard back to the button that
    // opened it.
    QTest::keyClick(screen->languageButton, Qt::Key_Space);
    ASSERT_FALSE(screen->languagePicker->isHidden());
    EXPECT_TRUE(testing_support::isAccessible(screen));
    QTest::keyClick(screen->languagePicker, Qt::Key_Escape);
    EXPECT_TRUE(screen->languagePicker->isHidden());
    EXPECT_EQ(QApplication::focusWidget(), screen->languageButton);

    runTo("Hello there.");
    ASSERT_FALSE(screen->resultContainer->isHidden());
    EXPECT_TRUE(testing_support::isAccessible(screen));
    // In the result panel "Transcription" is the text view, between Close and the three actions.
    EXPECT_EQ(testing_support::tabOrder(screen),
              (QStringList{QStringLiteral("Close"), QStringLiteral("Transcription"), QStringLiteral("Save"),
                           QStringLiteral("Share"), QStringLiteral("Copy")}));

    // With no picker open, Escape closes the screen itself.
    QTest::keyClick(screen->transcriptionText, Qt::Key_Escape);
    clock.advance(0.35);
    EXPECT_EQ(presenter.presentedScreen(), nullptr);
}

// The screen, its language sheet and a failed run's alert, each opened by a key and by a click, as a person
// meets them: keys typed while each comes in reach nothing, once up it has the keyboard, Tab stays inside it,
// Escape closes it, and the keyboard is then on something a person sees.
TEST_F(TranscriptionScreenTest, TheScreenItsSheetAndItsAlertsHoldTheKeyboardFromTheirEntranceOn)
{
    // A plain button on the presenter that presents the screen, so the first case can be opened by
    // a key or a click as a person would.
    auto* transcribeButton = new platform::ui::Button(QStringLiteral("Transcribe"), &presenter);
    transcribeButton->setGeometry(20, 20, 160, 40);
    transcribeButton->show();
    QObject::connect(transcribeButton, &QPushButton::clicked, [&] {
        presentTranscription(presenter, QStringLiteral("aurivander"), kKey, QUrl::fromLocalFile(audioPath),
                             QColor(0xC4, 0x2C, 0x17), std::nullopt);
    });
    // Makes the presenter the active window, so keys reach its focused control.
    QApplication::setActiveWindow(&presenter);
    // Steps UI time and runs one round of events, as the way the walk lets time pass.
    const auto wait = [&](double seconds) {
        clock.advance(seconds);
        QCoreApplication::processEvents();
    };
    // By key: focus the control and press Space. By click: click at the control's centre in window
    // coordinates.
    const auto activate = [&](QWidget* control, bool byKey) {
        if (byKey) {
            control->setFocus();
            QTest::keyClick(control, Qt::Key_Space);
        } else {
            testing_support::clickAt(presenter, testing_support::windowCentre(*control));
        }
    };
    // A screen that is closing counts as gone.
    const auto shown = [&]() -> QWidget* {
        platform::ui::Screen* top = presenter.presentedScreen();
        return top && !top->isClosing() ? top : nullptr;
    };
    const auto sheet = [&]() -> QWidget* {
        // The sheet: its toolbar with "Done" over the list of languages.
        return screen && screen->languagePicker->isVisible() ? screen->languagePicker->parentWidget()
                                                             : nullptr;
    };
    const auto alert = []() -> QWidget* {
        const QList<AlertController*> alerts = AlertController::openAlerts();
        return alerts.isEmpty() ? nullptr : alerts.last();
    };
    // Each case says how to open its overlay and how to find it once it is up.
    const struct
    {
        const char* what;
        std::function<void(bool)> open;
        std::function<QWidget*()> overlay;
    } cases[] = {
        {"the screen", [&](bool byKey) { activate(transcribeButton, byKey); }, shown},
        {"the language sheet",
         [&](bool byKey) {
             // The sheet and alert cases present the screen directly; only the last control is
             // activated by key or click.
             open();
             activate(screen->languageButton, byKey);
         },
         sheet},
        {"a failed run's alert",
         [&](bool byKey) {
             open();
             server.script(kUpload, {ScriptedAnswer::plain("", 500)});
             activate(screen->startButton, byKey);
             // This fatal assertion returns from the lambda only, and the walk then finds no
             // overlay.
             ASSERT_TRUE(waitUntil([&] { return alert() != nullptr; }, 5000));
         },
         alert},
    };
    for (const auto& c : cases) {
        for (const bool byKey : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (byKey ? ", opened by a key" : ", opened by a click"));
            testing_support::OverlayWalk walk{[&] { c.open(byKey); }, wait, c.overlay, true, {}};
            // The walk's findings, one line per problem; an empty list is a pass.
            const QStringList problems = testing_support::overlayWalkProblems(walk);
            EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
            // Between cases, answers any alert, dismisses the screen and runs what that queued, so
            // each case starts with nothing presented.
            for (AlertController* open : AlertController::openAlerts())
                open->answer(open->actionTitles().value(0));
            presenter.dismiss(false);
            drain();
            ASSERT_EQ(presenter.presentedScreen(), nullptr);
        }
    }
}

// At the smallest window and a large one, in each state — the start, the language sheet over it, the ring
// of a run, the result — Tab walks a closed chain whose every stop a person sees (not "Transcribe Now!" under
// the sheet's veil, not the language under the ring); a key typed at a control the ring came over does
// nothing.
TEST_F(TranscriptionScreenTest, TabReachesOnlyWhatIsSeenInEveryState)
{
    // Only running answers, so a started run keeps its ring up while the tests look at it.
    server.script(kUpload, {kTask});
    server.script(kStatus, {kRunning});
    // The narrowest window and a large one.
    for (const QSize size : {QSize(331, 586), QSize(1280, 1024)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        presenter.resize(size);
        open();
        QApplication::setActiveWindow(&presenter);
        EXPECT_TRUE(testing_support::everyStopSeen(screen)) << "start";
        // Space opens the sheet and Escape closes it, leaving the keyboard on the language button.
        QTest::keyClick(screen->languageButton, Qt::Key_Space);
        ASSERT_FALSE(screen->languagePicker->isHidden());
        EXPECT_TRUE(testing_support::everyStopSeen(screen)) << "language sheet";
        QTest::keyClick(screen->languagePicker, Qt::Key_Escape);
        ASSERT_EQ(QApplication::focusWidget(), screen->languageButton);

        // Kept to prove that the key typed under the ring changed nothing.
        const QString language = screen->languageButton->text();
        QTest::mouseClick(screen->startButton, Qt::LeftButton);
        ASSERT_TRUE(screen->isTranscribing());
        clock.advance(0.35);
        screen->languageButton->setFocus(); // a focus left behind
        // Space goes to whatever holds the focus: it must neither open the sheet nor change the
        // language.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        EXPECT_TRUE(screen->languagePicker->isHidden()) << "the language under the ring opened its sheet";
        EXPECT_TRUE(testing_support::everyStopSeen(screen)) << "ring of a run";
        EXPECT_EQ(screen->languageButton->text(), language);
        // Closing mid-run and flushing deletions leaves nothing presented before the next size.
        QTest::mouseClick(screen->closeButton, Qt::LeftButton);
        clock.advance(0.35);
        flushDeletes();
        ASSERT_EQ(presenter.presentedScreen(), nullptr);
    }
    presenter.resize(331, 586);
    open();
    QApplication::setActiveWindow(&presenter);
    // The result state is checked at the narrowest size only; runTo scripts its own answers.
    runTo("Hello there.");
    EXPECT_TRUE(testing_support::everyStopSeen(screen)) << "result";
}

} // namespace
