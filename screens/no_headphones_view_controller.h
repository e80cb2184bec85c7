#pragma once

#include "platform/ui/screen.h"

#include <functional>

namespace Aurivander {

class NoticeCard;

// Shown when listening is asked for without headphones: the user may listen anyway (the speaker may howl at
// high gains) or cancel. Each action dismisses the screen and, once it has gone, calls the block its
// presenter set (the one set at that moment). A tap beside the card cancels. Main thread.
class NoHeadphonesViewController : public platform::ui::Screen
{
    Q_OBJECT
public:
    explicit NoHeadphonesViewController(QWidget* parent = nullptr);

    std::function<void()> ignoreBlock = [] {};
    std::function<void()> cancelBlock = [] {};

    NoticeCard* card() const { return card_; }

    void ignoreTaped();
    void cancelTapped();
    void backgroundTapped();
    void escapePressed() override { cancelTapped(); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void dismissThen(std::function<void()> NoHeadphonesViewController::*block);
    NoticeCard* card_ = nullptr;
};

} // namespace Aurivander
