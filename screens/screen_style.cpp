/*
 * Makes the screens' common widgets with one font and colour scheme. `setPixelSize` edits a copy
 * of the widget's own font, so family and other attributes carry over. `styled` also sets the text
 * colour through the palette, for both plain and elided labels. `closeButton` gives every screen
 * the same fixed-size close button.
 */
#include "screens/screen_style.h"

#include "platform/ui/elided_label.h"
#include "platform/ui/text.h"
#include "platform/ui/view.h"

#include <QLabel>

namespace Aurivander::style {

void setPixelSize(QWidget* widget, int pixelSize, bool bold)
{
    QFont font = widget->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    widget->setFont(font);
}

namespace {
// This is a template, so `label` and `nameLabel` share it and each gets back its own label type.
template <typename Label> Label* styled(Label* text, int pixelSize, bool bold, const QColor& color)
{
    setPixelSize(text, pixelSize, bold);
    QPalette palette = text->palette();
    // Labels draw their text in the palette's WindowText colour, so the colour is set there.
    palette.setColor(QPalette::WindowText, color);
    text->setPalette(palette);
    return text;
}
} // namespace

QLabel* label(QWidget* parent, int pixelSize, bool bold, const QColor& color)
{
    return styled(new QLabel(parent), pixelSize, bold, color);
}

platform::ui::ElidedLabel* nameLabel(QWidget* parent, int pixelSize, const QColor& color, int maxLines)
{
    // Name labels are always bold and wrap to at most maxLines before being cut short.
    auto* text = styled(new platform::ui::ElidedLabel(parent), pixelSize, true, color);
    text->setMaxLines(maxLines);
    return text;
}

platform::ui::Button* closeButton(QWidget* parent)
{
    auto* button = new platform::ui::Button(platform::ui::appText(QStringLiteral("Close")), parent);
    button->setTitleColor(QColor(10, 132, 255));
    button->setFixedSize(76, 44);
    setPixelSize(button, 17);
    return button;
}

} // namespace Aurivander::style
