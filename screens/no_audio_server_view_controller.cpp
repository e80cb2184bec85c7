/*
 * Builds the screen shown when no audio server runs: a dark background, a centred notice card that
 * says how to start a server, and a Try Again button that calls tryAgainBlock. consoleLine gives
 * the same advice as one line of text for the terminal.
 */
#include "screens/no_audio_server_view_controller.h"

#include "platform/ui/text.h"
#include "screens/notice_card.h"

namespace Aurivander {

using platform::ui::appText;

QString NoAudioServerViewController::consoleLine()
{
    return QStringLiteral("Aurivander: no audio server is running (PipeWire, PulseAudio or JACK). Start one, "
                          "for example with \"systemctl --user start pipewire-pulse\", and try "
                          "again.");
}

NoAudioServerViewController::NoAudioServerViewController(QWidget* parent) : platform::ui::Screen(parent)
{
    setBackgroundColor(QColor(20, 22, 26));
    card_ = NoticeCard::centeredIn(
        this, appText(QStringLiteral("No Audio Server")),
        appText(
            QStringLiteral("Aurivander reaches your microphone and headphones through an audio server "
                           "(PipeWire, PulseAudio or JACK), and none is running.\n\nStart one, for example "
                           "in a terminal:\nsystemctl --user start pipewire-pulse\n\nthen tap Try "
                           "Again.")));
    auto* retry = card_->addButton(appText(QStringLiteral("Try Again")));
    // The block is read when the button is tapped, so whatever the presenter set after
    // construction runs; an emptied block is skipped.
    connect(retry, &QPushButton::clicked, this, [this] {
        if (tryAgainBlock)
            tryAgainBlock();
    });
}

} // namespace Aurivander
