/*
 * Builds and runs the player screen for one recording: its name, a position slider and label,
 * transport buttons, and actions to share, rename, delete, transcribe and hand to mastering.
 * viewDidLoad opens the file through openFile. Its asynchronous answer in opened either installs
 * the player and starts the progress timer, or keeps the reason the file cannot be played.
 * Transport taps and slider drags pause, reposition and resume the installed player; a drag's
 * start and end share shouldResumePlayback. Rename and delete run as disk work while
 * fileWorkRunning_ disables the other file actions, and each calls changeHandler on success.
 */
#include "screens/player_view_controller.h"

#include "engine/ov_audio_engine.h"
#include "engine/recording.h"
#include "engine/time_text.h"
#include "platform/core/console.h"
#include "platform/core/disk_work.h"
#include "platform/core/durable_file.h"
#include "platform/core/main_queue.h"
#include "platform/core/safe_file_name.h"
#include "platform/core/visible_text.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/icons.h"
#include "platform/ui/share_sheet.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "platform/ui/view.h"
#include "screens/screen_launchers.h"
#include "screens/screen_style.h"
#include "screens/share/share_item_providers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

namespace Aurivander {

using platform::Console;
using platform::ui::AlertController;
using platform::ui::appText;
using platform::ui::Button;

namespace {

const QColor kBackground(28, 28, 30);
const QColor kForeground(Qt::white);
const QColor kSecondary(174, 174, 178);
const QColor kAccent(10, 132, 255);
constexpr double kTransportIcon = 28.0;
constexpr double kPlayIcon = 40.0;

// Loads an SVG from the app's resources, tinted white and rendered square at the given size.
QImage controlImage(const char* name, double size)
{
    return platform::ui::Icons::image(QStringLiteral(":/Aurivander/images/") + QString::fromLatin1(name) +
                                          QStringLiteral(".svg"),
                                      QSizeF(size, size), kForeground);
}

// A transport button: an image, named for what it does.
Button* transportButton(QWidget* parent, const char* image, const QString& name, double iconSize, int side)
{
    // The button has no title, so its accessible name and tool tip are the only text a screen
    // reader or hover can give.
    auto* button = new Button(QString(), parent);
    button->setImage(controlImage(image, iconSize));
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setFixedSize(side, side);
    return button;
}

// An action button: a title in a rounded outline; its accessible name is the title.
Button* actionButton(QWidget* parent, const QString& title)
{
    auto* button = new Button(title, parent);
    button->setTitleColor(kForeground);
    button->layer().borderWidth = 1.0;
    button->layer().borderColor = QColor(255, 255, 255, 110);
    button->layer().cornerRadius = 8.0;
    button->setMinimumHeight(48);
    // Width expands to share its grid cell; height stays at least 48 points.
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    style::setPixelSize(button, 16, true);
    return button;
}

// Logged whenever a control is used while no player is installed, before an open has answered or
// after one failed.
void printNoPlayer()
{
    Console::print(QStringLiteral("No player"));
}

} // namespace

PlayerViewController::PlayerViewController(OVAudioEngine& engine, Services services, QWidget* parent)
    : platform::ui::Screen(parent), engine_(engine), services_(std::move(services))
{
    setBackgroundColor(kBackground);
    setTitle(appText(QStringLiteral("Player")));
    auto* column = new QVBoxLayout(this);
    // There is no top margin, so the 56-point header row starts at the top edge.
    column->setContentsMargins(20, 0, 20, 32);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    header->setFixedHeight(56);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    closeButton = style::closeButton(header);
    headerLayout->addWidget(closeButton);
    headerLayout->addStretch(1);
    column->addWidget(header);
    // The stretch factor 2 here and 3 below the transport row split the spare height 2:3. With 100
    // spare points, 40 go above the name and 60 below the controls.
    column->addStretch(2);

    nameLabel = style::nameLabel(this, 24, kForeground, 3);
    nameLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(nameLabel);
    column->addSpacing(28);

    progressSlider = new platform::ui::Slider(this);
    progressSlider->setAccessibleName(appText(QStringLiteral("Position")));
    // Keys move by a hundredth and, page by page, by a tenth of the recording.
    progressSlider->setSingleStep(platform::ui::Slider::kSteps / 100);
    progressSlider->setPageStep(platform::ui::Slider::kSteps / 10);
    progressSlider->setMinimumTrackTintColor(kAccent);
    progressSlider->setMaximumTrackTintColor(QColor(84, 84, 88));
    column->addWidget(progressSlider);
    progressLabel = style::label(this, 15, false, kSecondary);
    progressLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(progressLabel);
    column->addSpacing(24);

    // 4 × 44 + 76 + 4 × 4 = 268 points: the row fits a window fitted to a small screen (320 points wide).
    auto* transport = new QHBoxLayout;
    transport->setSpacing(4);
    toStartButton =
        transportButton(this, "controls-start", appText(QStringLiteral("To start")), kTransportIcon, 44);
    rewindButton =
        transportButton(this, "controls-rewind", appText(QStringLiteral("Rewind")), kTransportIcon, 44);
    playPauseButton = transportButton(this, "controls-play", appText(QStringLiteral("Play")), kPlayIcon, 76);
    playPauseButton->layer().background = kAccent;
    // A radius of 38 on the 76-point button makes it a filled circle.
    playPauseButton->layer().cornerRadius = 38.0;
    forwardButton =
        transportButton(this, "controls-forward", appText(QStringLiteral("Forward")), kTransportIcon, 44);
    stopButton = transportButton(this, "controls-stop", appText(QStringLiteral("Stop")), kTransportIcon, 44);
    transport->addStretch(1);
    for (Button* button : {toStartButton, rewindButton, playPauseButton, forwardButton, stopButton})
        transport->addWidget(button, 0, Qt::AlignVCenter);
    transport->addStretch(1);
    column->addLayout(transport);
    column->addStretch(3);

    auto* actions = new QGridLayout;
    actions->setHorizontalSpacing(10);
    actions->setVerticalSpacing(10);
    shareButton = actionButton(this, appText(QStringLiteral("Share")));
    renameButton = actionButton(this, appText(QStringLiteral("Rename")));
    deleteButton = actionButton(this, appText(QStringLiteral("Delete")));
    deleteButton->setTitleColor(QColor(255, 105, 97));
    transcribeButton = actionButton(this, appText(QStringLiteral("Transcribe")));
    masterButton = actionButton(this, appText(QStringLiteral("Master")));
    actions->addWidget(shareButton, 0, 0);
    actions->addWidget(renameButton, 0, 1);
    actions->addWidget(deleteButton, 0, 2);
    // Transcribe spans the first two columns of the second row, so the five actions fill a 3-by-2
    // grid.
    actions->addWidget(transcribeButton, 1, 0, 1, 2);
    actions->addWidget(masterButton, 1, 2);
    column->addLayout(actions);

    // What the composition root did not hand over cannot be offered.
    shareButton->setEnabled(services_.app.pasteboard && services_.app.urlOpener);
    // An empty handToMasteringApp disables Master, and masterTapped checks it again before calling
    // it.
    masterButton->setEnabled(static_cast<bool>(services_.handToMasteringApp));

    connect(closeButton, &QPushButton::clicked, this, &PlayerViewController::closeTapped);
    connect(playPauseButton, &QPushButton::clicked, this, &PlayerViewController::playPauseTapped);
    connect(stopButton, &QPushButton::clicked, this, &PlayerViewController::stopTapped);
    connect(toStartButton, &QPushButton::clicked, this, &PlayerViewController::toStartTapped);
    connect(rewindButton, &QPushButton::clicked, this, &PlayerViewController::rewindTapped);
    connect(forwardButton, &QPushButton::clicked, this, &PlayerViewController::forwardTapped);
    connect(shareButton, &QPushButton::clicked, this, &PlayerViewController::shareTapped);
    connect(renameButton, &QPushButton::clicked, this, &PlayerViewController::renameTapped);
    connect(deleteButton, &QPushButton::clicked, this, &PlayerViewController::deleteTapped);
    connect(transcribeButton, &QPushButton::clicked, this, &PlayerViewController::transcribeTapped);
    connect(masterButton, &QPushButton::clicked, this, &PlayerViewController::masterTapped);
    // Pressing the handle pauses playback; the slider's trackingEnded signal seeks and resumes.
    connect(progressSlider, &QSlider::sliderPressed, this, &PlayerViewController::timeSliderDragStart);
    connect(progressSlider, &platform::ui::Slider::trackingEnded, this,
            &PlayerViewController::timeSliderDragEnd);
    connect(progressSlider, &platform::ui::Slider::valueChanged, this, [this] {
        // During a drag only the label follows the handle; the player moves once, on release.
        if (isDragging()) {
            timeSliderChanged();
            return;
        }
        // A key press or a screen reader moves the slider without a drag: a move and a release at once.
        timeSliderDragStart();
        timeSliderDragEnd();
    });
    // kProgressInterval is in seconds and the timer takes milliseconds; the timer only starts once
    // a player has opened.
    progressTimer_.setInterval(static_cast<int>(kProgressInterval * 1000.0));
    connect(&progressTimer_, &QTimer::timeout, this, &PlayerViewController::updateProgress);
}

PlayerViewController::~PlayerViewController() = default;

// Zero length, zero size and not converting; every other field keeps Recording's defaults.
Recording PlayerViewController::emptyRecording()
{
    Recording empty;
    empty.duration = 0.0;
    empty.size = 0.0;
    empty.isConverting = false;
    return empty;
}

void PlayerViewController::viewDidLoad()
{
    // The recording must be set before the view loads: its url and duration are read here.
    nameLabel->setText(QFileInfo(recording.url).fileName());
    // A negative duration gives a range of 0 to 0. A length of zero is filled in by opened once
    // the file reports its own.
    progressSlider->setRange(0.0, std::max(0.0, recording.duration));
    updateProgressLabel();
    // Opens from the start.
    openFile(recording.url, 0.0);
}

void PlayerViewController::openFile(const QString& path, double position,
                                    std::unique_ptr<platform::audio::AudioFilePlayer> made)
{
    // Opening reads the file's header, which the disk may hold for as long as it likes: the player's worker
    // does it, after any file work handed over before (a rename that moved the file has ended by then). A
    // newer open replaces one still under way, whose answer goes with it.
    if (!made)
        made = std::make_unique<platform::audio::AudioFilePlayer>(services_.outputDevices);
    openingPlayer_ = std::move(made);
    // The transport controls are dimmed and disabled until opened answers, whatever the outcome.
    setTransportEnabled(false);
    // The callback captures this; opened takes the player back out of openingPlayer_.
    openingPlayer_->open(path.toStdString(), position, [this](const std::string& error) { opened(error); });
}

void PlayerViewController::opened(const std::string& error)
{
    // Taken out first, so openingPlayer_ is empty again whether the open succeeded or not. On
    // failure the player is destroyed when made goes out of scope.
    std::unique_ptr<platform::audio::AudioFilePlayer> made = std::move(openingPlayer_);
    if (error.empty()) {
        // Clearing the reason lets Play and Share act on the file again after an earlier failed
        // open.
        unplayableReason_.clear();
        player = std::move(made);
        player->setFinishedHandler([this](bool successfully) { audioPlayerDidFinishPlaying(successfully); });
        player->setFailedHandler([this](const std::string& reason) { playbackFailed(reason); });
        // A length the list had not read yet is the file's own.
        if (recording.duration <= 0.0 && player->duration() > 0.0) {
            // For example, a list entry with duration 0 and a file reporting 93.5 seconds gives a
            // slider range of 0 to 93.5.
            recording.duration = player->duration();
            progressSlider->setRange(0.0, recording.duration);
        }
        progressTimer_.start(); // the timer belongs to the screen: it cannot outlive it
    } else {
        Console::print(QStringLiteral("Error creating player: ") + QString::fromStdString(error));
        // The reason without the folder the name is in: the name is said already.
        unplayableReason_ = reasonWithoutPath(QString::fromStdString(error), recording.url);
        // No player is installed, so transport taps only log, and Play shows this alert again.
        showUnplayable();
    }
    // Re-enabled in both outcomes, so after a failed open a Play tap can repeat the reason.
    setTransportEnabled(true);
    // With a player this moves the slider to the position the file opened at; without one it only
    // logs.
    updateProgress();
}

// The alert names the file and the path-free reason that opened stored. It is shown on a failed
// open and again on each Play tap.
void PlayerViewController::showUnplayable()
{
    auto* alert = new AlertController(
        appText(QStringLiteral("Cannot Play This Recording")),
        appText(QStringLiteral("\u201C%1\u201D cannot be played: %2. It may have been cut off while it was "
                               "saved, or it is not a recording; you can delete it."))
            .arg(QFileInfo(recording.url).fileName(), unplayableReason_));
    alert->addAction(appText(QStringLiteral("Close")), AlertController::ActionStyle::Cancel);
    presentAlert(alert);
}

void PlayerViewController::setTransportEnabled(bool enabled)
{
    // Dimmed while it waits: an image button looks the same enabled or not.
    for (QWidget* control : std::initializer_list<QWidget*>{playPauseButton, stopButton, toStartButton,
                                                            rewindButton, forwardButton, progressSlider}) {
        control->setEnabled(enabled);
        platform::ui::setAlpha(control, enabled ? 1.0 : 0.4);
    }
}

QString PlayerViewController::timeText(float seconds, bool withHours)
{
    return clockText(static_cast<double>(seconds), withHours);
}

void PlayerViewController::updateProgressLabel()
{
    // Whether hours are shown depends on the recording's length alone, so position and length
    // always share one format.
    const bool hours = showsHours(recording.duration);
    const QString position = timeText(static_cast<float>(progressSlider->value()), hours);
    const QString length = timeText(static_cast<float>(recording.duration), hours);
    progressLabel->setText(position + QStringLiteral(" / ") + length);
    // A screen reader hears "position of length" instead of the slash.
    progressSlider->setAccessibleValueText(appText(QStringLiteral("%1 of %2")).arg(position, length));
}

bool PlayerViewController::isDragging() const
{
    // isSliderDown is true only while the handle is held, not during key or wheel moves.
    return progressSlider->isSliderDown();
}

void PlayerViewController::updateProgress()
{
    // Runs on every progress tick. While a rename reopens the file there is no player, and the
    // tick only logs.
    if (!player) {
        printNoPlayer();
        return;
    }
    // While the handle is held, the slider shows where the user drags, not where playback is.
    if (!isDragging())
        progressSlider->setValue(player->currentTime());
    updateProgressLabel();
}

void PlayerViewController::updatePlayPauseButton()
{
    if (!player) {
        printNoPlayer();
        return;
    }
    Console::print({QStringLiteral("Player is playing:"),
                    player->isPlaying() ? QStringLiteral("true") : QStringLiteral("false"),
                    platform::formatNumber(player->currentTime()), platform::formatNumber(1.0)});
    const bool playing = player->isPlaying();
    playPauseButton->setImage(controlImage(playing ? "controls-pause" : "controls-play", kPlayIcon));
    const QString name = appText(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    playPauseButton->setAccessibleName(name);
    playPauseButton->setToolTip(name);
}

void PlayerViewController::playPauseTapped()
{
    // Playback is refused while the engine records, before anything else is touched.
    if (engine_.recorder && engine_.recorder->isRecording()) {
        auto* alert = new AlertController(
            appText(QStringLiteral("Aurivander is Recording")),
            appText(
                QStringLiteral("You cannot play and audiofile while recording. Stop your recording and then "
                               "try playing the file again.")));
        alert->addAction(appText(QStringLiteral("Close")), AlertController::ActionStyle::Cancel);
        presentAlert(alert);
        return;
    }
    // Live listening stops before playback is started or paused.
    if (engine_.isListening())
        engine_.stopListening(true);
    if (!player) {
        printNoPlayer();
        if (!unplayableReason_.isEmpty())
            showUnplayable(); // Play does not do nothing: it says why again
        return;
    }
    if (player->isPlaying())
        player->pause();
    else
        player->play(); // a failure to start comes back to playbackFailed
    // The button is updated at once from isPlaying. A start that fails later is reported through
    // playbackFailed, which updates the button again.
    updatePlayPauseButton();
}

void PlayerViewController::playbackFailed(const std::string& error)
{
    Console::print(QStringLiteral("Error playing: ") + QString::fromStdString(error));
    updatePlayPauseButton();
    auto* alert = new AlertController(
        appText(QStringLiteral("Playback failed")),
        appText(QStringLiteral("The recording could not be played (%1). Check that a sound output is "
                               "connected and try again."))
            .arg(QString::fromStdString(error)));
    alert->addAction(appText(QStringLiteral("Close")), AlertController::ActionStyle::Cancel);
    presentAlert(alert);
}

void PlayerViewController::seekTo(double seconds)
{
    // Remembers whether it was playing, so a seek while paused stays paused and a seek while
    // playing resumes at the new time.
    shouldResumePlayback = player->isPlaying();
    if (shouldResumePlayback)
        player->pause();
    player->setCurrentTime(seconds);
    if (shouldResumePlayback)
        player->play();
}

void PlayerViewController::rewindTapped()
{
    if (!player)
        return printNoPlayer();
    // Steps back a tenth of the length, not below zero: in a 60-second recording at 4 seconds, 4 −
    // 6 gives 0.
    seekTo(std::max(0.0, player->currentTime() - recording.duration / 10.0));
}

void PlayerViewController::forwardTapped()
{
    if (!player)
        return printNoPlayer();
    // Steps forward a tenth of the length, not past the end: at 57 of 60 seconds, 57 + 6 = 63 is
    // held at 60.
    seekTo(std::min(recording.duration, player->currentTime() + recording.duration / 10.0));
}

void PlayerViewController::toStartTapped()
{
    if (!player)
        return printNoPlayer();
    seekTo(0.0);
}

void PlayerViewController::stopTapped()
{
    if (!player)
        return printNoPlayer();
    // Only a playing player is stopped and its button reset; in both cases the position returns to
    // 0.
    if (player->isPlaying()) {
        player->stop();
        updatePlayPauseButton();
    }
    player->setCurrentTime(0.0);
}

void PlayerViewController::timeSliderDragStart()
{
    if (!player)
        return printNoPlayer();
    // Shared with timeSliderDragEnd: what is remembered here decides whether the release resumes
    // playback.
    shouldResumePlayback = player->isPlaying();
    if (shouldResumePlayback)
        player->pause();
}

void PlayerViewController::timeSliderChanged()
{
    // The label reads the slider's value, so it shows the time under the handle.
    updateProgressLabel();
}

void PlayerViewController::timeSliderDragEnd()
{
    if (!player)
        return printNoPlayer();
    // Seeks to the released value, then resumes only if the drag began during playback.
    player->setCurrentTime(progressSlider->value());
    if (shouldResumePlayback)
        player->play();
    updateProgressLabel();
}

void PlayerViewController::audioPlayerDidFinishPlaying(bool /*successfully*/)
{
    updatePlayPauseButton();
    // Sets the position to the end, so the slider and label show the full length once playback
    // finishes, whatever successfully says.
    player->setCurrentTime(player->duration());
    updateProgress();
}

void PlayerViewController::closeTapped()
{
    // A playing player is stopped and its button updated first; the second stop also covers a
    // paused player.
    if (player && player->isPlaying()) {
        player->stop();
        updatePlayPauseButton();
    }
    if (player)
        player->stop(); // lets the output device go
    dismiss(true);
}

void PlayerViewController::shareTapped()
{
    // Re-checks the services that enabled the button; a tap without both does nothing.
    if (!services_.app.pasteboard || !services_.app.urlOpener)
        return;
    if (!unplayableReason_.isEmpty()) { // a file that holds no sound is nothing to hand on
        auto* alert = new AlertController(
            appText(QStringLiteral("Cannot Share This Recording")),
            appText(QStringLiteral("\u201C%1\u201D cannot be played: %2, so there is no sound to share."))
                .arg(QFileInfo(recording.url).fileName(), unplayableReason_));
        alert->addAction(appText(QStringLiteral("Close")), AlertController::ActionStyle::Cancel);
        presentAlert(alert);
        return;
    }
    // The sheet's activities (copy, save, open) are all "other" activities to the provider.
    const SharingProvider provider(QString{});
    // The recording's file goes first; the provider's line follows as a text item only when it is
    // not empty.
    QList<platform::ui::ShareSheet::Item> items{{QUrl::fromLocalFile(recording.url), QString()}};
    const QString line = provider.item(QString()).toString();
    if (!line.isEmpty())
        items.append({QUrl(), line});
    auto* sheet = new platform::ui::ShareSheet(items, *services_.app.pasteboard, *services_.app.urlOpener);
    QPointer<PlayerViewController> self(this);
    // The completion only posts to the main queue, so the review or promotion prompt comes after
    // the sheet's own handling has returned.
    sheet->setCompletion([self](const QString& /*activity*/, bool /*completed*/) {
        platform::MainQueue::post(self, [self] {
            // self is checked again inside the posted task, since the screen may close before the
            // task runs.
            if (self)
                ScreenLaunchers::askForReviewOrPromote(
                    *self, platform::services::required(self->services_.app.storeReview, "store review"));
        });
    });
    sheet->presentOver(this);
}

void PlayerViewController::deleteTapped()
{
    auto* alert = new AlertController(appText(QStringLiteral("Are you sure you want to delete this file?")),
                                      appText(QStringLiteral("Deleting files cannot be undone.")));
    QPointer<PlayerViewController> self(this);
    alert->addAction(appText(QStringLiteral("Delete")), AlertController::ActionStyle::Destructive, [self] {
        // A second Delete while a move or removal runs is ignored.
        if (!self || self->fileWorkRunning_)
            return;
        // Playback stops before the file is removed.
        if (self->player)
            self->player->stop();
        // The file goes on the disk's own time; the screen stays until it has gone. A file that could not be
        // removed stays, and the screen says why (one already gone elsewhere counts as deleted).
        struct Removed
        {
            bool gone = false;
            QString reason;
        };
        self->setFileWorkRunning(true);
        platform::DiskWork::run(
            self,
            [url = self->recording.url] {
                QFile file(url);
                Removed removed;
                // Counts as removed when remove succeeds, or when nothing is left at the path and
                // it is not a dangling link, which exists() reports as missing.
                removed.gone = file.remove() || (!file.exists() && !QFileInfo(url).isSymLink());
                // errorString is read even on success; it is shown only when gone is false.
                removed.reason = file.errorString();
                return removed;
            },
            [self](const Removed& removed) {
                // The file actions are enabled again before either outcome is shown.
                self->setFileWorkRunning(false);
                if (!removed.gone)
                    return self->showDeleteFailed(removed.reason);
                // changeHandler runs only after a removal, before the screen is dismissed.
                self->changeHandler();
                self->dismiss(true);
            });
    });
    alert->addAction(appText(QStringLiteral("Cancel")), AlertController::ActionStyle::Cancel);
    presentAlert(alert);
}

void PlayerViewController::showDeleteFailed(const QString& reason)
{
    Console::print({QStringLiteral("Delete failed:"), reason});
    // reason is QFile's error text from the failed removal.
    auto* alert = new AlertController(
        appText(QStringLiteral("Delete failed")),
        appText(
            QStringLiteral("The recording could not be deleted (%1). Check that the recordings folder can be "
                           "written, then try again."))
            .arg(reason));
    alert->addAction(appText(QStringLiteral("Close")), AlertController::ActionStyle::Cancel);
    presentAlert(alert);
}

QString PlayerViewController::baseName() const
{
    // completeBaseName keeps every dot but the last: "take.2.wav" gives "take.2".
    return QFileInfo(recording.url).completeBaseName();
}

QString PlayerViewController::extension() const
{
    // suffix is what follows the last dot: "take.2.wav" gives "wav", and a name with no dot gives
    // an empty extension.
    return QFileInfo(recording.url).suffix();
}

void PlayerViewController::renameTapped()
{
    showRenameAlert(baseName());
}

void PlayerViewController::showRenameAlert(const QString& name)
{
    auto* alert = new AlertController(appText(QStringLiteral("Rename this file")), QString());
    // Captured when the alert opens, so Save compares the typed name with the name at that moment.
    const QString oldName = baseName();
    QPointer<QLineEdit> field = alert->addTextField([this, &name](QLineEdit* edit) {
        edit->setText(name);
        edit->setPlaceholderText(appText(QStringLiteral("Enter filename")));
        edit->setClearButtonEnabled(true);
        // The extension stays: it is shown after the name and cannot be edited.
        QLabel* suffix = style::label(edit, 12, false, Qt::lightGray);
        suffix->setText(QLatin1Char('.') + extension());
        suffix->setFixedWidth(40);
        suffix->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* layout = new QHBoxLayout(edit);
        // The 30-point right margin keeps the suffix clear of the clear button; the 68-point text
        // margin keeps typed text from running under both.
        layout->setContentsMargins(0, 0, 30, 0); // room for the clear button
        layout->addStretch(1);
        layout->addWidget(suffix, 0, Qt::AlignVCenter);
        edit->setTextMargins(0, 0, 68, 0);
    });
    QPointer<PlayerViewController> self(this);
    alert->addAction(appText(QStringLiteral("Save")), AlertController::ActionStyle::Default,
                     [self, oldName, field] {
                         if (self)
                             self->renameTo(oldName, field ? field->text() : QString());
                     });
    alert->addAction(appText(QStringLiteral("Cancel")), AlertController::ActionStyle::Cancel);
    presentAlert(alert);
}

QString PlayerViewController::unsafeNameReason(const QString& name, const QString& extension)
{
    // Any single safe file-name component will do (a leading dot or ".." inside a name harms nothing: the
    // list shows every recording file, and the name cannot leave the folder); "." and ".." as the whole name,
    // a "/" and control characters are refused.
    const bool control =
        std::any_of(name.begin(), name.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
    if (name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/')) ||
        control)
        return appText(QStringLiteral("A filename cannot be \u201c.\u201d or \u201c..\u201d, or contain "
                                      "\u201c/\u201d or control characters. Please choose another name."));
    // Length is checked on the full name with its extension, as it will be on disk.
    const QString fileName = extension.isEmpty() ? name : name + QLatin1Char('.') + extension;
    if (!platform::SafeFileName::isSafeComponent(fileName))
        return appText(QStringLiteral("This filename is too long. Please choose a shorter name."));
    // An empty reason means the name is accepted.
    return {};
}

void PlayerViewController::renameTo(const QString& oldName, const QString& newName)
{
    if (!platform::hasVisibleCharacter(newName)) { // a name of zero-width spaces looks empty in the list
        auto* alert =
            new AlertController(appText(QStringLiteral("Filename empty")),
                                appText(QStringLiteral("Each audio file must have a valid filename.")));
        QPointer<PlayerViewController> self(this);
        // Close reopens the rename alert with the current name, not the rejected one.
        alert->addAction(appText(QStringLiteral("Close")), AlertController::ActionStyle::Cancel, [self] {
            if (self)
                self->showRenameAlert(self->baseName());
        });
        presentAlert(alert);
        return;
    }
    // An unchanged name, or one asked for while other file work runs, does nothing.
    if (newName == oldName || fileWorkRunning_)
        return;
    const QString unsafe = unsafeNameReason(newName, extension());
    if (!unsafe.isEmpty())
        return showRenameFailed(unsafe, newName);
    const QString folder = QFileInfo(recording.url).path();
    const QString ext = extension();
    // The extension is put back: renaming "take.wav" to "interview" targets "interview.wav" in the
    // same folder.
    const QString target = QDir(folder).filePath(ext.isEmpty() ? newName : newName + QLatin1Char('.') + ext);
    // A running conversion holds its name (with either extension) until its file is in place. The move is
    // one step inside the folder that never replaces anything at the new name (a file, or a link even when
    // it leads nowhere) and never copies: what cannot be moved so stays where it is, and is said.
    const QString stem = fileStem(QFileInfo(target).fileName());
    const QStringList& converting = engine_.conversionFiles();
    // A stem match with any running conversion file refuses the name before any disk work starts.
    const bool held = std::any_of(converting.begin(), converting.end(),
                                  [&](const QString& name) { return fileStem(name) == stem; });
    if (held)
        return showNameTaken(newName);
    setFileWorkRunning(true);
    struct Moved
    {
        platform::DurableFile::Outcome outcome;
        QString reason;
    };
    QPointer<PlayerViewController> self(this);
    platform::DiskWork::run(
        this,
        [from = recording.url, target] {
            // The outcome and any reason from moveNoReplace come back to the main thread in Moved.
            Moved moved{};
            moved.outcome = platform::DurableFile::moveNoReplace(from, target, moved.reason);
            return moved;
        },
        [self, target, newName](Moved moved) {
            self->renamed(moved.outcome, moved.reason, target, newName);
        });
}

void PlayerViewController::renamed(platform::DurableFile::Outcome outcome, const QString& reason,
                                   const QString& target, const QString& newName)
{
    setFileWorkRunning(false);
    if (outcome == platform::DurableFile::Outcome::taken)
        return showNameTaken(newName);
    if (outcome == platform::DurableFile::Outcome::failed) {
        platform::Console::print({QStringLiteral("Rename failed:"), reason});
        return showRenameFailed(reason, newName);
    }
    // changeHandler runs once the file is at target, before recording.url is updated.
    changeHandler();
    // The position is read before the player is moved into openFile.
    const double position = player ? player->currentTime() : 0.0;
    recording.url = target;
    nameLabel->setText(QFileInfo(target).fileName());
    // An idle player opens the file under its new name, where it stood (its device goes first); a playing
    // one keeps its open file.
    if (player && !player->isPlaying())
        openFile(target, position, std::move(player));
}

void PlayerViewController::setFileWorkRunning(bool running)
{
    // While the disk moves or removes the file, nothing else may be asked of it (and nothing presented over
    // the screen that a delete's dismissal would take away): playback and Close answer.
    fileWorkRunning_ = running;
    renameButton->setEnabled(!running);
    deleteButton->setEnabled(!running);
    transcribeButton->setEnabled(!running);
    // Share and Master are re-enabled only when their services exist, as in the constructor.
    shareButton->setEnabled(!running && services_.app.pasteboard && services_.app.urlOpener);
    masterButton->setEnabled(!running && static_cast<bool>(services_.handToMasteringApp));
}

void PlayerViewController::showNameTaken(const QString& rejectedName)
{
    showRenameFailed(appText(QStringLiteral("Probably already a file exists with the new filename.")),
                     rejectedName);
}

void PlayerViewController::showRenameFailed(const QString& message, const QString& rejectedName)
{
    auto* alert = new AlertController(appText(QStringLiteral("Rename failed")), message);
    QPointer<PlayerViewController> self(this);
    alert->addAction(appText(QStringLiteral("Close")), AlertController::ActionStyle::Cancel,
                     [self, rejectedName] {
                         if (self)
                             self->showRenameAlert(rejectedName);
                     });
    presentAlert(alert);
}

void PlayerViewController::transcribeTapped()
{
    ScreenLaunchers::openTranscription(*this, QUrl::fromLocalFile(recording.url));
}

void PlayerViewController::masterTapped()
{
    // Hands the file URL, its file name and this screen to the mastering service.
    if (services_.handToMasteringApp)
        services_.handToMasteringApp(QUrl::fromLocalFile(recording.url), QFileInfo(recording.url).fileName(),
                                     *this);
}

} // namespace Aurivander
