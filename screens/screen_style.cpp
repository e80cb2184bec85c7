#include "screens/screen_style.h"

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

QLabel* label(QWidget* parent, int pixelSize, bool bold, const QColor& color)
{
    auto* text = new QLabel(parent);
    setPixelSize(text, pixelSize, bold);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, color);
    text->setPalette(palette);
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
