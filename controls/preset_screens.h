#pragma once

#include "controls/ov_preset_struct.h"

#include <QString>

#include <functional>
#include <optional>

namespace platform::ui {
class Screen;
}

namespace OVBasePackage {

class OVLoadPresetViewController;
class OVSavePresetViewController;

// Registers the two preset screens under the storyboard "OVUI" (idempotent).
void registerPresetStoryboard();
// The one load and one save screen of the process, made on first use.
OVLoadPresetViewController& sharedLoadPresetScreen();
OVSavePresetViewController& sharedSavePresetScreen();

// Presents the preset list over presenter (cross-dissolve, over the current context). The completion gets
// the chosen preset, or none when the user cancelled; it must dismiss the screen in both cases. refusal says
// why a preset read whole is not taken (empty: it is), shown in its row.
void presentLoadPreset(platform::ui::Screen& presenter,
                       std::function<void(std::optional<OVPresetPtr>)> completion,
                       std::function<QString(const OVPresetStruct&)> refusal = {});
// Presents the name entry; the completion gets the typed name, or none when cancelled, and must dismiss.
void presentSavePreset(platform::ui::Screen& presenter,
                       std::function<void(std::optional<QString>)> completion);

// Whether a preset name the user typed is refused: empty or nothing visible, such as only blanks or
// zero-width spaces (the list would show a blank row).
bool isBlankPresetName(const QString& name);
// Tells the user over screen that a name is needed ("Ensure name is not empty", one "Close" action); closed
// runs once the user closed the alert.
void refuseBlankPresetName(platform::ui::Screen& screen, std::function<void()> closed);

} // namespace OVBasePackage
