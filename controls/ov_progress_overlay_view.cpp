/*
 * Loads the progress panel from its nib, connects the close button to closeTapped, then lets
 * setupOverlay reset everything: ring colours, a grey translucent background, empty texts, a
 * zeroed ring with "0%", the localized close title, and a panel that is both hidden and at alpha
 * 0. update writes the optional texts, the ring and a rounded percentage, and starts a 0.3 s
 * fade-in only from that fully hidden state, so updates while visible never restart it. hide(true)
 * fades down from wherever the alpha stands and hides the widget only when the fade ends. The
 * ring's colours always follow progressColor_ through applyRingColors.
 */
#include "controls/ov_progress_overlay_view.h"

#include "controls/color_hex.h"
#include "controls/ov_circular_progress_view.h"
#include "controls/package_resources.h"
#include "platform/ui/ui_clock.h"
#include "platform/ui/view.h"

#include <QLabel>

namespace OVBasePackage {

using platform::ui::alpha;
using platform::ui::setAlpha;

// Qt::red is used only when colorFromHex yields no value for the hex text.
OVProgressOverlayView::OVProgressOverlayView(QWidget* parent)
    : PinnedBaseView(parent), progressColor_(colorFromHex(QStringLiteral("EC5E32")).value_or(Qt::red))
{
    // Outlets exist only once setupFromNib has loaded the views; setupOverlay comes last because
    // it writes to every outlet.
    setupFromNib();
    circularProgress_ = outlet<OVCircularProgressView>("circularProgress");
    titleLabel_ = outlet<QLabel>("titleLabel");
    subtitleLabel_ = outlet<QLabel>("subtitleLabel");
    progressLabel_ = outlet<QLabel>("progressLabel");
    closeButtonLine_ = outlet<QWidget>("closeButtonLine");
    closeButton_ = outlet<platform::ui::Button>("closeButton");
    connect(closeButton_, &QPushButton::clicked, this, &OVProgressOverlayView::closeTapped);
    setupOverlay();
}

ResourceBundle* OVProgressOverlayView::nibBundle() const
{
    return &packageResourceBundle();
}

void OVProgressOverlayView::applyRingColors()
{
    circularProgress_->setProgressColor(progressColor_);
    QColor track = progressColor_;
    // The track is the same colour at 30% opacity, so setProgressColor re-tints both parts at
    // once.
    track.setAlphaF(0.3f);
    circularProgress_->setTrackColor(track);
}

void OVProgressOverlayView::setupOverlay()
{
    applyRingColors();
    setBackgroundColor(QColor::fromRgbF(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f, 0.75f));
    // Hidden and alpha 0 together are the state update checks before fading in; leaving either out
    // would stop the first update from fading the panel in.
    QWidget::hide();
    setAlpha(this, 0.0);
    titleLabel_->setText(QString());
    subtitleLabel_->setText(QString());
    circularProgress_->progressLayer().strokeEnd = 0.0;
    circularProgress_->setProgress(0.0f);
    progressLabel_->setText(QStringLiteral("0%"));
    const QString close = packageResourceBundle().localizedString(QStringLiteral("Close"));
    closeButton_->setText(close);
    closeButton_->setAccessibleName(close);
    setShowCloseButton(false);
}

void OVProgressOverlayView::setProgressColor(const QColor& color)
{
    progressColor_ = color;
    applyRingColors();
}

void OVProgressOverlayView::setShowCloseButton(bool show)
{
    showCloseButton_ = show;
    closeButtonLine_->setHidden(!show);
    closeButton_->setHidden(!show);
}

void OVProgressOverlayView::update(const std::optional<QString>& title,
                                   const std::optional<QString>& subtitle, float progress)
{
    if (title)
        titleLabel_->setText(*title);
    if (subtitle)
        subtitleLabel_->setText(*subtitle);
    circularProgress_->setProgress(progress);
    // Rounded to whole percent: a progress of 0.456 shows "46%".
    progressLabel_->setText(QString::asprintf("%.0f%%", static_cast<double>(progress) * 100.0));
    // Both checks are needed: a panel that is shown but still fading in, or hidden by hide(false),
    // is told apart from one mid-way through an animation.
    if (isHidden() && alpha(this) <= 0.0) {
        show();
        platform::ui::UiClock::current().animate(0.3, this, [this](double t) { setAlpha(this, t); });
    }
}

void OVProgressOverlayView::hide(bool animated)
{
    if (!animated) {
        setAlpha(this, 0.0);
        QWidget::hide();
        return;
    }
    // Starting from the current alpha means hiding mid-fade-in does not jump to opaque first.
    const double from = alpha(this);
    platform::ui::UiClock::current().animate(
        0.3, this, [this, from](double t) { setAlpha(this, from * (1.0 - t)); },
        [this]() { QWidget::hide(); });
}

void OVProgressOverlayView::closeTapped()
{
    // The default closeHandler is a no-op; this check also covers an owner assigning an empty
    // function.
    if (closeHandler)
        closeHandler();
}

} // namespace OVBasePackage
