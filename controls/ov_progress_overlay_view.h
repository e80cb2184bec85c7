#pragma once

#include "controls/pinned_base_view.h"

#include <QColor>

#include <functional>
#include <optional>

class QLabel;

namespace platform::ui {
class Button;
}

namespace OVBasePackage {

class ResourceBundle;
class OVCircularProgressView;

// A panel laid over a screen while long work runs: ring, percentage, title, subtitle and an optional close
// button. Starts hidden; the first update fades it in. Main thread only.
class OVProgressOverlayView : public PinnedBaseView
{
    Q_OBJECT
public:
    explicit OVProgressOverlayView(QWidget* parent = nullptr);

    ResourceBundle* nibBundle() const override;

    QColor progressColor() const { return progressColor_; }
    void setProgressColor(const QColor& color);
    bool showCloseButton() const { return showCloseButton_; }
    void setShowCloseButton(bool show);
    // Run when the close button is tapped; does nothing until the owner sets it.
    std::function<void()> closeHandler = [] {};

    OVCircularProgressView* circularProgress() const { return circularProgress_; }
    QLabel* titleLabel() const { return titleLabel_; }
    QLabel* subtitleLabel() const { return subtitleLabel_; }
    QLabel* progressLabel() const { return progressLabel_; }
    QWidget* closeButtonLine() const { return closeButtonLine_; }
    platform::ui::Button* closeButton() const { return closeButton_; }

    using QWidget::hide;
    void hide(bool animated);
    using QWidget::update;
    // A nil text keeps the label's text; progress is a fraction (not clamped: 1.2 shows "120%").
    void update(const std::optional<QString>& title, const std::optional<QString>& subtitle, float progress);
    void closeTapped();

protected:
    virtual void setupOverlay();

private:
    void applyRingColors();
    QColor progressColor_;
    bool showCloseButton_ = false;
    OVCircularProgressView* circularProgress_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QLabel* subtitleLabel_ = nullptr;
    QLabel* progressLabel_ = nullptr;
    QWidget* closeButtonLine_ = nullptr;
    platform::ui::Button* closeButton_ = nullptr;
};

} // namespace OVBasePackage
