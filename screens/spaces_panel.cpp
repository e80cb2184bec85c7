/*
 * Keeps the audio engine, SpaceManager's shared spacesActivated flag and the panel's controls in
 * step. The constructor makes the three switches checkable and sends their toggled signals to
 * handlers, but only when the new state differs from the engine's or the manager's. setUp then
 * pushes the engine's states into the boxes. embed routes the page controller's reports to
 * spaceUpdated, which activates the reported space or NoSpace, and its page index to the hint's
 * fade. The input picker lists the engine's inputs and asks the engine to prefer the chosen one,
 * updating the label when the engine answers.
 */
#include "screens/spaces_panel.h"

#include "engine/ov_audio_engine.h"
#include "platform/core/console.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/screen.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_clock.h"
#include "platform/ui/view.h"
#include "screens/label_text.h"
#include "screens/spaces_page_view_controller.h"

#include <QAbstractButton>
#include <QLabel>

#include <utility>

namespace Aurivander {

using platform::Console;
using platform::ui::AlertController;
using platform::ui::appText;

SpacesPanel::SpacesPanel(platform::ui::Screen& host, OVAudioEngine& engine, const Outlets& outlets,
                         QObject* parent)
    : QObject(parent), host_(host), engine_(engine), outlets_(outlets)
{
    // The engine follows each box's state, however it changed: a click, a key, a reader's Toggle or Press, a
    // program's setChecked. A state the engine already has changes nothing (the device microphone would
    // rebuild the graph).
    if (outlets_.spacesActivationSwitch) {
        outlets_.spacesActivationSwitch->setCheckable(true);
        connect(outlets_.spacesActivationSwitch, &QAbstractButton::toggled, this, [this](bool on) {
            // updateSpacesActivationState calls setChecked, which emits toggled as well. This
            // comparison stops that echo once the manager already holds the state.
            if (on != SpaceManager::shared().spacesActivated)
                spacesActivationChanged();
        });
    }
    if (outlets_.recModeSwitch) {
        outlets_.recModeSwitch->setCheckable(true);
        connect(outlets_.recModeSwitch, &QAbstractButton::toggled, this, [this](bool on) {
            // When recModeChanged sets the box back during a recording, the new state equals the
            // engine's, so the echo stops here.
            if (on != engine_.enableDeviceMic())
                recModeChanged();
        });
    }
    if (outlets_.voiceSwitch) {
        outlets_.voiceSwitch->setCheckable(true);
        connect(outlets_.voiceSwitch, &QAbstractButton::toggled, this, [this](bool on) {
            if (on != engine_.enableVoiceFilter())
                voiceSwitchChanged();
        });
    }
    if (outlets_.inputButton)
        connect(outlets_.inputButton, &QAbstractButton::clicked, this, [this] { showInputPicker(); });
    // Names for assistive technology where the screen gave none.
    const std::pair<QAbstractButton*, const char*> names[] = {{outlets_.spacesActivationSwitch, "Spaces"},
                                                              {outlets_.recModeSwitch, "Device microphone"},
                                                              {outlets_.voiceSwitch, "Voice filter"},
                                                              {outlets_.inputButton, "Select Microphone"}};
    // Only empty names are filled in: a name the screen set is kept, and absent controls are
    // skipped.
    for (const auto& [control, name] : names)
        if (control && control->accessibleName().isEmpty())
            control->setAccessibleName(appText(QString::fromLatin1(name)));
}

void SpacesPanel::setUp()
{
    updateInputLabel();
    updateSpacesActivationState();
    // The boxes take the engine's states. The toggled signals this emits match the engine, so
    // nothing is applied twice.
    if (outlets_.recModeSwitch)
        outlets_.recModeSwitch->setChecked(engine_.enableDeviceMic());
    if (outlets_.voiceSwitch)
        outlets_.voiceSwitch->setChecked(engine_.enableVoiceFilter());
}

void SpacesPanel::embed(SpacesPageViewController& pages)
{
    QPointer<SpacesPanel> self(this);
    // The index is stored so that the hint appears only over the first page while spaces are off.
    pages.pageChangedHandler = [self](int index) {
        if (!self)
            return;
        self->spacesPageIndex = index;
        self->updateSpacesActivationState();
    };
    pages.spaceUpdateHandler = [self](const std::shared_ptr<Space>& space, bool userChanged) {
        if (self)
            self->spaceUpdated(space, userChanged);
    };
}

void SpacesPanel::spaceUpdated(const std::shared_ptr<Space>& space, bool userChanged)
{
    // Every report, whether the user changed the space or not, becomes the space that is
    // reactivated when spaces are switched on again.
    lastSelectedSpace = space;
    if (userChanged && outlets_.spacesActivationSwitch && !SpaceManager::shared().spacesActivated) {
        // Changing a space switches spaces on (the switch's toggle activates the space just chosen).
        outlets_.spacesActivationSwitch->setChecked(true);
        // No activation here: setChecked emits toggled, and spacesActivationChanged then sets the
        // flag and activates lastSelectedSpace, set just above.
        return;
    }
    // While spaces are off, or the report carries no space, every report activates NoSpace, so
    // turning pages never makes a space sound.
    if (SpaceManager::shared().spacesActivated && space)
        engine_.activateSpace(*space);
    else
        engine_.activateSpace(NoSpace());
}

void SpacesPanel::spacesActivationChanged()
{
    auto& manager = SpaceManager::shared();
    // The flag is read from the box rather than the signal; with no switch, spaces are always off.
    manager.spacesActivated = outlets_.spacesActivationSwitch && outlets_.spacesActivationSwitch->isChecked();
    if (manager.spacesActivated) {
        // Switching on before any page has reported activates nothing until the next report
        // arrives.
        if (lastSelectedSpace)
            engine_.activateSpace(*lastSelectedSpace);
    } else {
        engine_.activateSpace(NoSpace());
    }
    // The box's setChecked here matches the manager, so its echo stops in the constructor's
    // lambda.
    updateSpacesActivationState();
}

void SpacesPanel::updateSpacesActivationState()
{
    const bool activated = SpaceManager::shared().spacesActivated;
    // Example: on page 2 with spaces off, the hint fades out; on page 0 with spaces on, it fades
    // out too.
    fadeHint(spacesPageIndex == 0 && !activated);
    if (outlets_.spacesActivationSwitch)
        outlets_.spacesActivationSwitch->setChecked(activated);
}

void SpacesPanel::fadeHint(bool shown)
{
    QWidget* hint = outlets_.spacesNotActiveView;
    if (!hint)
        return;
    auto& clock = platform::ui::UiClock::current();
    if (hintAnimation_)
        clock.cancel(hintAnimation_); // the newest fade wins
    // The hint is shown before a fade in so the fade can be seen; it is hidden only when a fade
    // out completes.
    if (shown)
        hint->show();
    // Starting from the current alpha lets a fade cut short by a newer one continue from where it
    // stopped instead of jumping.
    const double from = platform::ui::alpha(hint);
    const double to = shown ? 1.0 : 0.0;
    QPointer<QWidget> view(hint);
    hintAnimation_ = clock.animate(
        kHintFadeSeconds, hint,
        [view, from, to](double t) {
            if (view)
                platform::ui::setAlpha(view, from + (to - from) * t);
        },
        [this, view, shown] {
            // Cleared on completion, so the next fadeHint has no finished animation to cancel.
            hintAnimation_ = 0;
            if (view && !shown)
                view->hide();
        });
}

void SpacesPanel::recModeChanged()
{
    QAbstractButton* toggle = outlets_.recModeSwitch;
    if (!toggle)
        return;
    // While recording, the box is set back to the engine's state and an alert explains why; the
    // engine is left unchanged.
    if (engine_.recorder && engine_.recorder->isRecording()) {
        toggle->setChecked(engine_.enableDeviceMic());
        auto* alert = new AlertController(
            QString(), appText(QStringLiteral("You cannot toggle the microphone while recording.")));
        alert->addAction(appText(QStringLiteral("Close")), AlertController::ActionStyle::Cancel);
        host_.presentAlert(alert);
        return;
    }
    engine_.setEnableDeviceMic(toggle->isChecked());
}

void SpacesPanel::voiceSwitchChanged()
{
    if (outlets_.voiceSwitch)
        engine_.setEnableVoiceFilter(outlets_.voiceSwitch->isChecked());
}

void SpacesPanel::updateInputLabel()
{
    if (!outlets_.inputLabel)
        return;
    // Falls back to a translated default when there is no session or the route lists no input;
    // otherwise the route's first input names the label.
    QString name = appText(QStringLiteral("Default Microphone"));
    if (engine_.session) {
        const auto inputs = engine_.session->currentRoute().inputs;
        if (!inputs.empty())
            name = inputs.front().name;
    }
    setLabelText(*outlets_.inputLabel, name, QString(),
                 QStringLiteral(":/Aurivander/images/chevron.down.svg"));
    // The name also becomes the accessible name, which SpyViewController's sound line reads back.
    outlets_.inputLabel->setAccessibleName(name);
}

void SpacesPanel::showInputPicker()
{
    auto* sheet = new AlertController(appText(QStringLiteral("Select Microphone")),
                                      appText(QStringLiteral("Select the microphone you want to use.")),
                                      AlertController::Style::ActionSheet);
    QPointer<SpacesPanel> self(this);
    // One action per input, each capturing its port by value. An empty list leaves only Cancel.
    for (const platform::audio::AudioPort& input : engine_.availableInputs()) {
        Console::print({input.name, input.uid});
        sheet->addAction(input.name, AlertController::ActionStyle::Default, [self, input] {
            if (self)
                self->selectInput(input);
        });
    }
    sheet->addAction(appText(QStringLiteral("Cancel")), AlertController::ActionStyle::Cancel);
    host_.presentAlert(sheet);
}

void SpacesPanel::selectInput(const platform::audio::AudioPort& input)
{
    Console::print(QStringLiteral("Setting input"));
    Console::print(QStringLiteral("Updating Input"));
    // The server is asked off the main thread; the label follows its answer.
    engine_.setPreferredInput(input, [self = QPointer<SpacesPanel>(this)](bool ok, const QString& error) {
        // A failure is only logged. The label is refreshed either way, so it shows the input the
        // route actually has.
        if (!ok)
            Console::print(
                {QStringLiteral("Could not set the input:"), error}); // the label shows what the route has
        if (self)
            self->updateInputLabel();
        Console::print(QStringLiteral("Input set"));
    });
}

} // namespace Aurivander
