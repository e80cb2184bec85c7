/*
 * Owns a mouse-transparent, centred QLabel first made as the slider's child. place() recomputes
 * the label's frame from the slider's current thumb, moves the label into the slider's parent
 * widget when there is one, and shifts the frame there by the slider's position.
 */
#include "controls/thumb_text_label.h"

#include "platform/ui/slider.h"

#include <QLabel>

namespace OVBasePackage {

ThumbTextLabel::ThumbTextLabel(platform::ui::Slider& slider) : slider_(slider), label_(new QLabel(&slider))
{
    label_->setAlignment(Qt::AlignCenter);
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

ThumbTextLabel::~ThumbTextLabel()
{
    // QPointer is null once a former parent has deleted the label; a label still parented to the
    // slider is left for the slider to delete.
    if (label_ && label_->parent() != &slider_)
        delete label_.data(); // it lives beside the slider: it goes with it
}

QRectF ThumbTextLabel::frameFor(const QRectF& thumb)
{
    // For a thumb at (100, 10) sized 20×20 this gives (80, −15) sized 60×20: 20 wider on each side
    // and lifted 25.
    return {thumb.x() - 20.0, thumb.y() - 25.0, thumb.width() + 40.0, thumb.height()};
}

void ThumbTextLabel::style()
{
    QPalette pal = label_->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    label_->setPalette(pal);
    QFont font = label_->font();
    font.setPixelSize(10);
    label_->setFont(font);
    label_->setAlignment(Qt::AlignCenter);
}

void ThumbTextLabel::place()
{
    if (!label_)
        return;
    frame_ = frameFor(slider_.currentThumbRect());
    QWidget* host = slider_.parentWidget() ? slider_.parentWidget() : &slider_;
    if (label_->parentWidget() != host)
        label_->setParent(host);
    // slider_.pos() is in the host's coordinates, so adding it maps the frame from slider to host
    // coordinates; on the slider itself no shift is needed.
    const QPointF origin = host == &slider_ ? QPointF() : QPointF(slider_.pos());
    label_->setGeometry(frame_.translated(origin).toAlignedRect());
    // As a sibling, the label must follow the slider's visibility by hand.
    label_->setVisible(host == &slider_ || slider_.isVisibleTo(host));
    label_->raise();
}

} // namespace OVBasePackage
