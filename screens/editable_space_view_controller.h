#pragma once

#include "screens/space_view_controller.h"

class QLabel;

namespace platform::ui {
class Slider;
}

namespace Aurivander {

// A space whose settings the user sets: up to three rows of name, value ("%.2f") and slider; rows without a
// setting are hidden.
class EditableSpaceViewController : public SpaceViewController
{
    Q_OBJECT
public:
    explicit EditableSpaceViewController(QWidget* parent = nullptr);

    QLabel* setting1NameLabel = nullptr;
    QLabel* setting1ValueLabel = nullptr;
    platform::ui::Slider* setting1Slider = nullptr;
    QLabel* setting2NameLabel = nullptr;
    QLabel* setting2ValueLabel = nullptr;
    platform::ui::Slider* setting2Slider = nullptr;
    QLabel* setting3NameLabel = nullptr;
    QLabel* setting3ValueLabel = nullptr;
    platform::ui::Slider* setting3Slider = nullptr;

    void viewDidLoad() override;
    // Slider of row k (1 to 3) moved.
    void settingChanged(int k);

private:
    struct Row
    {
        QLabel* name;
        QLabel* value;
        platform::ui::Slider* slider;
    };
    Row row(int k) const;
};

} // namespace Aurivander
