#pragma once

#include "export/ov_published_button_config.h"

#include <QColor>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

namespace platform::ui {
class Screen;
}

namespace OVBasePackage {

class ActivityItemProvider;
class OVPublishedBaseViewController;

// Everything a result screen is opened with.
struct PublishedScreenOptions
{
    std::vector<OVPublishedButtonConfig> buttonConfiguration;
    QString title; // empty: "Audio Successfully Generated!" or "Video Successfully Generated!"
    QString transcriptionAppId;
    QString transcriptionBackendKey;
    std::optional<QUrl> transcriptionUrl;
    QString outputUrlString;
    QString exportName;
    const ActivityItemProvider* sharingTextProvider = nullptr;
    std::optional<QColor> buttonColor;     // none: black
    std::optional<QColor> buttonTextColor; // none: white
    std::function<void()> closeHandler = [] {};
};

// Present a new result screen over presenter (cross-dissolve); it deletes itself once closed. Returns it,
// or null when the presenter already shows another screen.
OVPublishedBaseViewController* presentAudioPublished(platform::ui::Screen& presenter,
                                                     const PublishedScreenOptions& options);
OVPublishedBaseViewController* presentVideoPublished(platform::ui::Screen& presenter,
                                                     const PublishedScreenOptions& options);

} // namespace OVBasePackage
