#pragma once

#include "controls/pinned_base_view.h"

#include <QList>

#include <functional>

class QLabel;

namespace platform::ui {
class Button;
class View;
} // namespace platform::ui

namespace OVBasePackage {

class OVScrollViewSlider;
class OVSliderView;

// The six-band equaliser editor: six band controls side by side, a drawer with the frequency and Q sliders of
// the one activated band, and reset, zoom, load and save buttons. It keeps no equaliser model: the owner
// pushes values in with setSliderValues() and setFrequency() and hears every change through the handlers.
// Bands are 0 to 5; frequencies in Hz, gains in dB.
//
// Activation: with no band activated every band is touchable and the drawer is closed; a tap on a band's
// frequency button activates it (the others dim and take no input) and opens the drawer on it; a second tap
// on it, a background tap (or Escape), reset, or a gain or on/off change of another band closes it again.
// Keyboard: Tab reaches every band's frequency button, gain slider and on/off button, the drawer's frequency
// text (Enter asks for a typed frequency) and sliders, and the four buttons. Main thread.
class OVCustomEffectView : public PinnedBaseView
{
    Q_OBJECT
public:
    static constexpr double kMinQ = 0.1;
    static constexpr double kMaxQ = 2.0;
    static constexpr double kQLabelStep = 0.1;         // Q is shown with one decimal
    static constexpr double kFrequencyLabelStep = 1.0; // frequencies are shown in whole Hz
    static constexpr double kDrawerSeconds = 0.3;
    static constexpr int kDefaultBandsHeight = 230;
    static constexpr int kZoomedBandsHeight = 340;
    // The least distance a band's gain thumb travels from -max to +max, on any window.
    static constexpr int kLeastGainTravel = 80;

    explicit OVCustomEffectView(QWidget* parent = nullptr);
    ResourceBundle* nibBundle() const override;

    // The height the owner can give the editor. Zoom is offered only where the zoomed editor fits in it (and
    // while zoomed, so that it can be left); none given yet: not offered.
    void setAvailableHeight(int pixels);
    bool zoomFits() const;

    QLabel* titleLabel = nullptr;
    QLabel* qLabel = nullptr;                       // drawer: Q of the activated band
    platform::ui::Button* frequencyLabel = nullptr; // drawer: a click (or Enter) asks for a typed frequency
    OVSliderView* slider1 = nullptr;
    OVSliderView* slider2 = nullptr;
    OVSliderView* slider3 = nullptr;
    OVSliderView* slider4 = nullptr;
    OVSliderView* slider5 = nullptr;
    OVSliderView* slider6 = nullptr;
    platform::ui::Button* resetButton = nullptr;
    platform::ui::Button* zoomButton = nullptr;
    platform::ui::Button* loadButton = nullptr;
    platform::ui::Button* saveButton = nullptr;
    QWidget* drawer = nullptr;
    OVScrollViewSlider* frequencySlider = nullptr;
    OVScrollViewSlider* qSlider = nullptr;
    QList<OVSliderView*> allSliders;

    // The layout switches: the drawer is closed while drawerBottomConstraint is active; the bands stand at
    // the default or the zoomed height; the zoom button has its place only where zoom is offered.
    bool drawerBottomConstraintActive() const { return drawerClosed_; }
    bool defaultHeightConstraintActive() const { return !zoomed_; }
    bool zoomedHeightConstraintActive() const { return zoomed_; }
    bool zoomLeadingConstraintActive() const { return zoomLeading_; }
    // The height at which the bands stand at their default or zoomed height with the drawer open. Given
    // less, the bands give up height, never the drawer's room (an open drawer never lies over a band), down
    // to the minimum: the gain sliders keep kLeastGainTravel, and the drawer has the room it is open by. An
    // owner with less room scrolls the editor.
    int preferredHeight() const;
    QSize minimumSizeHint() const override;

    std::function<void(float, int)> gainChangedHandler = [](float, int) {};
    std::function<void(bool, int)> enabledChangedHandler = [](bool, int) {};
    std::function<void(float, int)> frequencyChangedHandler = [](float, int) {};
    std::function<void(float, int)> qChangedHandler = [](float, int) {};
    std::function<bool()> zoomHandler = [] { return false; };
    std::function<void()> resetHandler = [] {};
    std::function<void()> closeHandler = [] {};
    std::function<void()> saveHandler = [] {};
    std::function<void()> loadHandler = [] {};
    std::function<void(float, float, float, int)> requestFrequencyInputHandler = [](float, float, float,
                                                                                    int) {};

    int activatedSlider() const { return activatedSlider_; }
    // Every write runs refreshActivation().
    void setActivatedSlider(int index);

    virtual void showAllButtons();
    virtual void hideAllButtons();
    virtual void showResetButtonOnly();
    virtual void openDrawer();
    virtual void closeDrawer();
    virtual void setZoomed(bool zoomed);
    virtual void setFrequency(int index, float frequency);
    virtual void setSliderValues(int index, bool enabled, float frequency, float minFrequency,
                                 float maxFrequency, float q, float gain);

    // The nib's actions.
    virtual void viewTapped();
    virtual void frequencyChangedWithSender(OVScrollViewSlider* sender);
    virtual void qChangedWithSender(OVScrollViewSlider* sender);
    void frequencyLabelTappedWithSender();
    void resetTappedWithSender();
    void loadTappedWithSender();
    void saveTappedWithSender();
    void zoomTappedWithSender();

protected:
    virtual void setupControls();
    void refreshActivation();
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The drawer's frequency text, and the frequency slider's value text with it.
    void showDrawerFrequency(float hz);
    void install(OVSliderView* band);
    void bandTapped(int index);
    void showZoom(bool zoomed);
    void animateDrawer(bool open);
    void layoutBands();
    void offerZoom();
    // Everything but the bands, with the drawer fully open.
    int heightBesideBands() const;
    // The bands with their gain sliders at the least travel.
    int leastBandsHeight() const;
    QString buttonTitle(const char* key) const;

    int activatedSlider_ = -1;
    bool drawerClosed_ = true;
    bool zoomed_ = false;
    bool zoomLeading_ = false;
    int availableHeight_ = 0;
    int drawerAnimation_ = 0;
    QWidget* bands_ = nullptr;
};

} // namespace OVBasePackage
