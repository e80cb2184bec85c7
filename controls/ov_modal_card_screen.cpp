/*
 * Builds the modal card layout and sends Escape, and clicks on the backdrop, to the subclass's
 * cancelTapped.
 */
#include "controls/ov_modal_card_screen.h"

#include "platform/ui/view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace OVBasePackage {

OVModalCardScreen::OVModalCardScreen(QWidget* parent, int bottomStretch) : platform::ui::Screen(parent)
{
    setBackgroundColor(QColor(0, 0, 0, 120));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 40, 20, 40);
    outer->addStretch(1);
    card_ = new platform::ui::View(this);
    card_->setBackgroundColor(Qt::white);
    card_->layer().cornerRadius = 14.0;
    outer->addWidget(card_);
    // The stretches above and below the card share the free height 1 to bottomStretch; with 3, a
    // quarter lies above the card and three quarters below.
    outer->addStretch(bottomStretch);
}

void OVModalCardScreen::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        cancelTapped();
        return;
    }
    platform::ui::Screen::keyPressEvent(event);
}

void OVModalCardScreen::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press only outside the card makes the release come back here; a press on the
    // card is ignored and passes on.
    event->setAccepted(!card_->geometry().contains(event->position().toPoint()));
}

void OVModalCardScreen::mouseReleaseEvent(QMouseEvent* event)
{
    if (!card_->geometry().contains(event->position().toPoint()))
        cancelTapped();
}

} // namespace OVBasePackage
