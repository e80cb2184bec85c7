/*
 * Registers the package's two preset screens with the storyboard "OVUI" and presents them. Each
 * shared accessor first registers the screen factories, then asks the storyboard for its shared
 * instance and ends the process if that instance is not of the expected class. The present
 * functions reuse that one instance, so each call replaces the handlers an earlier presentation
 * left on it and then presents it animated. The blank-name helpers let a caller reject a typed
 * name and tell the user through an alert with a single close action.
 */
#include "controls/preset_screens.h"

#include "controls/ov_load_preset_view_controller.h"
#include "controls/ov_save_preset_view_controller.h"
#include "controls/package_resources.h"
#include "platform/core/visible_text.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/storyboard.h"

namespace OVBasePackage {

using platform::ui::Storyboard;

namespace {
const QString kStoryboard = QStringLiteral("OVUI");
const QString kLoad = QStringLiteral("OVLoadPresetViewController");
const QString kSave = QStringLiteral("OVSavePresetViewController");
} // namespace

void registerPresetStoryboard()
{
    // The contains checks stop a second call from registering a factory again, so every accessor
    // can safely call this first.
    if (!Storyboard::contains(kStoryboard, kLoad))
        Storyboard::registerScreen(kStoryboard, kLoad, [] { return new OVLoadPresetViewController; });
    if (!Storyboard::contains(kStoryboard, kSave))
        Storyboard::registerScreen(kStoryboard, kSave, [] { return new OVSavePresetViewController; });
}

OVLoadPresetViewController& sharedLoadPresetScreen()
{
    registerPresetStoryboard();
    // qobject_cast gives null both when the storyboard returns nothing and when it returns a
    // screen of another class, and either case ends in qFatal.
    auto* screen = qobject_cast<OVLoadPresetViewController*>(Storyboard::shared(kStoryboard, kLoad));
    if (!screen)
        qFatal("the storyboard OVUI does not make an OVLoadPresetViewController");
    return *screen;
}

OVSavePresetViewController& sharedSavePresetScreen()
{
    registerPresetStoryboard();
    auto* screen = qobject_cast<OVSavePresetViewController*>(Storyboard::shared(kStoryboard, kSave));
    if (!screen)
        qFatal("the storyboard OVUI does not make an OVSavePresetViewController");
    return *screen;
}

void presentLoadPreset(platform::ui::Screen& presenter,
                       std::function<void(std::optional<OVPresetPtr>)> completion,
                       std::function<QString(const OVPresetStruct&)> refusal)
{
    OVLoadPresetViewController& screen = sharedLoadPresetScreen();
    screen.refusal = std::move(refusal);
    // Both handlers hold their own copy of completion, and a cancel arrives as an empty optional,
    // so the caller tells a cancel from a choice by has_value.
    screen.cancelHandler = [completion] { completion(std::nullopt); };
    screen.completionHandler = [completion](OVPresetPtr preset) { completion(std::move(preset)); };
    presenter.present(&screen, true);
}

void presentSavePreset(platform::ui::Screen& presenter,
                       std::function<void(std::optional<QString>)> completion)
{
    OVSavePresetViewController& screen = sharedSavePresetScreen();
    screen.cancelHandler = [completion] { completion(std::nullopt); };
    screen.completionHandler = [completion](std::optional<QString> name) { completion(std::move(name)); };
    presenter.present(&screen, true);
}

bool isBlankPresetName(const QString& name)
{
    return !platform::hasVisibleCharacter(name);
}

void refuseBlankPresetName(platform::ui::Screen& screen, std::function<void()> closed)
{
    auto* refusal = new platform::ui::AlertController(
        packageResourceBundle().localizedString(QStringLiteral("Ensure name is not empty")), QString());
    refusal->addAction(packageResourceBundle().localizedString(QStringLiteral("Close")),
                       platform::ui::AlertController::ActionStyle::Cancel, std::move(closed));
    screen.presentAlert(refusal);
}

} // namespace OVBasePackage
