#pragma once

#include <QRect>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace platform::ui {
class AlertController;
class Screen;
}

// Loading and completion overlays and the package's simple alerts, usable from any screen. The overlays keep
// no state object: they are views under the host view found again by their tags. Main thread only.
namespace OVBasePackage {

// Tags of the overlay views; reserved under an overlay host.
enum OverlayTag : int {
    kDimViewTag = 998,
    kBoxTag = 999,
    kSpinnerTag = 1000,
    kTextLabelTag = 1001,
    kProgressLabelTag = 1002,
    kCompletionTextTag = 1003,
    kCompletionSubTextTag = 1004,
    kCheckmarkTag = 1005,
};

constexpr double kOverlayFadeSeconds = 0.3;
// The height of the box that shows work in progress (or its completion) in the middle of the dimmed view.
constexpr int kOverlayBoxHeight = 140;

// The view the overlays of screen go on: its navigation screen's when it has one, else its own.
QWidget* overlayHost(platform::ui::Screen& screen);
// The view tagged tag under host (host included), or null.
QWidget* viewWithTag(QWidget* host, int tag);
// Tags a view (what a view's tag is in this toolkit: a property).
void setTag(QWidget* view, int tag);
int tagOf(const QWidget* view);

// The part of screen (in its coordinates) its overlays' box is centred in, asked again whenever the screen or
// the overlay's host changes size: a sheet keeps the box clear of its rows. The whole host when never set.
void ov_setOverlayArea(platform::ui::Screen& screen, std::function<QRect()> area);
void ov_showLoadingOverlay(platform::ui::Screen& screen, const QString& text, bool showProgress);
void ov_updateLoadingOverlay(platform::ui::Screen& screen, const QString& text);
// progress is a fraction: 0.456 shows "(46%)". Not clamped.
void ov_updateLoadingOverlayProgress(platform::ui::Screen& screen, double progress);
void ov_hideLoadingOverlay(platform::ui::Screen& screen, bool animated);
// Shows the checkmark, text and sub-text, and removes this overlay hideDelay seconds after it starts fading
// in. The removal takes away only the overlay this call showed: when another show has come since, it does
// nothing.
void ov_showCompletionOverlay(platform::ui::Screen& screen, const QString& text, const QString& subText,
                              double hideDelay);

// An alert with title, the message when given, and one "Close" button that only dismisses it. Returns the
// alert, which deletes itself once closed.
platform::ui::AlertController* showAlert(platform::ui::Screen& screen, const QString& title,
                                         const std::optional<QString>& message);
// showAlert with the title "Failure".
void showFailureAlert(platform::ui::Screen& screen, const std::optional<QString>& message);

} // namespace OVBasePackage
