#pragma once

#include "controls/pinned_base_view.h"

#include <functional>

class QLabel;

namespace platform::ui {
class Button;
}

namespace OVBasePackage {

class OVVerticalSlider;

// One band of the equaliser editor: an upright gain slider (dB) with its value text, a button showing the
// band's frequency, a Q text and an on/off indicator. It keeps only what it shows and reports the user's
// actions through four closures that the editor installs.
//
// The frequency button: a click waits for the double-click interval before it counts as a single tap, so a
// double click is taken only as a double tap; a key press (Space, Enter) is a single tap at once. Main
// thread.
class OVSliderView : public PinnedBaseView
{
    Q_OBJECT
public:
    static constexpr double kMinGainDb = -20.0;
    static constexpr double kMaxGainDb = 20.0;
    static constexpr double kGainLabelStepDb = 0.1; // the gain label shows tenths of a dB
    static constexpr int kGainArrowLabelSteps = 5;  // half a dB an arrow or a wheel notch
    static constexpr int kGainPageArrows = 10;      // 5 dB a Page key

    explicit OVSliderView(QWidget* parent = nullptr);
    ResourceBundle* nibBundle() const override;

    std::function<void(float)> sliderChanged = [](float) {};
    std::function<void(bool)> enabledChanged = [](bool) {};
    std::function<void()> buttonDoubleTapped = [] {};
    std::function<void()> buttonTapped = [] {};
    bool ignoreTap = false;
    bool isBandEnabled = false;
    float minFrequency = 0.0f;
    float maxFrequency = 0.0f;
    float frequency = 0.0f;
    float q = 0.8f;

    OVVerticalSlider* slider = nullptr;
    QLabel* qLabel = nullptr;
    platform::ui::Button* button = nullptr;
    platform::ui::Button* onOffImage = nullptr;
    QLabel* gainLevelLabel = nullptr;

    // Shows the values; calls no closure.
    virtual void setValues(bool enabled, float gain, float frequency, float minFrequency, float maxFrequency,
                           float q);
    void updateOnOffImage();
    // The frequency button's title ("%.0f"), its type made smaller where a narrow band cannot show it whole.
    void showFrequency(float hz);
    // Names the band's parts for assistive technology ("Band 2 gain", …).
    void setBandName(const QString& name);

    // The nib's actions.
    void sliderChangedWithSender();
    void onOffTappedWithSender();
    void buttonTappedWithSender();
    void doubleTappedWithSender();
    void repeatTappedWithSender();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitFrequencyTitle();

    bool pressedByMouse_ = false;
    int pendingTap_ = 0; // generation of the single tap waiting for the double-click interval
};

} // namespace OVBasePackage
