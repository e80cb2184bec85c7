#pragma once

#include "export/transcription_generator.h"
#include "export/transcription_text.h"
#include "platform/services/app_services.h"
#include "platform/ui/screen.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QLabel;
class QListWidget;
class QPlainTextEdit;

namespace platform::ui {
class Button;
class Pasteboard;
class UrlOpener;
class View;
} // namespace platform::ui

namespace OVBasePackage {

class OVProgressOverlayView;

// The screen that turns one audio file into text. A start panel picks the spoken language and starts the run;
// the progress overlay shows while the backend works; the result panel shows the text and saves it to a file,
// shares it or copies it. Closing the screen ends the run under way (no further request is sent). Without a
// backend key or address it says that transcription is not set up and sends nothing. Main thread only.
class OVTranscriptionViewController : public platform::ui::Screen
{
    Q_OBJECT
    // What a presenter that knows the screen only by its storyboard name sets.
    Q_PROPERTY(QString appId MEMBER appId)
    Q_PROPERTY(QString ovBackendKey MEMBER ovBackendKey)
    Q_PROPERTY(QUrl transcriptionURL READ transcriptionUrlProperty WRITE setTranscriptionUrlProperty)
    Q_PROPERTY(QColor buttonColor MEMBER buttonColor)
    Q_PROPERTY(QColor buttonTextColor MEMBER buttonTextColor)
public:
    explicit OVTranscriptionViewController(QWidget* parent = nullptr);
    ~OVTranscriptionViewController() override;

    // Views (made by the constructor, configured when the view loads).
    QLabel* titleLabel = nullptr;
    platform::ui::Button* doneButton = nullptr; // on the language toolbar: closes the picker
    QList<Language> languages;
    std::optional<Language> selectedLanguage;
    QPlainTextEdit* transcriptionText = nullptr;
    QLabel* cutNoteLabel = nullptr; // under the text: shown when only the start of the text is shown
    QLabel* languagePromptLabel = nullptr;
    platform::ui::Button* closeButton = nullptr;
    platform::ui::Button* saveButton = nullptr;
    platform::ui::Button* shareButton = nullptr;
    platform::ui::Button* copyButton = nullptr;
    platform::ui::Button* startButton = nullptr;
    platform::ui::Button* languageButton = nullptr;
    QListWidget* languagePicker = nullptr;
    platform::ui::View* languageToolbar = nullptr;
    platform::ui::View* languageBlocker = nullptr; // the veil behind the picker
    platform::ui::View* introStartContainer = nullptr;
    OVProgressOverlayView* progressView = nullptr;
    platform::ui::View* resultContainer = nullptr;

    // Set by the presenter before the screen appears.
    QColor buttonColor = Qt::black;
    QColor buttonTextColor = Qt::white;
    QString appId;
    QString ovBackendKey;
    std::optional<QUrl> transcriptionURL;

    // Where the backend is and how fast the client polls; the information list's address (also for an empty
    // baseUrl) and the client's own timing unless set (tests).
    void setBackend(const QUrl& baseUrl, const TranscriptionTiming& timing);
    // The app's services (the screen uses the pasteboard, the URL opener for the share sheet and the store
    // review). Set by whoever makes the screen, before it appears.
    void setServices(const platform::services::AppServices& services) { services_ = services; }
    // transcriptionURL as a property: an empty URL is none.
    QUrl transcriptionUrlProperty() const { return transcriptionURL.value_or(QUrl()); }
    void setTranscriptionUrlProperty(const QUrl& url);
    // Whether a run is under way.
    bool isTranscribing() const;

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // Actions.
    virtual void transcribeTapped();
    void languageTapped();
    void closeLanguageTapped();
    virtual void saveTapped();
    virtual void shareTapped();
    virtual void copyTapped();
    void closeTapped();
    // Escape closes the language picker when it is open, else the screen.
    void escapePressed() override;

    virtual void showLanguagePicker();
    virtual void hideLanguagePicker();
    virtual void startTranscription(float initialProgress);
    virtual void presentDocumentExport(const QUrl& url);
    virtual void documentPickerDidPickDocuments(const QList<QUrl>& urls);
    virtual void documentPickerWasCancelled() {}

    // The language picker's data source and delegate.
    virtual int numberOfComponents() const { return 1; }
    virtual int numberOfRows() const;
    virtual QString titleForRow(int row) const;
    virtual void didSelectRow(int row);

    // Deletes the screen once it has been dismissed (presentTranscription makes a new one each time).
    void setDeleteWhenDismissed(bool value) { deleteWhenDismissed_ = value; }

private:
    void generatorFinished(bool success, bool creditsExhausted, const std::optional<QString>& text,
                           const std::optional<QString>& errorMessage);
    void showResult(const QString& result);
    // The text Save, Share and Copy take: the text view's (the user may have edited it), or the whole
    // transcription when the view shows only its start (and is read-only).
    QString resultText() const;
    void showNotSetUpAlert();
    void showNoAudioFileAlert();
    // The rest of a start, once the worker found the audio file usable.
    void startWithAudio(float initialProgress);
    void readSetUpAgain(float initialProgress);
    void askForReview();
    void cancelRun();
    void styleActionButton(platform::ui::Button* button);
    void setLanguageButtonTitle(const QString& title);
    platform::ui::Pasteboard& pasteboard() const;
    platform::ui::UrlOpener& urlOpener() const;
    platform::services::StoreReview& storeReview() const;

    std::optional<QUrl> baseUrl_;
    TranscriptionTiming timing_;
    std::unique_ptr<OVTranscriptionGenerator> generator_;
    QString wholeResult_; // when the view shows only its start
    platform::services::AppServices services_;
    bool deleteWhenDismissed_ = false;
    bool readingSetUp_ = false;  // the information list is being read again for a start
    bool checkingAudio_ = false; // the worker looks whether the audio file is there for a start
    quint64 starts_ = 0;         // counts starts and cancels: a late answer of the file check is dropped
};

// Presents a new transcription screen (made by the registered builder) over presenter for the audio file
// (none: the screen says so when the user starts), with the given button colours (black and white when none),
// animated. Nothing happens while no builder is registered.
void presentTranscription(platform::ui::Screen& presenter, const QString& appId, const QString& backendKey,
                          const std::optional<QUrl>& audioURL, const std::optional<QColor>& buttonColor,
                          const std::optional<QColor>& buttonTextColor);

// Registers the screen under "OVPublished" / "TranscriptionVC" with the storyboard registry: each request
// makes a new screen with these services that deletes itself once dismissed.
void registerTranscriptionStoryboard(const platform::services::AppServices& services);

} // namespace OVBasePackage
