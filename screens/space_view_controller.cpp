/*
 * Shows its space's name in a centred, bold, white, 20-pixel plain-text label; viewDidLoad copies
 * the name into the label and the accessible name, so space must be set before the view loads.
 */
#include "screens/space_view_controller.h"

#include <QLabel>

namespace Aurivander {

SpaceViewController::SpaceViewController(QWidget* parent) : platform::ui::Screen(parent)
{
    nameLabel = new QLabel(this);
    nameLabel->setTextFormat(Qt::PlainText);
    nameLabel->setAlignment(Qt::AlignCenter);
    QFont font = nameLabel->font();
    font.setPixelSize(20);
    font.setBold(true);
    nameLabel->setFont(font);
    QPalette pal = nameLabel->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    nameLabel->setPalette(pal);
}

void SpaceViewController::viewDidLoad()
{
    setBackgroundColor(Qt::transparent);
    nameLabel->setText(space->name);
    setAccessibleName(space->name);
}

} // namespace Aurivander
