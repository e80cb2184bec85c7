#include "screens/no_mic_view_controller.h"

#include "platform/ui/text.h"
#include "screens/notice_card.h"

#include <QPointer>
#include <QVBoxLayout>

namespace Aurivander {

using platform::ui::appText;

NoMicViewController::NoMicViewController(QWidget* parent) : platform::ui::Screen(parent)
{
    setBackgroundColor(QColor(20, 22, 26));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    card_ = new NoticeCard(
        appText(QStringLiteral("No Microphone")),
        appText(QStringLiteral("Aurivander cannot hear a microphone: the audio server offers none. Connect a "
                               "microphone or headset, or switch its input on in your sound settings, then "
                               "try again.")),
        this);
    auto* retry = card_->addButton(appText(QStringLiteral("Try Again")));
    layout->addStretch(1);
    layout->addWidget(card_);
    layout->addStretch(1);
    connect(retry, &QPushButton::clicked, this, &NoMicViewController::tryAgainTapped);
}

void NoMicViewController::tryAgainTapped()
{
    QPointer<NoMicViewController> self(this);
    dismiss(true, [self] {
        if (self && self->tryAgainBlock)
            self->tryAgainBlock();
    });
}

} // namespace Aurivander
