#pragma once

#include <QPointer>
#include <QWidget>

namespace platform::ui {

class Screen;

// The app's window: phone-portrait (390 × 844 points), scaled to fit the screen it opens on; Qt maps points
// to device pixels on HiDPI screens. It shows one root screen filling it, and is never made smaller than that
// screen's layout needs.
class PhoneWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidthPoints = 390;
    static constexpr int kHeightPoints = 844;

    explicit PhoneWindow(QWidget* parent = nullptr);
    // Replaces the root screen (the old one disappears and is handed back to its former parent).
    void setRootScreen(Screen* screen);
    Screen* rootScreen() const { return root_; }
    // The window size for a screen of the given available size: portrait, at most the phone's size.
    static QSize fittedSize(const QSize& available);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void followMinimumOf(const Screen* screen);

    QPointer<Screen> root_;
    QPointer<QWidget> rootFormerParent_;
};

} // namespace platform::ui
