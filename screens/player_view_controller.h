#pragma once

#include "engine/recording.h"
#include "platform/audio/audio_file_player.h"
#include "platform/core/durable_file.h"
#include "platform/services/app_services.h"
#include "platform/ui/screen.h"

#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

class QLabel;

namespace platform::ui {
class Button;
class Slider;
} // namespace platform::ui

namespace Aurivander {

class OVAudioEngine;

// Plays one recording and offers what can be done with it: play and pause, stop, to the start, back and
// forward by a tenth of its length, scrubbing, share, delete, rename, transcribe and hand-off to the
// mastering app. The list hands it the recording and a change handler before it loads; it dismisses itself
// when closed or after a delete. The transcription screen and the review prompt open through the screen
// launchers. Main thread only.
class PlayerViewController : public platform::ui::Screen
{
    Q_OBJECT
public:
    // What the screen reaches beyond itself; the composition root fills it from its services.
    struct Services
    {
        // The share sheet's pasteboard and URL opener, and the store review asked for after a share.
        platform::services::AppServices app;
        // Output devices for playback, one per player; never the listening engine's device.
        platform::audio::AudioFilePlayer::DeviceMaker outputDevices;
        // Hands the file, under name, to the mastering app (a new hand-off each time), presenter showing
        // alerts.
        std::function<void(const QUrl& file, const QString& name, platform::ui::Screen& presenter)>
            handToMasteringApp;
    };

    static constexpr double kProgressInterval = 0.05; // seconds between position updates

    // The engine is asked whether it records or listens before playing; it must outlive the screen.
    PlayerViewController(OVAudioEngine& engine, Services services, QWidget* parent = nullptr);
    ~PlayerViewController() override;

    platform::ui::Button* deleteButton = nullptr;
    platform::ui::Button* shareButton = nullptr;
    platform::ui::Button* transcribeButton = nullptr;
    platform::ui::Button* renameButton = nullptr;
    platform::ui::Button* masterButton = nullptr;
    platform::ui::Button* playPauseButton = nullptr;
    platform::ui::Button* stopButton = nullptr;
    platform::ui::Button* toStartButton = nullptr;
    platform::ui::Button* rewindButton = nullptr;
    platform::ui::Button* forwardButton = nullptr;
    platform::ui::Button* closeButton = nullptr;
    QLabel* progressLabel = nullptr;
    platform::ui::Slider* progressSlider = nullptr;
    QLabel* nameLabel = nullptr;

    // Called after the file got a new name or was deleted.
    std::function<void()> changeHandler = [] {};
    // Set before the screen loads.
    Recording recording = emptyRecording();
    // Made when the screen loads and opened off the main thread; null until the file is open, and when it
    // cannot be played.
    std::unique_ptr<platform::audio::AudioFilePlayer> player;
    // Whether the file is being opened (the transport waits, disabled).
    bool isOpening() const { return openingPlayer_ != nullptr; }
    bool shouldResumePlayback = false;

    void viewDidLoad() override;

    // Actions.
    void playPauseTapped();
    void stopTapped();
    void toStartTapped();
    void rewindTapped();
    void forwardTapped();
    void timeSliderDragStart();
    void timeSliderChanged();
    void timeSliderDragEnd();
    void closeTapped();
    void escapePressed() override { closeTapped(); } // as the close button: playback stops first
    void shareTapped();
    void deleteTapped();
    void renameTapped();
    void transcribeTapped();
    void masterTapped();
    void updatePlayPauseButton();
    // The player reached the end of the file.
    void audioPlayerDidFinishPlaying(bool successfully);
    // Playback that was asked for could not start.
    void playbackFailed(const std::string& error);

    void updateProgress();
    void updateProgressLabel();
    void showRenameAlert(const QString& name);

    // "mm:ss", or "hh:mm:ss" with hours; seconds are cut, not rounded.
    static QString timeText(float seconds, bool withHours);
    // Hours are shown from one hour on.
    static bool showsHours(double durationSeconds) { return durationSeconds >= 3600.0; }
    // Why a new base name cannot be used as one file name next to the others (empty when it can): "." or
    // ".." as the whole name, a path separator, NUL or another control character, or too long a name.
    static QString unsafeNameReason(const QString& name, const QString& extension);

private:
    static Recording emptyRecording();
    void seekTo(double seconds);
    bool isDragging() const;
    QString baseName() const;
    QString extension() const;
    void renameTo(const QString& oldName, const QString& newName);
    void showRenameFailed(const QString& message, const QString& rejectedName);
    void showNameTaken(const QString& rejectedName);
    void showDeleteFailed(const QString& reason);
    // The worker's answer to a rename to target.
    void renamed(platform::DurableFile::Outcome outcome, const QString& reason, const QString& target,
                 const QString& newName);
    void setFileWorkRunning(bool running);
    // Opens path in made (a new player when null), at position; once open it becomes player.
    void openFile(const QString& path, double position,
                  std::unique_ptr<platform::audio::AudioFilePlayer> made = nullptr);
    void opened(const std::string& error);
    // Says on screen why the file could not be opened.
    void showUnplayable();
    void setTransportEnabled(bool enabled);

    OVAudioEngine& engine_;
    Services services_;
    QTimer progressTimer_;
    bool fileWorkRunning_ = false;
    std::unique_ptr<platform::audio::AudioFilePlayer> openingPlayer_; // opened and not answered yet
    QString unplayableReason_; // why the file could not be opened; empty once it was
};

} // namespace Aurivander
