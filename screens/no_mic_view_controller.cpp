/*
 * Builds the no-microphone screen: a dark background, a notice card and a Try Again button. Its
 * tap dismisses the screen and, once the screen has gone, runs tryAgainBlock if the screen still
 * exists and the block is set.
 */
#include "screens/no_mic_view_controller.h"

#include "platform/ui/text.h"
#include "screens/notice_card.h"

#include <QPointer>

namespace Aurivander {

using platform::ui::appText;

NoMicViewController::NoMicViewController(QWidget* parent) : platform::ui::Screen(parent)
{
    setBackgroundColor(QColor(20, 22, 26));
    card_ = NoticeCard::centeredIn(
        this, appText(QStringLiteral("No Microphone")),
        appText(QStringLiteral("Aurivander cannot hear a microphone: the audio server offers none. Connect a "
                               "microphone or headset, or switch its input on in your sound settings, then "
                               "try again.")));
    auto* retry = card_->addButton(appText(QStringLiteral("Try Again")));
    connect(retry, &QPushButton::clicked, this, &NoMicViewController::tryAgainTapped);
}

void NoMicViewController::tryAgainTapped()
{
    // Guards the completion against the screen being destroyed before the dismissal ends.
    QPointer<NoMicViewController> self(this);
    dismiss(true, [self] {
        if (self && self->tryAgainBlock)
            self->tryAgainBlock();
    });
}

} // namespace Aurivander
