#pragma once

#include "platform/ui/screen.h"

#include <functional>

namespace Aurivander {

class NoticeCard;

// Shown when the app may not record: no microphone is offered by the audio server. It says what to do and
// offers to try again; tryAgainBlock (set by the presenter) runs after the screen has been dismissed. Main
// thread.
class NoMicViewController : public platform::ui::Screen
{
    Q_OBJECT
public:
    explicit NoMicViewController(QWidget* parent = nullptr);

    std::function<void()> tryAgainBlock = [] {};

    NoticeCard* card() const { return card_; }
    void tryAgainTapped();

private:
    NoticeCard* card_ = nullptr;
};

} // namespace Aurivander
