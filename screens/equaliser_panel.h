#pragma once

#include "controls/ov_preset_struct.h"
#include "engine/audio_engine_filter.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace platform::ui {
class Screen;
}
namespace OVBasePackage {
class OVCustomEffectView;
}

namespace Aurivander {

class OVAudioEngine;

// The main screen's equaliser: the six bands, the editor that shows them, the stored settings and the engine.
// Every edit, preset load and reset is written to the store and applied to the engine at once, so a restart
// brings back the last equaliser. Values from a preset file or the settings file are outside input: they are
// held to the band's frequency range and the editor's Q and gain ranges before they go anywhere. Main thread.
class EqualiserPanel : public QObject
{
    Q_OBJECT
public:
    EqualiserPanel(platform::ui::Screen& host, OVAudioEngine& engine,
                   OVBasePackage::OVCustomEffectView& editor, QObject* parent = nullptr);

    // A typed frequency: a finite decimal number over the whole text (sign, digits, point, exponent);
    // anything else — blanks, "nan", "inf", hexadecimal — is none.
    static std::optional<double> parseTypedFrequency(const QString& text);

    std::vector<AudioEngineFilter> eqFilterSet;
    bool isZoomed = false;
    // The editor's close request (its background tapped with no band open).
    std::function<void()> closeRequested = [] {};

    // The six bands from the store, held to their ranges.
    void createEQFilterSet();
    // Clears the editor's title, pushes every band in and sets its handlers.
    void wireEditor();
    void pushBand(std::size_t index);
    // The engine's equaliser from the bands (also when listening starts).
    void applyEQ();

    virtual void updateBandFrequency(double frequency, int index);
    virtual void updateBandQ(double q, int index);
    virtual void updateBandGain(double gain, int index);
    virtual void updateBandEnabled(bool enabled, int index);
    // Asks for a typed frequency for band index; a value in [minimum, maximum] is shown and applied.
    virtual void requestFrequencyInput(int index, OVBasePackage::OVCustomEffectView& editor, float frequency,
                                       float minimum, float maximum);
    // Why a preset is not taken: a band's frequency, Q or gain that is not a finite number in the range the
    // editor sets, in words for its row; empty when it is taken.
    QString refusal(const OVBasePackage::OVPresetStruct& preset) const;
    // The load screen's answer (none: cancelled). Dismisses the screen in every case; a refused preset
    // changes nothing.
    void loadPreset(const std::optional<OVBasePackage::OVPresetPtr>& preset);
    // The save screen's answer (none: cancelled). Dismisses the screen in every case.
    void savePreset(const std::optional<QString>& name);
    void resetEQ();

    void presentLoadPreset();
    void presentSavePreset();

private:
    AudioEngineFilter* band(int index);
    void dismissPresented(std::function<void()> then);
    void applyTypedFrequency(int index, OVBasePackage::OVCustomEffectView& editor, const QString& text,
                             float frequency, float minimum, float maximum);

    platform::ui::Screen& host_;
    OVAudioEngine& engine_;
    OVBasePackage::OVCustomEffectView& editor_;
};

} // namespace Aurivander
