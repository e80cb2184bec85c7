#pragma once

#include "export/ov_published_base_view_controller.h"

#include <functional>
#include <memory>

class QLabel;
class QTimer;

namespace platform::ui {
class Slider;
class View;
} // namespace platform::ui

namespace OVBasePackage {

class OVAudioEngine;

// The result screen for an audio file: the shared title and buttons, and a preview with play and pause, a
// position slider and the elapsed and total times, played through the base package's playback engine. The
// engine is made, loaded and let go on the file worker (its device may wait for a sound server, its file for
// the disk); the preview offers play once it is ready. Main thread only.
class OVAudioPublishedViewController : public OVPublishedBaseViewController
{
    Q_OBJECT

public:
    // Makes the preview's engine; the default plays on this machine's audio device. Tests install their own
    // (an empty maker restores the default).
    using EngineMaker = std::function<std::shared_ptr<OVAudioEngine>()>;
    static void installEngineMaker(EngineMaker maker);

    explicit OVAudioPublishedViewController(QWidget* parent = nullptr);
    ~OVAudioPublishedViewController() override;

    QTimer* timer = nullptr; // the progress timer while one runs
    std::shared_ptr<OVAudioEngine> player;
    bool shouldResume = false;
    QLabel* filename;
    platform::ui::Button* playButton;
    platform::ui::View* audioView;
    platform::ui::Slider* progressSlider;
    QLabel* progressLabel;
    QLabel* durationLabel;

    void viewDidLoad() override;
    void closeTapped() override;
    virtual void refreshPlayerViews();
    virtual void updatePlayButton();
    virtual void playPauseTapped();
    virtual void updateProgressViews();
    void sliderValueChanged();
    void sliderStartDrag();
    void sliderStopDrag();
    // The player has played to its end.
    void audioPlayerDidFinishPlaying();

    bool isPlaying() const;
    // "mm:ss", or "hh:mm:ss" with hours (the hours taken off the minutes in both forms).
    static QString formatTime(float seconds, bool withHours);
    // Whether times of a file this long show hours: from one hour on, so that an hour reads "01:00:00".
    static bool showsHours(float duration) { return duration >= 3600.0f; }

private:
    void stopTimer();
    // main thread: the engine the file worker made and loaded (none: the file cannot be played here)
    void playerLoaded(std::shared_ptr<OVAudioEngine> engine);
    void showUnplayable();
};

} // namespace OVBasePackage
