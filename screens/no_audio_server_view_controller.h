#pragma once

#include "platform/ui/screen.h"

#include <functional>

namespace Aurivander {

class NoticeCard;

// Shown instead of the app when no audio server runs: what is missing, how to start one, and a way to try
// again (tryAgainBlock, set by whoever shows the screen). Main thread.
class NoAudioServerViewController : public platform::ui::Screen
{
    Q_OBJECT
public:
    explicit NoAudioServerViewController(QWidget* parent = nullptr);

    std::function<void()> tryAgainBlock = [] {};

    NoticeCard* card() const { return card_; }
    // The one line the program prints when it starts without an audio server.
    static QString consoleLine();

private:
    NoticeCard* card_ = nullptr;
};

} // namespace Aurivander
