#pragma once

#include "engine/audio_engine_filter.h"
#include "platform/services/app_services.h"
#include "platform/ui/screen.h"

#include <QPointer>
#include <QTimer>

#include <functional>
#include <vector>

class QCheckBox;
class QVBoxLayout;
class QHBoxLayout;
class QLabel;
class QScrollArea;

namespace platform::ui {
class AlertController;
class Button;
class View;
} // namespace platform::ui

namespace OVBasePackage {
class OVCustomEffectView;
class ThumbTextSlider;
} // namespace OVBasePackage

namespace Aurivander {

class CircleButton;
class MainScreenPanels;
class MonitorView;
class NoHeadphonesViewController;
class NoMicViewController;
class OVAudioEngine;

// The app's central screen: live listening on and off, recording what is heard, the left and right gains
// (with a lock that keeps the two sliders a fixed distance apart), the level ring and the recording time. It
// owns no audio: it drives the listening engine and follows the engine's events, so the buttons show what the
// engine does even when something else starts or stops it. The list button opens the recordings list and the
// menu button the side menu, both through the storyboard registry. Main thread.
//
// The equaliser and spaces panels (MainScreenPanels) open over the content, upwards from their toggles in
// panelBar; a click on the dimmed backdrop behind an open panel closes it. The voice, device-microphone and
// spaces switches (switchBar) stand under the toggles; toggles and switches stay over the backdrop.
class SpyViewController : public platform::ui::Screen
{
    Q_OBJECT
public:
    static constexpr double kGainSliderMaximum = 100.0;
    static constexpr int kDisplayTickMs = 50;

    SpyViewController(OVAudioEngine& engine, const platform::services::AppServices& services,
                      QWidget* parent = nullptr);
    ~SpyViewController() override;

    // ---- views ----
    platform::ui::View* settingsBox = nullptr;
    CircleButton* spyButton = nullptr;
    MonitorView* monitorView = nullptr;
    platform::ui::View* recordView = nullptr;
    CircleButton* recordButton = nullptr;
    QLabel* recordLabel = nullptr;
    OVBasePackage::ThumbTextSlider* leftGainSlider = nullptr;
    OVBasePackage::ThumbTextSlider* rightGainSlider = nullptr;
    platform::ui::Button* listButton = nullptr;
    platform::ui::Button* menuButton = nullptr;
    platform::ui::Button* lockButton = nullptr;
    platform::ui::Button* resetGainButton = nullptr;
    // Where the panels' toggle buttons go; hidden while it holds none.
    QWidget* panelBar = nullptr;
    QHBoxLayout* panelBarLayout = nullptr;
    platform::ui::Button* toggleEQButton = nullptr;
    platform::ui::Button* toggleSpacesButton = nullptr;
    QWidget* switchBar = nullptr;
    QCheckBox* voiceSwitch = nullptr;
    QCheckBox* recModeSwitch = nullptr;
    QCheckBox* spacesActivationSwitch = nullptr;
    // The panels, over the content while shown, and the backdrop behind them.
    platform::ui::View* closeBackground = nullptr;
    platform::ui::View* eqView = nullptr;
    OVBasePackage::OVCustomEffectView* customEQView = nullptr;
    platform::ui::View* spacesView = nullptr;
    QLabel* spacesNotActiveView = nullptr;
    // Input selection; hidden, as nothing on this screen offers it.
    platform::ui::Button* inputButton = nullptr;
    QLabel* inputLabel = nullptr;
    // The input in use and what the sound system's buffer costs; after the sound broke up, what changed.
    QLabel* soundLine = nullptr;
    MainScreenPanels* panels() const { return panels_; }

    // ---- state ----
    // The six equaliser bands (the equaliser panel's).
    const std::vector<AudioEngineFilter>& eqFilterSet() const;
    double lockGainOffset = 0.0;
    bool lockGain = true;
    bool initialSetupDone = false;
    bool isSpyModeActive() const { return isSpyModeActive_; }
    // Runs the listening-mode observer after every assignment, also one that changes nothing.
    void setSpyModeActive(bool active);
    OVAudioEngine& engine() const { return engine_; }
    // The display timer: it ticks every kDisplayTickMs while something on the display moves (listening, a
    // recording, a conversion), once the microphone was granted.
    QTimer* timer() const { return timer_; }
    bool permissionGranted() const { return permissionGranted_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    // ---- actions ----
    void spyButtonTapped() { toggleListening(); }
    void recordButtonTapped() { toggleRecording(); }
    void lockGainTapped();
    void resetGainTapped() { resetGain(); }
    void menuTapped();
    void listTapped();

    virtual void resetGain();
    virtual void updateInputLabel();
    virtual void toggleListening();
    virtual QString uniqueFileName(const QString& base, int index, const QString& fileExtension);
    virtual void stopRecording(std::function<void()> completion);
    virtual void toggleRecording();
    virtual void gainChanged(OVBasePackage::ThumbTextSlider* sender);
    virtual void applyGains();
    virtual void updateRecordLabel();
    virtual void showListeningStopped();
    virtual void showListeningStarted();
    virtual void showRecordingStopped();
    virtual void showRecordingStarted();
    void updateLockState();
    // One display tick: the level ring's alpha from the level tap, then the elapsed time; starts or stops the
    // timer as the display moves or rests.
    void tick();

protected:
    void prepare(platform::ui::Segue& segue) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildViews();
    void buildPanels(QVBoxLayout* column);
    void layoutPanels();
    void restoreGains();
    void startEngine();
    void permissionAnswered(bool granted);
    void askForPermission();
    // A tick now (the timer goes on from there while something moves); nothing before permission.
    void wakeDisplay();
    // Listening once the graph is set up: the device starts on the engine's control thread, and the screen
    // shows that it starts until the device answered (then listens, or says why not).
    void startWhenSetUp();
    void setUpAnswered(bool loaded);
    void showListeningStarting();
    void showAlert(const QString& title, const QString& message);
    // A recording the engine had to stop, or audio it could only keep raw, said once.
    void showRecordingProblem();

    OVAudioEngine& engine_;
    platform::services::AppServices services_;
    bool isSpyModeActive_ = false;
    bool startPending_ = false; // START pressed, the device not started yet: a press now stops
    // startEngine/stopEngine events the engine still owes for starts and stops this screen asked for. They
    // tell the screen nothing new; acted on after a later tap they would undo it, and two quick taps would
    // start and stop listening for ever.
    int ownStartsPending_ = 0;
    int ownStopsPending_ = 0;
    bool permissionGranted_ = false;
    QTimer* timer_ = nullptr;
    void updateSoundLine();
    QString shownDeviceProblem_; // the sound system's trouble as last said; said again only when it changes
    QPointer<platform::ui::AlertController> deviceProblemAlert_; // the alert that says it, while open
    QPointer<NoHeadphonesViewController> noHeadphones_;
    QPointer<NoMicViewController> noMicrophone_;
    MainScreenPanels* panels_ = nullptr;
    QScrollArea* eqScroll_ = nullptr; // inside eqView, around the editor
};

} // namespace Aurivander
