/*
 * Builds the notice card as a vertical layout: a bold centred title, then a selectable wrapped
 * message, then buttons appended below them. centeredIn gives a host a layout that holds the card
 * between two equal stretches. addButton fills the first button with blue and outlines every later
 * one in blue.
 */
#include "screens/notice_card.h"

#include <QLabel>
#include <QVBoxLayout>

namespace Aurivander {

namespace {
const QColor kBlue(49, 118, 184);
const QColor kText(28, 28, 30);

void setPixelSize(QWidget* widget, int size, bool bold)
{
    QFont font = widget->font();
    font.setPixelSize(size);
    font.setBold(bold);
    widget->setFont(font);
}
} // namespace

NoticeCard::NoticeCard(const QString& title, const QString& message, QWidget* parent)
    : platform::ui::View(parent)
{
    setBackgroundColor(Qt::white);
    layer().cornerRadius = 14.0;
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(24, 24, 24, 20);
    layout_->setSpacing(12);
    title_ = new QLabel(title, this);
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    setPixelSize(title_, 20, true);
    message_ = new QLabel(message, this);
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignCenter);
    // Lets the reader select and copy the message, such as the terminal command on the
    // no-audio-server screen.
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setPixelSize(message_, 15, false);
    // Both labels get the same dark text colour, so they stay readable on the white card whatever
    // the inherited palette is.
    for (QLabel* label : {title_, message_}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, kText);
        label->setPalette(palette);
    }
    layout_->addWidget(title_);
    layout_->addWidget(message_);
    layout_->addSpacing(8);
}

NoticeCard* NoticeCard::centeredIn(QWidget* host, const QString& title, const QString& message)
{
    // The equal stretches above and below split the spare height, so the card stays vertically
    // centred and spans the width inside the 24-point margins.
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* card = new NoticeCard(title, message, host);
    layout->addStretch(1);
    layout->addWidget(card);
    layout->addStretch(1);
    return card;
}

platform::ui::Button* NoticeCard::addButton(const QString& title)
{
    auto* button = new platform::ui::Button(title, this);
    button->setFixedHeight(46);
    setPixelSize(button, 16, true);
    button->layer().cornerRadius = 10.0;
    // Only the first button added is filled; the second and every later button is outlined in the
    // same blue.
    if (buttons_.isEmpty()) {
        button->layer().background = kBlue;
        button->setTitleColor(Qt::white);
    } else {
        button->layer().borderWidth = 1.0;
        button->layer().borderColor = kBlue;
        button->setTitleColor(kBlue);
    }
    button->setAccessibleName(title);
    layout_->addWidget(button);
    buttons_.append(button);
    return button;
}

} // namespace Aurivander
