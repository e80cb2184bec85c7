/*
 * Turns one local audio file into text and lets the user save, share or copy it. A start runs
 * transcribeTapped, then startTranscription, where a worker checks the file, then startWithAudio;
 * if the backend has no address or key, readSetUpAgain rereads the information list on a worker
 * and starts again. The generator reports progress to the overlay and ends in generatorFinished,
 * which picks the result panel or an alert. The flags checkingAudio_ and readingSetUp_, the
 * generator_ pointer and the starts_ counter are shared across these steps: they refuse a second
 * start and let cancelRun drop late answers. Close, Escape and leaving the screen all go through
 * cancelRun.
 */
#include "export/ov_transcription_view_controller.h"

#include "controls/ov_progress_overlay_view.h"
#include "controls/overlay_helpers.h"
#include "controls/package_resources.h"
#include "engine/recording.h"
#include "export/transcription_backend.h"
#include "platform/core/app_paths.h"
#include "platform/core/console.h"
#include "platform/core/disk_work.h"
#include "platform/core/info_list.h"
#include "platform/core/main_queue.h"
#include "platform/core/text_excerpt.h"
#include "platform/services/services.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/document_picker.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/pasteboard.h"
#include "platform/ui/share_sheet.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/url_opener.h"
#include "platform/ui/view.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QThreadPool>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace OVBasePackage {

using platform::ui::Button;
using platform::ui::View;

namespace {

// Seconds the completion overlay stays up after Save, Share or Copy.
constexpr double kCompletionOverlaySeconds = 1.0;
// Error messages longer than this many characters are cut by textExcerpt before they reach the
// console.
constexpr qsizetype kMaxConsoleMessage = 300;
const QColor kSystemGray(142, 142, 147);
const QColor kSystemBlue(10, 132, 255);
const QColor kLabelColor(Qt::black);

// Uses the English text as the key into the package's resource bundle, so every visible string is
// localised through this one lookup.
QString text(const char* english)
{
    return packageResourceBundle().localizedString(QString::fromUtf8(english));
}

// Changes only the size and weight of the widget's current font and keeps its family; bold
// defaults to false, so a call without it also clears bold.
void setPixelSize(QWidget* widget, int pixelSize, bool bold = false)
{
    QFont font = widget->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    widget->setFont(font);
}

// The title is left empty here because viewDidLoad sets every title; the width is left to the
// layout.
Button* plainButton(QWidget* parent, int height)
{
    auto* button = new Button(QString(), parent);
    button->setFixedHeight(height);
    setPixelSize(button, 17);
    return button;
}

// A bar of the given height with a tinted text button of the bar's height at one end.
Button* barButton(QWidget* bar, int height, bool bold)
{
    bar->setFixedHeight(height);
    auto* button = plainButton(bar, 44);
    // A fixed width also sets the minimum width to 76, which the header reads back to balance the
    // title.
    button->setFixedWidth(76);
    button->setTitleColor(kSystemBlue);
    setPixelSize(button, 17, bold);
    return button;
}

} // namespace

// Builds every widget and layout; titles, colours and the picker rows are filled in later, in
// viewDidLoad.
OVTranscriptionViewController::OVTranscriptionViewController(QWidget* parent) : platform::ui::Screen(parent)
{
    setBackgroundColor(Qt::white);
    // The column, the veil and the picker panel all share cell 0,0, so they overlap; siblings
    // created later are drawn above the earlier ones.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);

    // Header: the close button and the title.
    auto* column = new QWidget(this);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    auto* header = new QWidget(column);
    closeButton = barButton(header, 56, false);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(8, 0, 8, 0);
    // The title stays centred over the window, between the close button and a space as wide; where the
    // window is too narrow for it on one line it takes two.
    auto* title = new platform::ui::ElidedLabel(header);
    title->setMaxLines(2);
    titleLabel = title;
    titleLabel->setAlignment(Qt::AlignCenter);
    setPixelSize(titleLabel, 17, true);
    headerLayout->addWidget(closeButton);
    headerLayout->addWidget(titleLabel, 1);
    // closeButton->minimumWidth() is 76 (see barButton), so a 76-pixel space on the right matches
    // the button on the left.
    headerLayout->addSpacing(closeButton->minimumWidth());
    columnLayout->addWidget(header);
    auto* rule = new View(column);
    rule->setBackgroundColor(QColor(0, 0, 0, 40));
    rule->setFixedHeight(1);
    columnLayout->addWidget(rule);

    // The start panel, the result panel and the progress overlay share the area under the header.
    auto* content = new QWidget(column);
    // The intro panel, the result panel and the overlay all sit in cell 0,0; only one panel is
    // shown at a time.
    auto* contentGrid = new QGridLayout(content);
    contentGrid->setContentsMargins(0, 0, 0, 0);
    columnLayout->addWidget(content, 1);

    introStartContainer = new View(content);
    auto* intro = new QVBoxLayout(introStartContainer);
    intro->setContentsMargins(24, 32, 24, 24);
    intro->setSpacing(12);
    languagePromptLabel = new QLabel(introStartContainer);
    languagePromptLabel->setWordWrap(true);
    setPixelSize(languagePromptLabel, 17);
    languageButton = plainButton(introStartContainer, 48);
    languageButton->layer().borderWidth = 1.0;
    languageButton->layer().cornerRadius = 3.0;
    languageButton->setTitleColor(kLabelColor);
    startButton = plainButton(introStartContainer, 52);
    setPixelSize(startButton, 18, true);
    intro->addWidget(languagePromptLabel);
    intro->addWidget(languageButton);
    intro->addSpacing(20);
    intro->addWidget(startButton);
    intro->addStretch(1);
    contentGrid->addWidget(introStartContainer, 0, 0);

    resultContainer = new View(content);
    auto* result = new QVBoxLayout(resultContainer);
    result->setContentsMargins(16, 16, 16, 24);
    result->setSpacing(16);
    transcriptionText = new QPlainTextEdit(resultContainer);
    setPixelSize(transcriptionText, 16);
    transcriptionText->setAccessibleName(text("Transcription"));
    transcriptionText->setTabChangesFocus(true); // Tab moves on to the actions instead of typing a tab
    result->addWidget(transcriptionText, 1);
    cutNoteLabel = new QLabel(resultContainer);
    cutNoteLabel->setWordWrap(true);
    setPixelSize(cutNoteLabel, 14);
    cutNoteLabel->hide();
    result->addWidget(cutNoteLabel);
    // This layout has no parent widget of its own; addLayout below puts it into resultContainer's
    // layout.
    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    saveButton = plainButton(resultContainer, 44);
    shareButton = plainButton(resultContainer, 44);
    copyButton = plainButton(resultContainer, 44);
    actions->addWidget(saveButton);
    actions->addWidget(shareButton);
    actions->addWidget(copyButton);
    result->addLayout(actions);
    contentGrid->addWidget(resultContainer, 0, 0);

    progressView = new OVProgressOverlayView(content);
    contentGrid->addWidget(progressView, 0, 0);
    // Puts the overlay above both panels so it covers whichever one is showing.
    progressView->raise();
    grid->addWidget(column, 0, 0);

    // The language picker: a veil over the whole screen, the toolbar with "Done" and the list at the bottom.
    languageBlocker = new View(this);
    languageBlocker->setBackgroundColor(QColor(0, 0, 0, 90));
    // The veil covers the whole screen, header included, while the picker is open.
    grid->addWidget(languageBlocker, 0, 0);
    auto* pickerPanel = new QWidget(this);
    auto* pickerLayout = new QVBoxLayout(pickerPanel);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->setSpacing(0);
    languageToolbar = new View(pickerPanel);
    languageToolbar->setBackgroundColor(QColor(247, 247, 247));
    doneButton = barButton(languageToolbar, 44, true);
    auto* toolbarLayout = new QHBoxLayout(languageToolbar);
    toolbarLayout->setContentsMargins(8, 0, 8, 0);
    toolbarLayout->addStretch(1);
    toolbarLayout->addWidget(doneButton);
    languagePicker = new QListWidget(pickerPanel);
    // The list keeps this fixed height of 216 pixels whatever the window size.
    languagePicker->setFixedHeight(216);
    languagePicker->setSelectionMode(QAbstractItemView::SingleSelection);
    languagePicker->setAccessibleName(text("Spoken Language"));
    languagePicker->setStyleSheet(QStringLiteral("QListWidget { background: white; border: none; }"
                                                 "QListWidget::item { padding: 6px; color: black; }"
                                                 "QListWidget::item:selected { background: #E5E5EA; }"));
    setPixelSize(languagePicker, 20);
    pickerLayout->addWidget(languageToolbar);
    pickerLayout->addWidget(languagePicker);
    // AlignBottom keeps the panel at its own height at the bottom of the screen instead of
    // stretching it over the whole cell.
    grid->addWidget(pickerPanel, 0, 0, Qt::AlignBottom);

    connect(startButton, &QPushButton::clicked, this, &OVTranscriptionViewController::transcribeTapped);
    connect(languageButton, &QPushButton::clicked, this, &OVTranscriptionViewController::languageTapped);
    connect(doneButton, &QPushButton::clicked, this, &OVTranscriptionViewController::closeLanguageTapped);
    connect(saveButton, &QPushButton::clicked, this, &OVTranscriptionViewController::saveTapped);
    connect(shareButton, &QPushButton::clicked, this, &OVTranscriptionViewController::shareTapped);
    connect(copyButton, &QPushButton::clicked, this, &OVTranscriptionViewController::copyTapped);
    connect(closeButton, &QPushButton::clicked, this, &OVTranscriptionViewController::closeTapped);
    // currentRowChanged reports -1 when the list is cleared or emptied; the check keeps that value
    // from reaching didSelectRow. Any other row change selects the language at once, and Done only
    // closes the picker.
    connect(languagePicker, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            didSelectRow(row);
    });
}

OVTranscriptionViewController::~OVTranscriptionViewController() = default;

void OVTranscriptionViewController::setBackend(const QUrl& baseUrl, const TranscriptionTiming& timing)
{
    // An empty address is stored as none, so startWithAudio and readSetUpAgain fall back to the
    // information list's address.
    baseUrl_ = baseUrl.isEmpty() ? std::nullopt : std::optional<QUrl>(baseUrl);
    timing_ = timing;
}

void OVTranscriptionViewController::setTranscriptionUrlProperty(const QUrl& url)
{
    transcriptionURL = url.isEmpty() ? std::nullopt : std::optional<QUrl>(url);
}

platform::ui::Pasteboard& OVTranscriptionViewController::pasteboard() const
{
    // Each service accessor goes through required() with a name for its message; what happens when
    // a service is missing is up to that function.
    return platform::services::required(services_.pasteboard, "pasteboard");
}

platform::ui::UrlOpener& OVTranscriptionViewController::urlOpener() const
{
    return platform::services::required(services_.urlOpener, "URL opener");
}

platform::services::StoreReview& OVTranscriptionViewController::storeReview() const
{
    return platform::services::required(services_.storeReview, "store review");
}

bool OVTranscriptionViewController::isTranscribing() const
{
    // A run counts from the start of the file check until the generator stops; the rereading of
    // the set-up is tracked apart in readingSetUp_.
    return checkingAudio_ || (generator_ && generator_->isRunning());
}

// Takes buttonColor and buttonTextColor, which the presenter sets after construction, so the
// styling runs in viewDidLoad and not in the constructor.
void OVTranscriptionViewController::styleActionButton(Button* button)
{
    button->layer().cornerRadius = 3.0;
    button->layer().background = buttonColor;
    button->setTitleColor(buttonTextColor);
    button->update();
}

void OVTranscriptionViewController::setLanguageButtonTitle(const QString& title)
{
    languageButton->setText(title);
    // The accessible name joins the prompt and the choice, e.g. "Select Spoken Language:" and a
    // title "X" give "Select Spoken Language: X"; the prompt must therefore have its text before
    // this call, as it does in viewDidLoad.
    languageButton->setAccessibleName(languagePromptLabel->text() + QLatin1Char(' ') + title);
}

void OVTranscriptionViewController::viewDidLoad()
{
    Screen::viewDidLoad();
    languagePromptLabel->setText(text("Select Spoken Language:"));
    startButton->setText(text("Transcribe Now!"));
    titleLabel->setText(text("Transcription Service"));
    doneButton->setText(text("Done"));
    saveButton->setText(text("Save"));
    copyButton->setText(text("Copy"));
    shareButton->setText(text("Share"));
    closeButton->setText(text("Close"));

    languages = transcriptionLanguages();
    // The app's current locale: the system's unless the app chose another one.
    selectedLanguage = languages.value(defaultLanguageRow(QLocale()));

    introStartContainer->show();
    resultContainer->hide();

    transcriptionText->setStyleSheet(
        QStringLiteral("QPlainTextEdit { border: 1px solid %1; border-radius: 3px; padding: 4px; }")
            .arg(kSystemGray.name()));
    // All four action buttons take the presenter's colours; the language button keeps its own
    // black border and title instead.
    for (Button* button : {startButton, saveButton, shareButton, copyButton})
        styleActionButton(button);
    languageButton->layer().borderColor = kLabelColor;

    setLanguageButtonTitle(selectedLanguage ? selectedLanguage->label : QStringLiteral(" - "));

    {
        const QSignalBlocker quiet(languagePicker); // the initial row is no user's choice
        languagePicker->clear();
        for (int row = 0; row < numberOfRows(); ++row) {
            auto* item = new QListWidgetItem(titleForRow(row), languagePicker);
            item->setTextAlignment(Qt::AlignCenter);
        }
        // Row 0 is selected when no language matches the selected one or when none is selected.
        int selectedRow = 0;
        for (int row = 0; selectedLanguage && row < languages.size(); ++row)
            if (languages[row].identifier == selectedLanguage->identifier) {
                selectedRow = row;
                break;
            }
        languagePicker->setCurrentRow(selectedRow);
    }
    // The screen always starts with the picker closed.
    hideLanguagePicker();
}

void OVTranscriptionViewController::viewWillDisappear(bool animated)
{
    Screen::viewWillDisappear(animated);
    // Ends any run or pending file check before the screen goes, so no completion reaches a screen
    // that is leaving.
    cancelRun();
}

void OVTranscriptionViewController::viewDidDisappear(bool animated)
{
    Screen::viewDidDisappear(animated);
    // Set by the registered builder, so each screen made through the storyboard frees itself after
    // dismissal.
    if (deleteWhenDismissed_)
        deleteLater();
}

// ---- Language picker

void OVTranscriptionViewController::languageTapped()
{
    showLanguagePicker();
}

void OVTranscriptionViewController::closeLanguageTapped()
{
    hideLanguagePicker();
    languageButton->setFocus(Qt::OtherFocusReason); // the keyboard goes back where the picker was opened
}

void OVTranscriptionViewController::showLanguagePicker()
{
    languageBlocker->show();
    languageToolbar->show();
    languagePicker->show();
    // Moves the focus into the list so the arrow keys change the row, and each change selects that
    // language at once.
    languagePicker->setFocus();
}

void OVTranscriptionViewController::hideLanguagePicker()
{
    languagePicker->hide();
    languageToolbar->hide();
    languageBlocker->hide();
}

int OVTranscriptionViewController::numberOfRows() const
{
    return static_cast<int>(languages.size());
}

QString OVTranscriptionViewController::titleForRow(int row) const
{
    // value() gives a default Language, and so an empty label, for a row outside the list.
    return languages.value(row).label;
}

void OVTranscriptionViewController::didSelectRow(int row)
{
    // Ignores any row outside languages, e.g. one reported after the list has changed.
    if (row < 0 || row >= languages.size())
        return;
    selectedLanguage = languages[row];
    setLanguageButtonTitle(selectedLanguage->label);
}

// ---- Running

void OVTranscriptionViewController::transcribeTapped()
{
    // readingSetUp_ is checked as well because isTranscribing() is false while the set-up is being
    // reread.
    if (isTranscribing() || readingSetUp_)
        return; // one run at a time
    // The overlay starts at 10 %, and the generator's fractions are mapped onto the range from 10
    // % to 99 %.
    startTranscription(0.1f);
}

void OVTranscriptionViewController::showNotSetUpAlert()
{
    showAlert(
        *this, text("Transcription Not Set Up"),
        text("This copy of the app has no address or key for the transcription service. Add "
             "OVBACKEND_URL and OVBACKEND_KEY to Info.json in %1 (readable only by you), then try again.")
            .arg(platform::AppPaths::config()));
}

void OVTranscriptionViewController::readSetUpAgain(float initialProgress)
{
    // The address and key may have been added since the app started (the alert tells the user how, then to
    // try again): the information list is read again, by a worker since it reads the disk, and the run
    // starts once it has both.
    readingSetUp_ = true;
    // The worker may finish after the screen is gone; the QPointer lets the main-thread step see
    // that and do nothing.
    QPointer<OVTranscriptionViewController> self(this);
    QThreadPool::globalInstance()->start([self, initialProgress] {
        // The list is read off the main thread and held in a shared_ptr so the main-thread lambda
        // can take it.
        auto fresh = std::make_shared<platform::InfoList>(platform::InfoList::readMain());
        platform::MainQueue::post(self, [self, fresh, initialProgress] {
            if (!self)
                return;
            self->readingSetUp_ = false;
            // Replaces the app's main information list with the one just read before it is used.
            platform::InfoList::setMain(*fresh);
            // The list's key replaces the presenter's key only when it is usable; otherwise the
            // presenter's key stays.
            if (const QString key = TranscriptionBackend::key(*fresh); TranscriptionBackend::isUsableKey(key))
                self->ovBackendKey = key;
            // An address given through setBackend takes precedence over the list's address.
            if (!TranscriptionBackend::isSetUp(self->baseUrl_.value_or(TranscriptionBackend::baseUrl(*fresh)),
                                               self->ovBackendKey)) {
                // Still not set up: the alert is shown and nothing is sent. readingSetUp_ is
                // already cleared, so a later tap tries again.
                self->showNotSetUpAlert();
                return;
            }
            // A screen hidden while the list was read does not start; a visible one goes through
            // the file check again.
            if (self->isVisible())
                self->startTranscription(initialProgress);
        });
    });
}

void OVTranscriptionViewController::startTranscription(float initialProgress)
{
    platform::Console::print(QStringLiteral("Starting transcription"));
    // A file that is gone or unreadable is as good as none: nothing could be uploaded. Whether it is there
    // is the disk's to say, so the worker asks; the overlay shows meanwhile and Close ends the wait.
    if (!transcriptionURL || !transcriptionURL->isLocalFile()) {
        showNoAudioFileAlert();
        return;
    }
    // checkingAudio_ makes isTranscribing() true during the check, and the new starts_ value
    // identifies this start to the answer below.
    checkingAudio_ = true;
    const quint64 start = ++starts_;
    progressView->update(text("Preparing Transcription"),
                         text("Transcription is fast. A few seconds up to a minute."), initialProgress);
    // A file that is there but holds nothing playable (empty, cut off while it was saved, a folder under a
    // recording's name) is said as such: uploading it would only bring the service's refusal.
    struct Audio
    {
        bool found = false;
        std::optional<QString> unplayable;
    };
    platform::DiskWork::run(
        this,
        [path = transcriptionURL->toLocalFile()] {
            Audio audio;
            audio.found = QFileInfo::exists(path);
            if (audio.found)
                audio.unplayable = Aurivander::whyUnplayable(path);
            return audio;
        },
        [this, start, initialProgress](const Audio& audio) {
            // cancelRun and every new start increase starts_, so the answer of an older check is
            // dropped here.
            if (start != starts_)
                return; // closed, or started again, meanwhile
            checkingAudio_ = false;
            // Three outcomes: a missing file gives the no-file alert, a file that is there but
            // unplayable gives an alert with the reason, and any other file goes on to
            // startWithAudio.
            if (!audio.found || audio.unplayable) {
                progressView->hide(false);
                if (audio.found)
                    showAlert(*this, text("Cannot Transcribe This Recording"),
                              text("\u201C%1\u201D cannot be transcribed: %2. It holds no sound that can be "
                                   "read; choose another recording.")
                                  .arg(transcriptionURL->fileName(), *audio.unplayable));
                else
                    showNoAudioFileAlert();
                return;
            }
            startWithAudio(initialProgress);
        });
}

void OVTranscriptionViewController::showNoAudioFileAlert()
{
    showAlert(*this, text("No Audio File"), text("Couldn't find your audio file. Please try again."));
}

void OVTranscriptionViewController::startWithAudio(float initialProgress)
{
    // An address from setBackend wins; otherwise TranscriptionBackend supplies its own.
    const QUrl baseUrl = baseUrl_.value_or(TranscriptionBackend::baseUrl());
    if (!TranscriptionBackend::isSetUp(baseUrl, ovBackendKey)) {
        progressView->hide(false);
        // The overlay is hidden while the list is reread; readSetUpAgain then starts again with
        // the same initial progress.
        readSetUpAgain(initialProgress);
        return;
    }
    // Each start makes a new generator; replacing the unique_ptr destroys the previous generator,
    // if there was one.
    generator_ = std::make_unique<OVTranscriptionGenerator>(baseUrl, timing_);
    QPointer<OVTranscriptionViewController> self(this);
    generator_->progressHandler = [self, initialProgress](double fraction) {
        if (!self)
            return;
        // From the initial value to 99 %: the overlay never shows 100 % before the text is there.
        const float shown = (0.99f - initialProgress) * static_cast<float>(fraction) + initialProgress;
        self->progressView->update(std::nullopt, std::nullopt, shown);
    };
    // The generator belongs to this screen: closing the screen ends the run and its completion never runs.
    generator_->generate(TranscriptionBackend::profileId(), appId, ovBackendKey, *transcriptionURL,
                         selectedLanguage ? selectedLanguage->identifier : QStringLiteral("en_US"),
                         [this](bool success, bool creditsExhausted, const std::optional<QString>& result,
                                const std::optional<QString>& errorMessage) {
                             generatorFinished(success, creditsExhausted, result, errorMessage);
                         });
}

void OVTranscriptionViewController::generatorFinished(bool success, bool creditsExhausted,
                                                      const std::optional<QString>& result,
                                                      const std::optional<QString>& errorMessage)
{
    // The transcript stays out of the console: only its length is printed; of the message, its start.
    auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    platform::Console::print(
        {QStringLiteral("Finished generator:"), flag(success), flag(creditsExhausted),
         result ? QStringLiteral("(%1 characters)").arg(result->size()) : QStringLiteral("-"),
         errorMessage ? platform::textExcerpt(*errorMessage, kMaxConsoleMessage) : QStringLiteral("-")});
    // release() clears generator_ at once, so isTranscribing() turns false and cancelRun finds
    // nothing to end; the generator itself is deleted later from the event loop, not inside its
    // own callback.
    if (generator_)
        generator_.release()->deleteLater();

    progressView->hide(true);
    // Exhausted credits are checked first and show their own alert whatever success says; the
    // panels stay as they are.
    if (creditsExhausted) {
        showAlert(*this, OVTranscriptionGenerator::creditsExhaustedText(),
                  text("Your transcription credits are used up, so this file was not transcribed. Please try "
                       "again later."));
        return;
    }
    // A successful run with an empty text still opens the result panel and then adds an alert that
    // no speech was found.
    if (success && result) {
        introStartContainer->hide();
        resultContainer->show();
        showResult(*result);
        if (result->isEmpty())
            showAlert(*this, text("Transcription Empty"),
                      text("Your transcription succeeded, but we couldn't find any spoken text in your audio "
                           "file."));
        return;
    }
    // On failure the start panel comes back; the backend's message is shown when there is one,
    // otherwise a generic request to try again.
    introStartContainer->show();
    resultContainer->hide();
    showAlert(*this, text("Transcription Failed"),
              errorMessage && !errorMessage->isEmpty() ? *errorMessage : text("Please try again."));
}

void OVTranscriptionViewController::showResult(const QString& result)
{
    // A text the view cannot lay out at once (a backend may answer megabytes, one line of it or many) is
    // shown by its start; the whole of it stays for Save, Share and Copy, and the note says so.
    const TranscriptDisplay display = transcriptForDisplay(result);
    // wholeResult_ stays empty when the whole text is shown, so resultText() then reads the text
    // view, edits included.
    wholeResult_ = display.cut ? result : QString();
    // A text shown in full stays editable; a cut text is read-only, and the flags below add
    // keyboard selection to the mouse selection.
    transcriptionText->setReadOnly(display.cut);
    if (display.cut) // still read and selected from the keyboard
        transcriptionText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    transcriptionText->setPlainText(display.shown);
    cutNoteLabel->setText(
        display.cut ? text("This transcription is too long to show here in full: %1 of %2 characters are "
                           "shown. Save, Share and Copy take all of it.")
                          .arg(QLocale().toString(display.shown.size()), QLocale().toString(result.size()))
                    : QString());
    cutNoteLabel->setVisible(display.cut);
}

QString OVTranscriptionViewController::resultText() const
{
    return wholeResult_.isEmpty() ? transcriptionText->toPlainText() : wholeResult_;
}

void OVTranscriptionViewController::cancelRun()
{
    // The counter is increased before the early return, so a pending file check's answer is
    // dropped even when nothing else is running.
    ++starts_; // a check of the file still under way starts nothing
    // std::exchange clears checkingAudio_ and reports whether a check was pending; when neither a
    // check nor a generator is running, the overlay is left alone.
    if (!generator_ && !std::exchange(checkingAudio_, false))
        return;
    generator_.reset(); // ends the run: no further request, no completion
    progressView->hide(false);
}

// ---- Result actions

void OVTranscriptionViewController::saveTapped()
{
    // Up to megabytes written and synced: the worker does it, Save waits for its answer.
    if (!saveButton->isEnabled())
        return;
    // The button stays disabled while the worker writes, which blocks a second save; it is enabled
    // again when the answer comes, whether or not the save worked.
    saveButton->setEnabled(false);
    platform::DiskWork::run(
        this, [transcript = resultText()] { return saveTranscriptionText(transcript); },
        [this](const std::optional<QString>& path) {
            saveButton->setEnabled(true);
            if (!path) {
                showAlert(*this, text("Failed to Save"),
                          text("Failed to store your transcription. Please try again."));
                return;
            }
            presentDocumentExport(QUrl::fromLocalFile(*path));
        });
}

void OVTranscriptionViewController::presentDocumentExport(const QUrl& url)
{
    auto* picker = new platform::ui::DocumentExportPicker(url);
    QPointer<OVTranscriptionViewController> self(this);
    // The picker may answer after the screen is gone; the QPointer turns such late answers into
    // no-ops.
    picker->didPick = [self](const QList<QUrl>& urls) {
        if (self)
            self->documentPickerDidPickDocuments(urls);
    };
    picker->wasCancelled = [self]() {
        if (self)
            self->documentPickerWasCancelled();
    };
    picker->presentOver(this);
}

void OVTranscriptionViewController::askForReview()
{
    storeReview().requestReview();
}

void OVTranscriptionViewController::documentPickerDidPickDocuments(const QList<QUrl>& urls)
{
    // An empty pick counts as a failure and gets its own alert instead of the saved overlay.
    if (urls.isEmpty()) {
        auto* alert = new platform::ui::AlertController(
            text("Document Picker Selection Failed"), text("No URLS were returned from the document picker"));
        alert->addAction(text("Close"), platform::ui::AlertController::ActionStyle::Cancel);
        presentAlert(alert);
        return;
    }
    // The overlay and the review request are posted to the main queue instead of running inside
    // the picker's callback, and the review comes in a later post, after the overlay.
    platform::MainQueue::post(this, [this] {
        ov_showCompletionOverlay(*this, text("Your File is Saved!"), QString(), kCompletionOverlaySeconds);
        platform::MainQueue::post(this, [this] { askForReview(); });
    });
}

void OVTranscriptionViewController::shareTapped()
{
    // Shares a single item that holds the whole result text and no URL.
    auto* sheet = new platform::ui::ShareSheet({platform::ui::ShareSheet::Item{QUrl(), resultText()}},
                                               pasteboard(), urlOpener());
    QPointer<OVTranscriptionViewController> self(this);
    // Only a completed share gets the overlay and the review request; a cancelled share does
    // nothing.
    sheet->setCompletion([self](const QString&, bool completed) {
        if (!completed || !self)
            return;
        platform::MainQueue::post(self, [self] {
            ov_showCompletionOverlay(*self, text("Transcription was Shared!"), QString(),
                                     kCompletionOverlaySeconds);
            platform::MainQueue::post(self, [self] { self->askForReview(); });
        });
    });
    sheet->presentOver(this);
}

void OVTranscriptionViewController::copyTapped()
{
    // Copying shows the overlay but, unlike Save and Share, asks for no review.
    pasteboard().setString(resultText());
    ov_showCompletionOverlay(*this, text("Transcription was Copied!"), QString(), kCompletionOverlaySeconds);
}

void OVTranscriptionViewController::closeTapped()
{
    // The run is ended before dismissal, so no completion comes back to a screen that is being
    // dismissed.
    cancelRun();
    dismiss(true);
}

void OVTranscriptionViewController::escapePressed()
{
    // isHidden() is true once hideLanguagePicker has run, so the picker's state decides which
    // close happens.
    if (!languagePicker->isHidden())
        closeLanguageTapped();
    else
        closeTapped();
}

// ---- Presenting

void registerTranscriptionStoryboard(const platform::services::AppServices& services)
{
    // The builder keeps its own copy of services, and every instantiate call makes a fresh screen
    // with them.
    platform::ui::Storyboard::registerScreen(QStringLiteral("OVPublished"), QStringLiteral("TranscriptionVC"),
                                             [services] {
                                                 auto* screen = new OVTranscriptionViewController;
                                                 screen->setServices(services);
                                                 screen->setDeleteWhenDismissed(true);
                                                 return screen;
                                             });
}

void presentTranscription(platform::ui::Screen& presenter, const QString& appId, const QString& backendKey,
                          const std::optional<QUrl>& audioURL, const std::optional<QColor>& buttonColor,
                          const std::optional<QColor>& buttonTextColor)
{
    // qobject_cast gives null when no builder is registered or the builder makes another type; the
    // function then returns without doing anything.
    auto* screen = qobject_cast<OVTranscriptionViewController*>(platform::ui::Storyboard::instantiate(
        QStringLiteral("OVPublished"), QStringLiteral("TranscriptionVC")));
    if (!screen)
        return;
    // Presenter settings are written straight into the members before present, so they are in
    // place when the screen loads and appears.
    screen->transcriptionURL = audioURL;
    if (buttonColor)
        screen->buttonColor = *buttonColor;
    if (buttonTextColor)
        screen->buttonTextColor = *buttonTextColor;
    screen->appId = appId;
    screen->ovBackendKey = backendKey;
    screen->setParent(&presenter); // freed with the presenter if it is never dismissed
    screen->hide();
    presenter.present(screen, true);
    if (presenter.presentedScreen() != screen)
        screen->deleteLater(); // the presenter already shows another screen
}

} // namespace OVBasePackage
