/*
 * Builds the no-headphones prompt over a translucent black backdrop. Cancel, Listen Anyway and a
 * release outside the card each go through dismissThen. It dismisses the screen and, only after
 * the dismissal finishes, runs the matching block if the screen still exists.
 */
#include "screens/no_headphones_view_controller.h"

#include "platform/ui/text.h"
#include "screens/notice_card.h"

#include <QMouseEvent>
#include <QPointer>

namespace Aurivander {

using platform::ui::appText;

NoHeadphonesViewController::NoHeadphonesViewController(QWidget* parent) : platform::ui::Screen(parent)
{
    setBackgroundColor(QColor(0, 0, 0, 150));
    card_ = NoticeCard::centeredIn(
        this, appText(QStringLiteral("No Headphones")),
        appText(
            QStringLiteral("Connect headphones to listen. Without them the amplified sound comes from the "
                           "speaker and can howl loudly.")));
    auto* cancel = card_->addButton(appText(QStringLiteral("Cancel")));
    auto* ignore = card_->addButton(appText(QStringLiteral("Listen Anyway")));
    connect(cancel, &QPushButton::clicked, this, &NoHeadphonesViewController::cancelTapped);
    connect(ignore, &QPushButton::clicked, this, &NoHeadphonesViewController::ignoreTaped);
}

void NoHeadphonesViewController::ignoreTaped()
{
    dismissThen(&NoHeadphonesViewController::ignoreBlock);
}

void NoHeadphonesViewController::cancelTapped()
{
    dismissThen(&NoHeadphonesViewController::cancelBlock);
}

void NoHeadphonesViewController::backgroundTapped()
{
    dismissThen(&NoHeadphonesViewController::cancelBlock);
}

// Takes a pointer to a member rather than the function itself, so the block is looked up on the
// object when the dismissal completes, not copied at the tap.
void NoHeadphonesViewController::dismissThen(std::function<void()> NoHeadphonesViewController::*block)
{
    QPointer<NoHeadphonesViewController> self(this);
    // The block is read when the dismissal has finished: whatever the presenter set by then runs.
    dismiss(true, [self, block] {
        // The QPointer is null if the screen was destroyed during the dismissal, and an emptied
        // block is skipped.
        if (self && (self->*block))
            (self->*block)();
    });
}

void NoHeadphonesViewController::mouseReleaseEvent(QMouseEvent* event)
{
    // The card's geometry is in this widget's coordinates, as is the event position, so a release
    // anywhere off the card cancels; the base handler still runs afterwards.
    if (!card_->geometry().contains(event->position().toPoint()))
        backgroundTapped();
    platform::ui::Screen::mouseReleaseEvent(event);
}

} // namespace Aurivander
