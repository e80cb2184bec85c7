#pragma once

#include "engine/ov_export_configuration.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform::ui {
class Screen;
}

namespace OVBasePackage {

// Offers the export choices in an action sheet and hands the chosen one to the caller as a fresh
// configuration; three choices first ask for the video container, the last opens the advanced export screen.
// Main thread only.
class OVExportManager
{
public:
    using Completion = std::function<void(std::shared_ptr<OVExportConfiguration>)>;

    std::vector<OVExportPresets> exportPresets{OVExportPresets::original, OVExportPresets::compressed,
                                               OVExportPresets::duck3db, OVExportPresets::extractAudio,
                                               OVExportPresets::advanced};
    bool showExtractAudioInAdvancedExport = true;
    bool showAudioOptionsInAdvancedExport = true;

    // The sheet lists the presets in a fixed order (the list's order and repeats do not matter) and "Cancel".
    // Its actions use the presets and flags as they are now; they still work when the manager is gone.
    void showExportOptions(platform::ui::Screen& presenter, Completion completion);
    // "Export as MOV", "Export as MP4", "Cancel" (no value).
    static void askVideoFormat(platform::ui::Screen& presenter,
                        std::function<void(std::optional<OVExportVideoFormat>)> completion);
    // Shows the advanced export screen. Export dismisses it and then queues the completion; Cancel dismisses
    // it. When the presenter is gone, neither does anything (the settings are still saved).
    static void presentAdvancedExport(platform::ui::Screen& presenter, bool showAudioOptions,
                                      bool showExtractAudio, Completion completion);
};

} // namespace OVBasePackage
