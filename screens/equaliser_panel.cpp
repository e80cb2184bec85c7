/*
 * Keeps the equaliser bands in eqFilterSet and ties them to the editor, the user-defaults store
 * and the audio engine. createEQFilterSet fills the bands and holds each value to its range, and
 * wireEditor then pushes every band into the editor and sets the editor's handlers. Each band edit
 * rounds the value to the step its label shows, stores it under the band's key and calls applyEQ;
 * preset loads and resets change the same bands and push them back into the editor. The
 * typed-frequency dialog, the preset screens and the save worker answer later through callbacks
 * that first check the panel and the editor still exist.
 */
#include "screens/equaliser_panel.h"

#include "controls/ov_custom_effect_view.h"
#include "controls/ov_slider_view.h"
#include "controls/overlay_helpers.h"
#include "controls/preset_screens.h"
#include "engine/ov_audio_engine.h"
#include "platform/core/disk_work.h"
#include "platform/core/label_step.h"
#include "platform/core/user_defaults.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/screen.h"
#include "platform/ui/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace Aurivander {

using OVBasePackage::OVCustomEffectView;
using OVBasePackage::OVSliderView;
using platform::ui::AlertController;
using platform::ui::appText;

namespace {

// NaN and the infinities fail isfinite, and both ends count as inside: within(20, -20, 20) is
// true.
bool within(double value, double low, double high)
{
    return std::isfinite(value) && value >= low && value <= high;
}

// A value from outside taken when it is a finite number in range; anything else is refused for the fallback
// (never held to the nearer end: a gain far past the top would play at +20 dB).
double held(double value, double low, double high, double fallback)
{
    return within(value, low, high) ? value : fallback;
}

// A band's numbers as the editor shows them: the gain and the Q in tenths, the frequency in whole Hz (the
// float the editor hands over, 0.8f, is taken as the 0.8 its label shows).
double shownGain(double gain)
{
    return platform::onLabelStep(gain, OVSliderView::kGainLabelStepDb, OVSliderView::kMinGainDb,
                                 OVSliderView::kMaxGainDb);
}

double shownQ(double q)
{
    return platform::onLabelStep(q, OVCustomEffectView::kQLabelStep, OVCustomEffectView::kMinQ,
                                 OVCustomEffectView::kMaxQ);
}

double shownFrequency(double frequency, const AudioEngineFilter& b)
{
    return platform::onLabelStep(frequency, OVCustomEffectView::kFrequencyLabelStep, b.minFrequency,
                                 b.maxFrequency);
}

// Values from outside (a preset file, the settings file) checked against the band's frequency range and the
// editor's Q and gain ranges; what is not a finite number in range becomes the band's default.
void holdBand(AudioEngineFilter& b, double frequency, double q, double gain)
{
    // Each fallback is also passed through the shown* rounding, so a default lands on a step the
    // editor can show.
    b.gain = shownGain(held(gain, OVSliderView::kMinGainDb, OVSliderView::kMaxGainDb, b.defaultGain));
    b.q = shownQ(held(q, OVCustomEffectView::kMinQ, OVCustomEffectView::kMaxQ, b.defaultQ));
    // The frequency is checked against this band's own range, so each band keeps its own minimum,
    // maximum and default.
    b.frequency = shownFrequency(held(frequency, b.minFrequency, b.maxFrequency, b.defaultFrequency), b);
}

// "(%.0f - %.0f Hz)" filled in without handing a translated text to printf.
QString rangeMessage(float minimum, float maximum)
{
    QString text = appText(
        QStringLiteral("The frequency you entered is not within the range of this slider (%.0f - %.0f Hz)."));
    // Each pass fills the first placeholder left, so the minimum goes into the first one and the
    // maximum into the second: 20 and 20000 give "(20 - 20000 Hz)".
    for (float value : {minimum, maximum}) {
        const qsizetype at = text.indexOf(QStringLiteral("%.0f"));
        // A translation without the placeholder is left as it is rather than being written into at
        // index -1.
        if (at >= 0)
            text.replace(at, 4, QString::number(static_cast<double>(value), 'f', 0));
    }
    return text;
}

} // namespace

EqualiserPanel::EqualiserPanel(platform::ui::Screen& host, OVAudioEngine& engine, OVCustomEffectView& editor,
                               QObject* parent)
    : QObject(parent), host_(host), engine_(engine), editor_(editor)
{
}

std::optional<double> EqualiserPanel::parseTypedFrequency(const QString& text)
{
    // Compiled once. \A and \z anchor the whole text, so " 12" and "12Hz" fail, while "12.", ".5"
    // and "1e3" pass.
    static const QRegularExpression decimal(
        QStringLiteral("\\A[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?\\z"));
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    // A number too large for a double, such as "1e999", is caught by one of these two checks.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

void EqualiserPanel::createEQFilterSet()
{
    // The loop passes each band its own values, so anything out of range in the settings becomes
    // that band's default.
    eqFilterSet = makeCustomEqualiserBands();
    // The settings file is the user's to edit: its values are held like a preset's.
    for (AudioEngineFilter& b : eqFilterSet)
        holdBand(b, b.frequency, b.q, b.gain);
}

AudioEngineFilter* EqualiserPanel::band(int index)
{
    // Negative indexes and indexes at or past the end give nullptr, and every update method then
    // does nothing.
    return index >= 0 && index < static_cast<int>(eqFilterSet.size())
               ? &eqFilterSet[static_cast<std::size_t>(index)]
               : nullptr;
}

void EqualiserPanel::pushBand(std::size_t i)
{
    // at() throws on a bad index; every caller here loops below eqFilterSet.size().
    const AudioEngineFilter& b = eqFilterSet.at(i);
    editor_.setSliderValues(static_cast<int>(i), b.isEnabled, static_cast<float>(b.frequency),
                            static_cast<float>(b.minFrequency), static_cast<float>(b.maxFrequency),
                            static_cast<float>(b.q), static_cast<float>(b.gain));
}

void EqualiserPanel::applyEQ()
{
    engine_.applyEQ(eqFilterSet);
}

void EqualiserPanel::wireEditor()
{
    editor_.titleLabel->setText(QString());
    editor_.titleLabel->hide(); // the toggle names the panel: no empty line above the bands
    for (std::size_t i = 0; i < eqFilterSet.size(); ++i)
        pushBand(i);
    // The handlers live in the editor and can run after the panel is gone; each one checks this
    // QPointer first and then does nothing.
    QPointer<EqualiserPanel> self(this);
    editor_.gainChangedHandler = [self](float gain, int i) {
        if (self)
            self->updateBandGain(static_cast<double>(gain), i);
    };
    editor_.frequencyChangedHandler = [self](float frequency, int i) {
        if (self)
            self->updateBandFrequency(static_cast<double>(frequency), i);
    };
    editor_.qChangedHandler = [self](float q, int i) {
        if (self)
            self->updateBandQ(static_cast<double>(q), i);
    };
    editor_.enabledChangedHandler = [self](bool enabled, int i) {
        if (self)
            self->updateBandEnabled(enabled, i);
    };
    // The editor passed on is editor_, so a typed value is written back into the same editor that
    // asked for it.
    editor_.requestFrequencyInputHandler = [self](float frequency, float minimum, float maximum, int i) {
        if (self)
            self->requestFrequencyInput(i, self->editor_, frequency, minimum, maximum);
    };
    editor_.loadHandler = [self] {
        if (self)
            self->presentLoadPreset();
    };
    editor_.saveHandler = [self] {
        if (self)
            self->presentSavePreset();
    };
    editor_.resetHandler = [self] {
        if (self)
            self->resetEQ();
    };
    editor_.closeHandler = [self] {
        if (self)
            self->closeRequested();
    };
    // Toggles the flag and returns the new state; with the panel gone the answer is false (not
    // zoomed).
    editor_.zoomHandler = [self] {
        if (!self)
            return false;
        self->isZoomed = !self->isZoomed;
        return self->isZoomed;
    };
}

void EqualiserPanel::updateBandFrequency(double frequency, int index)
{
    if (!std::isfinite(frequency))
        return; // no number: refused, nothing stored
    if (AudioEngineFilter* b = band(index)) {
        // The stored number is the one the label shows for this band, so the store, the engine and
        // the editor agree.
        b->frequency = shownFrequency(frequency, *b);
        platform::UserDefaults::standard().setDouble(b->frequencyKey(), b->frequency);
        // The whole set goes to the engine on every edit, not just the changed band.
        applyEQ();
    }
}

void EqualiserPanel::updateBandQ(double q, int index)
{
    if (!std::isfinite(q))
        return; // no number: refused, nothing stored
    if (AudioEngineFilter* b = band(index)) {
        b->q = shownQ(q);
        platform::UserDefaults::standard().setDouble(b->qKey(), b->q);
        applyEQ();
    }
}

void EqualiserPanel::updateBandGain(double gain, int index)
{
    if (!std::isfinite(gain))
        return; // no number: refused, nothing stored
    if (AudioEngineFilter* b = band(index)) {
        b->gain = shownGain(gain);
        platform::UserDefaults::standard().setDouble(b->gainKey(), b->gain);
        applyEQ();
    }
}

void EqualiserPanel::updateBandEnabled(bool enabled, int index)
{
    if (AudioEngineFilter* b = band(index)) {
        b->isEnabled = enabled;
        platform::UserDefaults::standard().setBool(b->enabledKey(), enabled);
        applyEQ();
    }
}

void EqualiserPanel::requestFrequencyInput(int index, OVCustomEffectView& editor, float frequency,
                                           float minimum, float maximum)
{
    // The title is translated and the message is left empty; the field added below carries the
    // input.
    auto* alert = new AlertController(appText(QStringLiteral("Enter preferred frequency")), QString());
    alert->addTextField([frequency](QLineEdit* field) {
        // Pre-filled in whole Hz: a frequency of 1234.6 shows as "1235".
        field->setText(QString::asprintf("%.0f", static_cast<double>(frequency)));
        field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        field->setAccessibleName(appText(QStringLiteral("Frequency in Hz")));
        // The 60-pixel right margin matches the unit label's width, so typed digits stop short of
        // "Hz".
        field->setTextMargins(0, 0, 60, 0);
        auto* unit = new QLabel(QStringLiteral("Hz"), field);
        unit->setObjectName(QStringLiteral("unitLabel"));
        QFont font = unit->font();
        font.setPixelSize(14);
        unit->setFont(font);
        QPalette pal = unit->palette();
        pal.setColor(QPalette::WindowText, QColor(142, 142, 147));
        unit->setPalette(pal);
        unit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        unit->setFixedSize(60, 30);
        // Clicks pass through the label to the field beneath it.
        unit->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The unit stands at the field's right end, always shown.
        auto* row = new QHBoxLayout(field);
        row->setContentsMargins(0, 0, 6, 0);
        // The stretch takes the free width on the left, which pushes the unit to the right end.
        row->addStretch(1);
        row->addWidget(unit);
    });
    QPointer<EqualiserPanel> self(this);
    QPointer<OVCustomEffectView> target(&editor);
    QPointer<AlertController> entry(alert);
    alert->addAction(appText(QStringLiteral("Apply")), AlertController::ActionStyle::Default,
                     [self, target, entry, index, frequency, minimum, maximum] {
                         // With the alert gone or no field present, the text is empty;
                         // parseTypedFrequency refuses that.
                         const QString typed = entry && !entry->textFields().isEmpty()
                                                   ? entry->textFields().first()->text()
                                                   : QString();
                         if (self && target)
                             self->applyTypedFrequency(index, *target, typed, frequency, minimum, maximum);
                     });
    alert->addAction(appText(QStringLiteral("Cancel")), AlertController::ActionStyle::Cancel);
    host_.presentAlert(alert);
}

void EqualiserPanel::applyTypedFrequency(int index, OVCustomEffectView& editor, const QString& text,
                                         float frequency, float minimum, float maximum)
{
    const std::optional<double> typed = parseTypedFrequency(text);
    // Both ends are allowed: with a 20 to 200 range, "200" is taken and "200.5" is refused.
    if (!typed || *typed < static_cast<double>(minimum) || *typed > static_cast<double>(maximum)) {
        auto* refusal = new AlertController(QString(), rangeMessage(minimum, maximum));
        QPointer<EqualiserPanel> self(this);
        QPointer<OVCustomEffectView> target(&editor);
        // Close reopens the input dialog with the original values, so the user is asked again
        // until a value is taken or Cancel is chosen.
        refusal->addAction(appText(QStringLiteral("Close")), AlertController::ActionStyle::Default,
                           [self, target, index, frequency, minimum, maximum] {
                               if (self && target)
                                   self->requestFrequencyInput(index, *target, frequency, minimum, maximum);
                           });
        host_.presentAlert(refusal);
        return;
    }
    // The band takes the whole Hz its button and the drawer show.
    const AudioEngineFilter* typedBand = band(index);
    // Without the band, the value is only rounded to whole Hz.
    const auto value =
        static_cast<float>(typedBand ? shownFrequency(*typed, *typedBand) : std::round(*typed));
    // The open band reports the new value through the editor's frequency handler; any other band is stored
    // and applied here, so that what the band shows is what is heard.
    const bool reportedByEditor = index == editor.activatedSlider();
    editor.setFrequency(index, value);
    if (!reportedByEditor)
        updateBandFrequency(static_cast<double>(value), index);
}

QString EqualiserPanel::refusal(const OVBasePackage::OVPresetStruct& preset) const
{
    if (preset.filterSet.size() != eqFilterSet.size())
        return {}; // not a preset of these bands: choosing it changes nothing
    // Six significant digits: 12345.678 prints as "12345.7".
    const auto number = [](double value) { return QString::number(value, 'g', 6); };
    for (std::size_t i = 0; i < eqFilterSet.size(); ++i) {
        const AudioEngineFilter& b = eqFilterSet[i];
        const OVBasePackage::OVPreset& entry = preset.filterSet[i];
        // Bands are numbered from 1 for the user.
        const QString band = QString::number(i + 1);
        // Only the first problem is reported, checked band by band in the order frequency, Q,
        // gain.
        if (!within(entry.frequency, b.minFrequency, b.maxFrequency))
            return appText(QStringLiteral("band %1 is set to %2 Hz, outside its %3 to %4 Hz"))
                .arg(band, number(entry.frequency), number(b.minFrequency), number(b.maxFrequency));
        if (!within(entry.q, OVCustomEffectView::kMinQ, OVCustomEffectView::kMaxQ))
            return appText(QStringLiteral("band %1 has a Q of %2, outside %3 to %4"))
                .arg(band, number(entry.q), number(OVCustomEffectView::kMinQ),
                     number(OVCustomEffectView::kMaxQ));
        if (!within(entry.gain, OVSliderView::kMinGainDb, OVSliderView::kMaxGainDb))
            return appText(QStringLiteral("band %1 has a gain of %2 dB, outside %3 to %4 dB"))
                .arg(band, number(entry.gain), number(OVSliderView::kMinGainDb),
                     number(OVSliderView::kMaxGainDb));
    }
    return {};
}

void EqualiserPanel::loadPreset(const std::optional<OVBasePackage::OVPresetPtr>& preset)
{
    // A refused preset's row said why; choosing it changes nothing.
    if (preset && *preset && (*preset)->filterSet.size() == 6 && eqFilterSet.size() == 6 &&
        refusal(**preset).isEmpty()) {
        auto& store = platform::UserDefaults::standard();
        for (std::size_t i = 0; i < 6; ++i) {
            AudioEngineFilter& b = eqFilterSet[i];
            const OVBasePackage::OVPreset& entry = (*preset)->filterSet[i];
            // Even an accepted preset goes through holdBand, so its values are rounded to the
            // label steps before they are stored.
            holdBand(b, entry.frequency, entry.q, entry.gain);
            store.setDouble(b.gainKey(), b.gain);
            store.setDouble(b.qKey(), b.q);
            store.setDouble(b.frequencyKey(), b.frequency);
            b.isEnabled = entry.enabled;
            store.setBool(b.enabledKey(), b.isEnabled);
        }
        // The engine gets the set once, after all six bands have changed, not once per band.
        applyEQ();
        for (std::size_t i = 0; i < eqFilterSet.size(); ++i)
            pushBand(i);
    }
    // Runs on every path, including cancel and refusal.
    dismissPresented({});
}

void EqualiserPanel::dismissPresented(std::function<void()> then)
{
    // Only the preset screen goes: the host itself stays whatever presents it.
    if (host_.presentedScreen())
        host_.dismiss(true, std::move(then));
    else if (then)
        then();
}

void EqualiserPanel::savePreset(const std::optional<QString>& name)
{
    if (!name) {
        dismissPresented({});
        return;
    }
    OVBasePackage::OVPresetStruct preset;
    for (const AudioEngineFilter& b : eqFilterSet)
        preset.filterSet.push_back(OVBasePackage::OVPreset{b.frequency, 0.0, 0.0, b.q, b.gain, b.isEnabled});
    preset.name = *name;
    // The screen goes at once; the file is written by the worker. What became of it is said once both the
    // screen has gone and the worker has answered, whichever comes last.
    struct Outcome
    {
        bool screenGone = false;
        std::optional<bool> saved;
    };
    auto outcome = std::make_shared<Outcome>();
    // The host may be destroyed before both answers arrive; say then shows nothing.
    QPointer<platform::ui::Screen> host(&host_);
    auto say = [host, outcome] {
        // Worker first: saved is set, screenGone is still false, nothing is shown; the dismiss
        // callback then sets screenGone and shows the result.
        if (!host || !outcome->screenGone || !outcome->saved)
            return;
        if (*outcome->saved)
            OVBasePackage::ov_showCompletionOverlay(*host, appText(QStringLiteral("Custom EQ Saved")),
                                                    QString(), 2.0);
        else
            OVBasePackage::showAlert(
                *host, appText(QStringLiteral("The preset could not be saved")),
                appText(QStringLiteral("Check that there is free space and try again.")));
    };
    dismissPresented([outcome, say] {
        outcome->screenGone = true;
        say();
    });
    // The preset is moved into the job, so the save works on its own copy of the bands.
    platform::DiskWork::run(
        &host_, [preset = std::move(preset)]() mutable { return preset.save(); },
        [outcome, say](bool saved) {
            outcome->saved = saved;
            say();
        });
}

void EqualiserPanel::resetEQ()
{
    for (std::size_t i = 0; i < eqFilterSet.size(); ++i) {
        // Each band is reset and pushed into the editor; the engine is told once, after the loop.
        eqFilterSet[i].reset();
        pushBand(i);
    }
    applyEQ();
}

void EqualiserPanel::presentLoadPreset()
{
    QPointer<EqualiserPanel> self(this);
    // The second callback supplies each row's refusal text; with the panel gone it returns empty.
    OVBasePackage::presentLoadPreset(
        host_,
        [self](std::optional<OVBasePackage::OVPresetPtr> preset) {
            if (self)
                self->loadPreset(preset);
        },
        [self](const OVBasePackage::OVPresetStruct& preset) {
            return self ? self->refusal(preset) : QString();
        });
}

void EqualiserPanel::presentSavePreset()
{
    QPointer<EqualiserPanel> self(this);
    OVBasePackage::presentSavePreset(host_, [self](std::optional<QString> name) {
        if (self)
            self->savePreset(name);
    });
}

} // namespace Aurivander
