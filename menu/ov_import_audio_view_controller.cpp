/*
 * Implements the import screen: a dimmed backdrop with a rounded panel of option rows above a
 * cancel button, where each row's action opens a file dialog, a file dialog started in the Music
 * folder, a sibling app's import link, or an explanatory alert. A picked file flows through
 * importAudio, which either hands it to an ImportConversion that writes an M4A into the import
 * folder with progress, or copies it there on the disk worker; both end in setSelectedAudioFile,
 * which calls completionHandler. importRunning_, importRun_ and conversion_ are the shared state
 * of one import: a cancel bumps importRun_ and destroys the conversion, so no late result is
 * delivered. presentImportAudio configures the single shared screen and sets appsToShow before
 * setupOptions so the rows match it.
 */
#include "menu/ov_import_audio_view_controller.h"

#include "controls/maker_links.h"
#include "controls/overlay_helpers.h"
#include "menu/base_services.h"
#include "menu/import_conversion.h"
#include "menu/menu_storyboards.h"
#include "menu/ov_import_cell.h"
#include "platform/audio/file_checks.h"
#include "platform/audio/m4a_codec.h"
#include "platform/core/app_paths.h"
#include "platform/core/console.h"
#include "platform/core/disk_work.h"
#include "platform/core/main_queue.h"
#include "platform/core/safe_file_name.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/icons.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/text.h"
#include "platform/ui/url_opener.h"
#include "platform/ui/view.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStandardPaths>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace OVBasePackage {

using platform::Console;
using platform::ui::AlertController;
using platform::ui::baseText;

namespace {

constexpr int kMargin = 12;
constexpr int kGap = 8;
// Height of the cancel button; tableHeight and panelTop subtract it along with the margins and the
// gap.
constexpr int kCancelHeight = 56;
const QColor kBackdrop(0, 0, 0, 110);
const QColor kPanel(0x2c, 0x2c, 0x2e);
const QString kCellIdentifier = QStringLiteral("importCell");

// Extensions offered by both file dialogs; presentPicker lets only one existing file be chosen.
const QString kAudioFilter = QStringLiteral("Audio files (*.m4a *.mp3 *.wav *.aif *.aiff *.aifc *.caf *.flac "
                                            "*.ogg *.oga *.opus *.aac *.mp4 *.3gp *.3g2 "
                                            "*.amr *.ac3 *.mp2 *.au *.snd *.wma)");

// Wraps a conversion error into the user-facing failure text; importAudio passes "-" when the
// result carries no error text.
QString convertFailure(const QString& reason)
{
    return QStringLiteral("This song cannot be imported. Maybe it has copyright protection or it is not "
                          "downloaded on your device yet (error: %1).")
        .arg(reason);
}

// What a sibling app's import row needs: its row title, the links tried in order, and the alert
// title and message shown when none can be opened.
struct SiblingImport
{
    QString name;
    QStringList links;
    QString title;
    QString message;
};

QString storePage(const QString& storeId)
{
    return QStringLiteral("https://") + MakerLinks::storeHost() + QStringLiteral("/us/app/apple-store/id") +
           storeId + QStringLiteral("?mt=8");
}

// Each record lists the app's own import links before its store pages, so openSiblingApp opens the
// installed app when it can and falls back to a store page.
SiblingImport siblingImport(OVImportApp app)
{
    switch (app) {
    case OVImportApp::trevanna:
        return {
            QStringLiteral("Import from Trevanna"),
            {QStringLiteral("trevannapro://import"), QStringLiteral("example.maker.trevanna://import"),
             storePage(QStringLiteral("1364818203")), storePage(QStringLiteral("1364818207"))},
            QStringLiteral("Cannot Open Trevanna"),
            QStringLiteral("Trevanna could not be found, nor is this device able to open the App Store page "
                           "for Trevanna.")};
    case OVImportApp::trevannamultitrack:
        return {
            QStringLiteral("Import from Trevanna MultiTrack"),
            {QStringLiteral("trmultitrack://import"), storePage(QStringLiteral("1573029856")),
             storePage(QStringLiteral("1573029861"))},
            QStringLiteral("Cannot Open Trevanna MultiTrack"),
            QStringLiteral("Trevanna MultiTrack could not be found, nor is this device able to open the App "
                           "Store page for Trevanna MultiTrack.")};
    // This case breaks out to the final return, which therefore also serves any value outside the
    // listed cases.
    case OVImportApp::polivant:
        break;
    }
    return {
        QStringLiteral("Import from Polivant"),
        {QStringLiteral("polivantpro://import"), QStringLiteral("polivant://import"),
         storePage(QStringLiteral("1455129375")), storePage(QStringLiteral("1455129380"))},
        QStringLiteral("Cannot Open Polivant"),
        QStringLiteral("Polivant could not be found, nor is this device able to open the App Store page for "
                       "Polivant.")};
}

// Row icons are made at 28 by 28, the size OVImportCell gives its icon view.
QImage icon(const QString& name)
{
    return platform::ui::Icons::image(packageImagePath(name), QSizeF(28, 28));
}

// The alerts of this screen: a title, a message and one "Close".
void alert(platform::ui::Screen& screen, const QString& title, const QString& message)
{
    auto* a = new AlertController(title, message);
    a->addAction(QStringLiteral("Close"), AlertController::ActionStyle::Cancel);
    screen.presentAlert(a);
}

// canonicalFilePath is empty for a path that does not exist, so a missing file never matches;
// otherwise symlinks and relative parts are resolved, making two spellings of one file compare
// equal.
bool sameFile(const QString& a, const QString& b)
{
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    return !canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath();
}

// Any thread.
void makeImportFolder(const QString& folder)
{
    // The error_code overload reports failure instead of throwing, and an already existing folder
    // is no error, so repeated imports log only real failures.
    std::error_code error;
    std::filesystem::create_directories(folder.toStdString(), error);
    if (error)
        Console::print(
            {QStringLiteral("Failed to create import folder:"), QString::fromStdString(error.message())});
}

} // namespace

// Builds the backdrop, the rounded panel holding the table, and the cancel button below it; the
// table has one section whose row count, cells and selection all come from the options list.
OVImportAudioViewController::OVImportAudioViewController(QWidget* parent) : platform::ui::Screen(parent)
{
    setBackgroundColor(kBackdrop);
    setAccessibleName(QStringLiteral("Import audio"));
    panel_ = new platform::ui::View(this);
    panel_->setBackgroundColor(kPanel);
    panel_->layer().cornerRadius = 14;
    panel_->layer().masksToBounds = true;
    tblView = new OVMenuTable(panel_);
    tblView->registerCell(kCellIdentifier, [] { return new OVImportCell; });
    tblView->setDataSource({
        [] { return 1; },
        [this](int) { return numberOfRows(); },
        [this](int, int row) { return cellForRow(row); },
        [this](int, int row) { didSelectRow(row); },
    });
    // The title stays empty here; viewDidLoad sets the translated text.
    cancelButton = new platform::ui::Button(QString(), this);
    cancelButton->layer().background = kPanel;
    cancelButton->layer().cornerRadius = 14;
    cancelButton->setTitleColor(QColor(0x0a, 0x84, 0xff));
    QFont font = cancelButton->font();
    font.setPointSizeF(17);
    font.setBold(true);
    cancelButton->setFont(font);
    cancelButton->setCursor(Qt::PointingHandCursor);
    connect(cancelButton, &QPushButton::clicked, this, &OVImportAudioViewController::cancelTapped);
    // The "Importing" box stands in the room kept above the rows, never over them.
    ov_setOverlayArea(*this, [this] { return QRect(0, 0, width(), panelTop(height())); });
}

OVImportAudioViewController::~OVImportAudioViewController() = default;

QString OVImportAudioViewController::importFolder()
{
    return QDir(platform::AppPaths::caches()).filePath(QStringLiteral("Import"));
}

// Stores the URL and reports it at once together with the current songName, so songName has to be
// set before, as importAudio does first.
void OVImportAudioViewController::setSelectedAudioFile(const std::optional<QUrl>& url)
{
    selectedAudioFile_ = url;
    completionHandler(selectedAudioFile_, songName);
}

// Rows are first built here; presentImportAudio builds them again on every presentation.
void OVImportAudioViewController::viewDidLoad()
{
    Screen::viewDidLoad();
    cancelButton->setText(baseText(QStringLiteral("Cancel")));
    cancelButton->setAccessibleName(baseText(QStringLiteral("Cancel")));
    setupOptions();
}

// Row order is fixed: file dialog, music folder, one row per entry of appsToShow in its order,
// then the explanation of opening from other apps. Clearing first lets each call start over, and
// reloadData plus layoutPanel resize the panel to the new row count.
void OVImportAudioViewController::setupOptions()
{
    options.clear();
    options.append({baseText(QStringLiteral("Import File")), [this] { showDocumentPicker(); },
                    icon(QStringLiteral("import.file"))});
    options.append({baseText(QStringLiteral("Import from Apple Music")), [this] { showMusicLibrary(); },
                    icon(QStringLiteral("import.music"))});
    for (const OVImportApp app : appsToShow) {
        // One enum value takes its own image; every other sibling value shares the second image.
        const QString image =
            app == OVImportApp::polivant ? QStringLiteral("menu.polivant") : QStringLiteral("menu.trevanna");
        options.append(
            {baseText(siblingImport(app).name), [this, app] { openSiblingApp(app); }, icon(image)});
    }
    options.append({baseText(QStringLiteral("Import from Other Apps")), [this] { showOtherAppsInfo(); },
                    icon(QStringLiteral("import.other"))});
    tblView->reloadData();
    layoutPanel();
}

int OVImportAudioViewController::numberOfRows() const
{
    return static_cast<int>(options.size());
}

// The cast yields null when the dequeued cell is not an OVImportCell, and that null is returned; a
// row outside options gets the dequeued cell without new content.
OVMenuCell* OVImportAudioViewController::cellForRow(int row)
{
    auto* cell = qobject_cast<OVImportCell*>(tblView->dequeueReusableCell(kCellIdentifier));
    if (cell && row >= 0 && row < options.size())
        cell->setOption(options.at(row).name, options.at(row).image);
    return cell;
}

void OVImportAudioViewController::didSelectRow(int row)
{
    // Deselecting before the range check clears the highlight even for a row that no longer
    // exists.
    tblView->deselectRow(0, row, true);
    if (row < 0 || row >= options.size())
        return;
    const auto action = options.at(row).action; // the action may rebuild the options
    if (action)
        action();
}

// Abandoning first stops the import and hides the overlay before the caller's cancelHandler runs.
void OVImportAudioViewController::cancelTapped()
{
    abandonImport();
    cancelHandler();
}

// The same steps as cancelTapped, reached by a tap outside the panel.
void OVImportAudioViewController::cancelGesture()
{
    abandonImport();
    cancelHandler();
}

// Does nothing when no import runs, so a cancel on an idle screen only calls cancelHandler.
void OVImportAudioViewController::abandonImport()
{
    if (!importRunning_)
        return;
    ++importRun_; // a copy's delivery already queued finds itself outdated
    // Destroying the conversion stops its worker without waiting for it; nothing of it is delivered
    // afterwards, and what it wrote (a conversion that ended before it saw the cancel) goes too: the user
    // said no. A copy's answer takes back its copy likewise. A file imported onto itself is the user's own
    // and stays.
    conversion_.reset();
    // Cleared here so a later cancel does nothing and a new import can start.
    importRunning_ = false;
    ov_hideLoadingOverlay(*this, false);
}

void OVImportAudioViewController::resizeEvent(QResizeEvent* event)
{
    Screen::resizeEvent(event);
    layoutPanel();
}

// Rows get what is left after the two margins, the cancel button, the gap and the reserved room,
// never below zero, and never more than the content height held in tblHeightConstraint.
int OVImportAudioViewController::tableHeight(int height) const
{
    // Above the rows stays room for the progress box of an import (and the window's top bar).
    const int reserved = std::max(44, kOverlayBoxHeight + 2 * kGap);
    const int room = std::max(0, height - 2 * kMargin - kCancelHeight - kGap - reserved);
    return std::min(static_cast<int>(tblHeightConstraint), room);
}

// Stacks upward from the bottom: height 800 with a table of 300 gives 800 - 12 - 56 - 8 - 300 =
// 424 as the panel's top.
int OVImportAudioViewController::panelTop(int height) const
{
    return height - kMargin - kCancelHeight - kGap - tableHeight(height);
}

void OVImportAudioViewController::layoutPanel()
{
    const int content = tblView->contentHeight();
    // Adding 1 to both sides keeps the fuzzy comparison meaningful when either height is zero.
    if (!qFuzzyCompare(tblHeightConstraint + 1.0, static_cast<double>(content) + 1.0))
        tblHeightConstraint = content;
    const int width = std::max(0, this->width() - 2 * kMargin);
    const int rows = tableHeight(height());
    const int cancelTop = height() - kMargin - kCancelHeight;
    cancelButton->setGeometry(kMargin, cancelTop, width, kCancelHeight);
    panel_->setGeometry(kMargin, panelTop(height()), width, rows);
    tblView->setGeometry(0, 0, width, rows);
    // Scrolling turns on only when the rows are cut short, e.g. content 300 shown in room for 250.
    tblView->setScrollEnabled(rows < content);
}

void OVImportAudioViewController::mouseReleaseEvent(QMouseEvent* event)
{
    // A tap on the dimmed area around the rows is the cancel gesture.
    const QPoint at = event->position().toPoint();
    // Only a left-button release outside both the panel and the cancel button counts; presses
    // inside belong to those widgets.
    if (event->button() == Qt::LeftButton && !panel_->geometry().contains(at) &&
        !cancelButton->geometry().contains(at))
        cancelGesture();
}

void OVImportAudioViewController::keyPressEvent(QKeyEvent* event)
{
    // Escape cancels like the button; every other key goes to the base screen.
    if (event->key() == Qt::Key_Escape) {
        cancelTapped();
        return;
    }
    Screen::keyPressEvent(event);
}

// ---- file dialog

void OVImportAudioViewController::presentPicker(QFileDialog* picker)
{
    // A dialog still held from before is scheduled for deletion so only one is tracked; picker_ is
    // a QPointer and reads null once its dialog is gone.
    if (picker_)
        picker_->deleteLater();
    picker_ = picker;
    // Deleting the dialog when it closes is what clears picker_ afterwards.
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->setFileMode(QFileDialog::ExistingFile);
    picker->setAcceptMode(QFileDialog::AcceptOpen);
    picker->setNameFilter(kAudioFilter);
    // open() shows the dialog window-modally and returns at once; the choice arrives through the
    // signals connected by the caller.
    picker->open();
}

void OVImportAudioViewController::showDocumentPicker()
{
    // Parented to the window so it is modal over it; a choice goes to documentPickerDidPick and a
    // cancel to documentPickerWasCancelled, which does nothing.
    auto* picker = new QFileDialog(window(), baseText(QStringLiteral("Import File")));
    connect(picker, &QFileDialog::urlsSelected, this, &OVImportAudioViewController::documentPickerDidPick);
    connect(picker, &QFileDialog::rejected, this, &OVImportAudioViewController::documentPickerWasCancelled);
    presentPicker(picker);
}

void OVImportAudioViewController::documentPickerDidPick(const QList<QUrl>& urls)
{
    if (urls.isEmpty()) {
        alert(*this, baseText(QStringLiteral("Document Picker Selection Failed")),
              baseText(QStringLiteral("No URLS were returned from the document picker")));
        return;
    }
    const QUrl url = urls.first();
    // Only the first URL counts; the song name is the file name without its last suffix, e.g.
    // "a.live.mp3" gives "a.live". Conversion is not forced here, so it happens only when
    // shouldConvertAllToM4A is set.
    importAudio(url, QFileInfo(url.toLocalFile()).completeBaseName(), false);
}

void OVImportAudioViewController::documentPickerWasCancelled() {}

// ---- music library: the user's Music folder; a desktop grants access to it.

void OVImportAudioViewController::showMusicLibrary()
{
    // The dialog opens in the user's Music folder; the chosen files' title tags become song names.
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    auto* picker = new QFileDialog(window(), platform::ui::appText(QStringLiteral("Select a Song")), music);
    connect(picker, &QFileDialog::urlsSelected, this, [this](const QList<QUrl>& urls) {
        // The songs' titles are in their files, on whatever disk the music is: the file worker reads them.
        platform::DiskWork::run(
            this,
            [urls] {
                QList<MediaItem> items;
                for (const QUrl& url : urls) {
                    // A file without a readable title tag gets an empty title, which
                    // mediaPickerDidPick replaces with a fixed name.
                    const auto title = platform::audio::titleTag(url.toLocalFile().toStdString());
                    items.append({title ? QString::fromStdString(*title) : QString(), url});
                }
                return items;
            },
            [this](const QList<MediaItem>& items) { mediaPickerDidPick(items); });
    });
    connect(picker, &QFileDialog::rejected, this, &OVImportAudioViewController::mediaPickerDidCancel);
    presentPicker(picker);
}

void OVImportAudioViewController::mediaPickerDidPick(const QList<MediaItem>& items)
{
    // Only the first item is imported; an empty list does nothing.
    if (items.isEmpty())
        return;
    const MediaItem& item = items.first();
    const QString name = item.title.isEmpty() ? QStringLiteral("AppleMusicExport") : item.title;
    // Items built by showMusicLibrary always carry a URL; the check covers other callers of this
    // virtual method.
    if (!item.assetURL) {
        alert(*this, QStringLiteral("Import Failed"),
              QStringLiteral("This song cannot be imported. Maybe it has copyright protection or it is not "
                             "downloaded in Apple Music yet (error: %1).")
                  .arg(QStringLiteral("no media assetURL found")));
        return;
    }
    // true forces conversion to M4A whatever shouldConvertAllToM4A says.
    importAudio(*item.assetURL, name, true);
}

void OVImportAudioViewController::mediaPickerDidCancel() {}

// ---- sibling apps and the "Open With" explanation

void OVImportAudioViewController::openSiblingApp(OVImportApp app)
{
    const SiblingImport sibling = siblingImport(app);
    auto& opener = BaseServices::urlOpener();
    // Links are tried in order and the first one the opener accepts is opened; the sibling then
    // sends the file back by its own means, so nothing is imported here.
    for (const QString& link : sibling.links) {
        if (opener.canOpen(link)) {
            BaseServices::open(link);
            return;
        }
    }
    // Reached only when no link can be opened.
    alert(*this, baseText(sibling.title), baseText(sibling.message));
}

void OVImportAudioViewController::showOtherAppsInfo()
{
    alert(
        *this, baseText(QStringLiteral("Import from other apps")),
        baseText(QStringLiteral("This app allows you to import audio from any other app (e.g. Dropbox or the "
                                "Mail App). To make use of this feature, go to the app containing the audio. "
                                "Tap \"Open With\" there and select this app.")));
}

// ---- the import itself

void OVImportAudioViewController::importFailed(const QString& message)
{
    alert(*this, QStringLiteral("Import Failed"), message);
}

void OVImportAudioViewController::importAudio(const QUrl& url, const QString& name, bool convert)
{
    // Set before any work so setSelectedAudioFile reports this name when the file arrives.
    songName = name;
    // The song name may be any title: the file gets a safe name made from it.
    const QString baseName = platform::SafeFileName::fromTitle(name, QStringLiteral("import"));
    const QString folder = importFolder();
    const QString source = url.toLocalFile();

    // Conversion path: it shows a progress overlay, and its output always carries the safe name
    // with ".m4a".
    if (shouldConvertAllToM4A || convert) {
        ov_showLoadingOverlay(*this, baseText(QStringLiteral("Importing")), true);
        const QString output = QDir(folder).filePath(baseName + QStringLiteral(".m4a"));
        // Any earlier conversion is destroyed, which stops it, before the new one starts.
        conversion_.reset();
        importRunning_ = true;
        // The folder, the song and an old output are the conversion's worker's to look at.
        auto prepare = [folder, source, output] {
            ImportConversion::Prepared prepared;
            makeImportFolder(folder);
            // A source with a file problem fails before any conversion starts.
            if (platform::audio::fileProblem(source.toStdString())) {
                prepared.failure = QStringLiteral("could not create export session");
                return prepared;
            }
            // The converter replaces the output only on success, so a file imported onto itself is never
            // lost.
            prepared.outputIsUsers = sameFile(source, output);
            if (!prepared.outputIsUsers)
                QFile::remove(output);
            return prepared;
        };
        conversion_ = std::make_unique<ImportConversion>(
            this, source, output, std::move(prepare),
            [this](double fraction) { ov_updateLoadingOverlayProgress(*this, fraction); },
            [this](const ImportConversion::Result& result) {
                // The conversion is released and the overlay hidden before delivery, so
                // isImporting reads false when the completion handler runs.
                conversion_.reset();
                importRunning_ = false;
                ov_hideLoadingOverlay(*this, false);
                // Three outcomes: a completed file is delivered, a cancel reported by the
                // conversion shows a canceled alert, and any other end shows the failure with its
                // error text or "-".
                if (result.completed)
                    setSelectedAudioFile(QUrl::fromLocalFile(result.output));
                else if (result.cancelled)
                    importFailed(QStringLiteral("Importing this song was canceled."));
                else
                    importFailed(convertFailure(result.error.isEmpty() ? QStringLiteral("-") : result.error));
            });
        return;
    }

    // Copy path: the destination keeps the source's own file name, not the safe name built from
    // the song title.
    const QString destination = QDir(folder).filePath(QFileInfo(source).fileName());
    // A copy of any size from any disk: the file worker makes it. A cancel before it has answered removes
    // nothing then: the answer takes the copy back.
    importRunning_ = true;
    // What the worker returns: the failure text when the copy failed, and whether source and
    // destination are one file.
    struct Copied
    {
        QString failure;
        bool ontoSource = false;
    };
    platform::DiskWork::run(
        this,
        [folder, source, destination, url] {
            makeImportFolder(folder);
            Copied copied;
            copied.ontoSource = sameFile(source, destination);
            // A file already in place is delivered as it is, without removing or copying anything.
            if (copied.ontoSource)
                return copied;
            // QFile::copy does not overwrite, so an earlier file of that name is removed first.
            QFile::remove(destination);
            QFile file(source);
            if (!file.copy(destination)) {
                copied.failure = file.errorString();
                Console::print({QStringLiteral("Failed to copy file to import folder:"), copied.failure,
                                url.toString(), QUrl::fromLocalFile(destination).toString()});
            }
            return copied;
        },
        [this, destination, run = importRun_](const Copied& copied) {
            if (run != importRun_) { // cancelled in the meantime: a copy made after all goes too
                if (!copied.ontoSource && copied.failure.isEmpty())
                    platform::DiskWork::post([destination] { QFile::remove(destination); });
                return;
            }
            // Clears the running state before the alert or the delivery, so a later cancel does
            // nothing.
            importRunning_ = false;
            ov_hideLoadingOverlay(*this, false);
            if (!copied.failure.isEmpty()) {
                importFailed(
                    QStringLiteral("The file could not be copied into the app (error: %1). Check that it "
                                   "can be read and that the disk has room, then try again.")
                        .arg(copied.failure));
                return;
            }
            setSelectedAudioFile(QUrl::fromLocalFile(destination));
        });
}

void presentImportAudio(platform::ui::Screen& presenter, bool shouldConvertAllToM4A,
                        const QList<OVImportApp>& appsToShow,
                        OVImportAudioViewController::Completion completion)
{
    // Registration checks for existing entries, so calling it each time is harmless and makes sure
    // the shared screen below can be found.
    registerMenuStoryboards();
    auto* screen = qobject_cast<OVImportAudioViewController*>(platform::ui::Storyboard::shared(
        QStringLiteral("OVImport"), QStringLiteral("OVImportAudioViewController")));
    // Without a registered import screen of this type nothing is presented and completion is never
    // called.
    if (!screen)
        return;
    // Settings go in before setupOptions so the rows reflect this call's appsToShow.
    screen->shouldConvertAllToM4A = shouldConvertAllToM4A;
    screen->appsToShow = appsToShow;
    screen->loadViewIfNeeded();
    screen->setupOptions();
    // This order matters: cancelHandler copies completion before completion is moved into
    // completionHandler, so a cancel reaches the same completion with neither URL nor name.
    screen->cancelHandler = [completion] { completion(std::nullopt, std::nullopt); };
    screen->completionHandler = std::move(completion);
    // The screen is reused across presentations, so the handlers and rows set above replace those
    // of any earlier call.
    presenter.present(screen, true);
}

} // namespace OVBasePackage
