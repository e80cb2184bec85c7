/*
 * Builds the export action sheets and turns the user's pick into a fresh OVExportConfiguration
 * handed to the caller's completion. showExportOptions adds one action per offered preset. The
 * original, compressed and -3dB choices then call askVideoFormat for the container; quick and
 * audio-only build their configuration at once; advanced opens presentAdvancedExport, which wires
 * the screen's export and cancel handlers to dismiss the presenter. Every action holds a QPointer
 * to the presenter and copies of the manager's settings, taken when the sheet is built, so it
 * still works after the call returns.
 */
#include "export/ov_export_manager.h"

#include "export/ov_advanced_export_view_controller.h"
#include "platform/core/main_queue.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/screen.h"
#include "platform/ui/text.h"

#include <QPointer>

#include <algorithm>

namespace OVBasePackage {

using platform::ui::AlertController;
using platform::ui::baseText;

namespace {

// Sets only the container, the quality and the duck flag; every other field keeps
// OVExportConfiguration's defaults. Only the "-3dB for Web" path passes duck as true.
std::shared_ptr<OVExportConfiguration> videoConfiguration(OVExportVideoFormat format,
                                                          OVExportVideoQuality quality, bool duck = false)
{
    auto configuration = std::make_shared<OVExportConfiguration>();
    configuration->videoFormat = format;
    configuration->videoQuality = quality;
    configuration->duck3DB = duck;
    return configuration;
}

// A sheet with no title or message; each caller adds its own actions and presents it.
AlertController* sheet()
{
    return new AlertController(QString(), QString(), AlertController::Style::ActionSheet);
}

} // namespace

void OVExportManager::showExportOptions(platform::ui::Screen& presenter, Completion completion)
{
    auto* alert = sheet();
    // The guard goes null if the presenter is destroyed before a tap; the actions that need the
    // presenter then do nothing.
    QPointer<platform::ui::Screen> weak(&presenter);
    // Runs only while the sheet is being built, so capturing this is fine here. Each preset is
    // tested once in a fixed order, so a preset listed twice still gives one action.
    const auto offers = [this](OVExportPresets preset) {
        return std::find(exportPresets.begin(), exportPresets.end(), preset) != exportPresets.end();
    };
    // After a container is chosen: a configuration of that format.
    // The sheet's actions outlive this call and may outlive the manager: they hold no pointer to it, only
    // what they need of it, copied now.
    const auto withFormat = [weak, completion](OVExportVideoQuality quality, bool duck) {
        // Checks the guard at tap time, not at build time. A Cancel in the container sheet
        // delivers no value, and then the completion is never called.
        return [weak, completion, quality, duck] {
            if (!weak)
                return;
            askVideoFormat(*weak, [completion, quality, duck](std::optional<OVExportVideoFormat> format) {
                if (format)
                    completion(videoConfiguration(*format, quality, duck));
            });
        };
    };
    // Quick export skips the container question: it is always MP4 at original quality. The default
    // preset list leaves it out, so it appears only when a caller adds it.
    if (offers(OVExportPresets::quick))
        alert->addAction(
            baseText(QStringLiteral("Quick Export")), AlertController::ActionStyle::Default, [completion] {
                completion(videoConfiguration(OVExportVideoFormat::mp4, OVExportVideoQuality::original));
            });
    if (offers(OVExportPresets::original))
        alert->addAction(baseText(QStringLiteral("Save as Original Size")),
                         AlertController::ActionStyle::Default,
                         withFormat(OVExportVideoQuality::original, false));
    if (offers(OVExportPresets::compressed))
        alert->addAction(baseText(QStringLiteral("Compress for Sharing")),
                         AlertController::ActionStyle::Default,
                         withFormat(OVExportVideoQuality::compressed, false));
    // Same quality as "Save as Original Size"; only duck3DB differs.
    if (offers(OVExportPresets::duck3db))
        alert->addAction(baseText(QStringLiteral("-3dB for Web")), AlertController::ActionStyle::Default,
                         withFormat(OVExportVideoQuality::original, true));
    if (offers(OVExportPresets::extractAudio))
        alert->addAction(baseText(QStringLiteral("Extract Audio Only")),
                         AlertController::ActionStyle::Default, [completion] {
                             // Audio extraction sets only the audio format and the audio mode; no
                             // container question follows.
                             auto configuration = std::make_shared<OVExportConfiguration>();
                             configuration->audioFormat = OVExportAudioFormat::m4a;
                             configuration->mode = OVExportMode::audio;
                             completion(configuration);
                         });
    // Both flags are copied into the action now, so later changes to the manager do not reach a
    // sheet that is already shown.
    if (offers(OVExportPresets::advanced))
        alert->addAction(baseText(QStringLiteral("Advanced Export Options")),
                         AlertController::ActionStyle::Default,
                         [weak, completion, showAudioOptions = showAudioOptionsInAdvancedExport,
                          showExtractAudio = showExtractAudioInAdvancedExport] {
                             if (weak)
                                 presentAdvancedExport(*weak, showAudioOptions, showExtractAudio, completion);
                         });
    // Cancel has no handler, so the completion is not called.
    alert->addAction(baseText(QStringLiteral("Cancel")), AlertController::ActionStyle::Cancel);
    presenter.presentAlert(alert);
}

void OVExportManager::askVideoFormat(platform::ui::Screen& presenter,
                                     std::function<void(std::optional<OVExportVideoFormat>)> completion)
{
    auto* alert = sheet();
    alert->addAction(baseText(QStringLiteral("Export as MOV")), AlertController::ActionStyle::Default,
                     [completion] { completion(OVExportVideoFormat::mov); });
    alert->addAction(baseText(QStringLiteral("Export as MP4")), AlertController::ActionStyle::Default,
                     [completion] { completion(OVExportVideoFormat::mp4); });
    alert->addAction(baseText(QStringLiteral("Cancel")), AlertController::ActionStyle::Cancel,
                     [completion] { completion(std::nullopt); });
    presenter.presentAlert(alert);
}

void OVExportManager::presentAdvancedExport(platform::ui::Screen& presenter, bool showAudioOptions,
                                            bool showExtractAudio, Completion completion)
{
    // The flags are set before the handlers and before present, so the screen has them when it
    // appears.
    OVAdvancedExportViewController& screen = advancedExportScreen();
    screen.showAudioOptions = showAudioOptions;
    screen.showExtractAudio = showExtractAudio;
    QPointer<platform::ui::Screen> weak(&presenter);
    screen.exportHandler = [weak, completion](std::shared_ptr<OVExportConfiguration> configuration) {
        if (!weak)
            return;
        // The completion waits for the dismiss animation to finish. It is then posted to the main
        // queue, so it runs after the dismiss callback has returned.
        weak->dismiss(true, [completion, configuration] {
            platform::MainQueue::instance().post([completion, configuration] { completion(configuration); });
        });
    };
    // Cancel only dismisses; the completion is never called, so the caller gets no configuration.
    screen.cancelHandler = [weak] {
        if (weak)
            weak->dismiss(true);
    };
    presenter.present(&screen, true);
}

} // namespace OVBasePackage
