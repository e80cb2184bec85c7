/*
 * Lays out the space's name, its picture and a centred row of five round numbered buttons.
 * viewDidLoad fills in the picture and the accessible names from space; strengthTapped stores and
 * applies the chosen strength, repaints the buttons and reports through spaceUpdateHandler.
 * updateButtons reads space->strength, so it needs space to be set.
 */
#include "screens/fixed_space_view_controller.h"

#include "platform/ui/icons.h"
#include "platform/ui/text.h"
#include "platform/ui/view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Aurivander {

const QColor FixedSpaceViewController::kSelectedColor(49, 118, 184);
const QColor FixedSpaceViewController::kUnselectedColor(211, 211, 211);

FixedSpaceViewController::FixedSpaceViewController(QWidget* parent) : SpaceViewController(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(8);
    column->addWidget(nameLabel);
    img = new platform::ui::ImageView({}, this);
    img->setContentMode(platform::ui::ContentMode::ScaleAspectFit);
    img->setMinimumHeight(80);
    column->addWidget(img, 1);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    // Addresses of the members, so the loop fills btn1 to btn5 in order.
    platform::ui::Button** buttons[] = {&btn1, &btn2, &btn3, &btn4, &btn5};
    for (int k = 1; k <= 5; ++k) {
        auto* b = new platform::ui::Button(QString::number(k), this);
        b->setFixedSize(44, 44);
        // A radius of half the 44-point size makes each button a circle.
        b->layer().cornerRadius = 22.0;
        b->setTitleColor(Qt::black);
        QFont font = b->font();
        font.setPixelSize(17);
        font.setBold(true);
        b->setFont(font);
        // k is captured by value, so each button reports its own number.
        connect(b, &QPushButton::clicked, this, [this, k] { strengthTapped(k); });
        row->addWidget(b);
        *buttons[k - 1] = b;
    }
    column->addLayout(row);
    column->setAlignment(row, Qt::AlignHCenter);
}

platform::ui::Button* FixedSpaceViewController::button(int k) const
{
    const platform::ui::Button* const all[] = {btn1, btn2, btn3, btn4, btn5};
    // Any k outside 1..5 gives nullptr; the loops here only ask for 1 to 5.
    return k >= 1 && k <= 5 ? const_cast<platform::ui::Button*>(all[k - 1]) : nullptr;
}

void FixedSpaceViewController::viewDidLoad()
{
    SpaceViewController::viewDidLoad();
    const QString path = QStringLiteral(":/Aurivander/images/%1.svg").arg(space->image);
    // An empty image name shows no picture instead of loading ":/Aurivander/images/.svg".
    img->setImage(space->image.isEmpty() ? QImage() : platform::ui::Icons::image(path, QSizeF(160, 110)));
    img->setAccessibleName(space->name);
    for (int k = 1; k <= 5; ++k)
        button(k)->setAccessibleName(
            platform::ui::appText(QStringLiteral("%1 strength %2")).arg(space->name).arg(k));
    updateButtons();
}

void FixedSpaceViewController::updateButtons()
{
    for (int k = 1; k <= 5; ++k) {
        platform::ui::Button* b = button(k);
        // A strength outside 1..5 leaves every button grey.
        const bool selected = space->strength == k;
        b->layer().background = selected ? kSelectedColor : kUnselectedColor;
        b->setTitleColor(selected ? Qt::white : Qt::black);
        b->setAccessibleDescription(selected ? platform::ui::appText(QStringLiteral("Selected")) : QString());
        b->update();
    }
}

void FixedSpaceViewController::strengthTapped(int k)
{
    space->strength = k;
    space->applyStrength();
    updateButtons();
    spaceUpdateHandler(space, true);
}

} // namespace Aurivander
