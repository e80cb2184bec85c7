#pragma once

#include "menu/ov_import_option.h"
#include "platform/ui/screen.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

#include <QFileDialog>

namespace platform::ui {
class Button;
class View;
} // namespace platform::ui

namespace OVBasePackage {

class ImportConversion;
class OVMenuTable;
class OVMenuCell;

// Brings one audio file into the app: from a file dialog, from the user's music folder, from the maker's
// sibling apps (opened with their import link; they send the file back by their own means), or by explaining
// the desktop's "Open With". A chosen file is copied, or converted to M4A on a worker thread (with progress),
// into the import folder of the app's caches, and its URL and song name go to completionHandler. The screen
// never dismisses itself. Main thread.
class OVImportAudioViewController : public platform::ui::Screen
{
    Q_OBJECT
public:
    using Completion =
        std::function<void(const std::optional<QUrl>& url, const std::optional<QString>& name)>;

    // A song chosen in the music library: its title tag (may be empty) and its file.
    struct MediaItem
    {
        QString title;
        std::optional<QUrl> assetURL;
    };

    explicit OVImportAudioViewController(QWidget* parent = nullptr);
    ~OVImportAudioViewController() override;

    platform::ui::Button* cancelButton = nullptr;
    bool shouldConvertAllToM4A = true;
    QList<OVImportApp> appsToShow;
    Completion completionHandler = [](const std::optional<QUrl>&, const std::optional<QString>&) {};
    std::function<void()> cancelHandler = [] {};
    double tblHeightConstraint = 0.0;
    OVMenuTable* tblView = nullptr;
    QList<OVImportOption> options;
    QString songName;
    const std::optional<QUrl>& selectedAudioFile() const { return selectedAudioFile_; }
    // Calls completionHandler with url and songName.
    void setSelectedAudioFile(const std::optional<QUrl>& url);

    // The folder imports go to ("Import" in the app's caches).
    static QString importFolder();

    void viewDidLoad() override;
    // Builds the rows from appsToShow (every presentation does, so a change of apps shows).
    void setupOptions();

    // The file dialog: its choice, or its cancel.
    virtual void documentPickerDidPick(const QList<QUrl>& urls);
    virtual void documentPickerWasCancelled();
    virtual void mediaPickerDidCancel();
    virtual void importAudio(const QUrl& url, const QString& name, bool convert);
    virtual void mediaPickerDidPick(const QList<MediaItem>& items);
    virtual int numberOfRows() const;
    virtual OVMenuCell* cellForRow(int row);
    virtual void didSelectRow(int row);

    // Both also stop an import under way for real: nothing is delivered and what it wrote is removed.
    void cancelTapped();
    void cancelGesture();

    // The rows' actions.
    void showDocumentPicker();
    void showMusicLibrary();
    void openSiblingApp(OVImportApp app);
    void showOtherAppsInfo();

    // The file dialog shown now, if any (tests choose in it).
    QFileDialog* openPicker() const { return picker_; }
    // Whether a conversion runs.
    bool isImporting() const { return conversion_ != nullptr; }
    // Escape under the "Importing" veil stops the import for real, as the cancel button does.
    void escapeUnderVeil() override { cancelTapped(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void layoutPanel();
    // The rows' height, and the top of their panel, in a screen of that height.
    int tableHeight(int height) const;
    int panelTop(int height) const;
    void importFailed(const QString& message);
    void presentPicker(QFileDialog* picker);
    void abandonImport();

    platform::ui::View* panel_ = nullptr;
    std::optional<QUrl> selectedAudioFile_;
    QPointer<QFileDialog> picker_;
    std::unique_ptr<ImportConversion> conversion_;
    // An import runs: until it is delivered or failed.
    bool importRunning_ = false;
    int importRun_ = 0;
};

// Presents the one import screen over presenter. The completion gets the imported file and the song name, or
// nothing for either after a cancel; the caller dismisses the screen.
void presentImportAudio(platform::ui::Screen& presenter, bool shouldConvertAllToM4A,
                        const QList<OVImportApp>& appsToShow,
                        OVImportAudioViewController::Completion completion);

} // namespace OVBasePackage
