#pragma once

#include "platform/ui/screen.h"

namespace platform::ui {
class View;
}

namespace OVBasePackage {

// A small modal screen: a white card over a dimmed backdrop. Escape, or a click on the backdrop beside the
// card, cancels. Main thread.
class OVModalCardScreen : public platform::ui::Screen
{
    Q_OBJECT
public:
    // What cancelling does (the screen's cancel button calls it too).
    virtual void cancelTapped() = 0;

protected:
    // The card stands centred; bottomStretch greater than 1 lifts it towards the top (above a keyboard).
    explicit OVModalCardScreen(QWidget* parent, int bottomStretch = 1);
    platform::ui::View* card() const { return card_; }

    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    platform::ui::View* card_ = nullptr;
};

} // namespace OVBasePackage
