#pragma once

#include "engine/ov_export_configuration.h"
#include "platform/ui/screen.h"

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;

namespace platform::ui {
class Button;
}

namespace OVBasePackage {

class SegmentedControl;
class ThumbTextSlider;

// Every export setting, on a video page and an audio page; the settings stay in the user-defaults store
// between uses (read when the view loads, written by Export and by Cancel). Each control writes one field and
// then every control shows the configuration again, so the twin control of the other page follows at once.
// One instance per process (advancedExportScreen()). Main thread only.
class OVAdvancedExportViewController : public platform::ui::Screen
{
    Q_OBJECT

public:
    explicit OVAdvancedExportViewController(QWidget* parent = nullptr);

    bool showExtractAudio = true;
    bool showAudioOptions = true; // nothing reads it
    std::function<void()> cancelHandler = [] {};
    std::function<void(std::shared_ptr<OVExportConfiguration>)> exportHandler =
        [](std::shared_ptr<OVExportConfiguration>) {};

    QLabel* titleLabel;
    platform::ui::Button* cancelButton;
    platform::ui::Button* exportButton;
    QLabel *videoFormatLabel, *videoQualityLabel, *videoDuck3DBLabel, *videoFadeInDurationLabel,
        *videoFadeInVideoSwitchLabel, *videoFadeInAudioSwitchLabel, *videoFadeOutDurationLabel,
        *videoFadeOutVideoSwitchLabel, *videoFadeOutAudioSwitchLabel;
    QLabel *audioFormatLabel, *audioDuck3DBLabel, *audioFadeInDurationLabel, *audioFadeInAudioSwitchLabel,
        *audioFadeOutDurationLabel, *audioFadeOutAudioSwitchLabel;
    SegmentedControl *audioVideoSegment, *videoFormatSegment, *videoQualitySegment, *video3DBSegment;
    QWidget* videoView;
    QCheckBox *videoFadeInVideo, *videoFadeInAudio, *videoFadeOutVideo, *videoFadeOutAudio;
    ThumbTextSlider *videoFadeInDuration, *videoFadeOutDuration;
    QWidget* audioView;
    SegmentedControl *audioFormatSegment, *audio3DBSegment;
    QCheckBox *audioFadeInAudio, *audioFadeOutAudio;
    ThumbTextSlider *audioFadeInDuration, *audioFadeOutDuration;
    std::shared_ptr<OVExportConfiguration> exportConfiguration = std::make_shared<OVExportConfiguration>();

    void viewDidLoad() override;

    // ---- change actions ----
    virtual void audioVideoSegmentChanged();
    virtual void videoQualitySegmentChanged();
    virtual void videoFormatSegmentChanged();
    virtual void audioFormatSegmentChanged();
    virtual void video3DBSegmentChanged();
    virtual void audio3DBSegmentChanged();
    virtual void audioFadeInAudioToggleChanged();
    virtual void audioFadeOutAudioToggleChanged();
    virtual void videoFadeInAudioToggleChanged();
    virtual void videoFadeOutAudioToggleChanged();
    virtual void videoFadeInVideoToggleChanged();
    virtual void videoFadeOutVideoToggleChanged();
    virtual void audioFadeInDurationChanged();
    virtual void videoFadeInDurationChanged();
    virtual void audioFadeOutDurationChanged();
    virtual void videoFadeOutDurationChanged();
    virtual void exportTapped();
    virtual void cancelTapped();

    virtual void saveExportConfiguration();
    virtual void loadExportConfiguration();
    virtual void updateControls();
};

// The one advanced export screen of the process, made at its first use.
OVAdvancedExportViewController& advancedExportScreen();

} // namespace OVBasePackage
