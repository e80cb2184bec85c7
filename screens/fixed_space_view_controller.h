#pragma once

#include "screens/space_view_controller.h"

namespace platform::ui {
class Button;
class ImageView;
} // namespace platform::ui

namespace Aurivander {

// A space with a fixed sound: its picture and five strength buttons; the chosen strength is highlighted and
// moves the space's first setting.
class FixedSpaceViewController : public SpaceViewController
{
    Q_OBJECT
public:
    static const QColor kSelectedColor;
    static const QColor kUnselectedColor;

    explicit FixedSpaceViewController(QWidget* parent = nullptr);

    platform::ui::ImageView* img = nullptr;
    platform::ui::Button* btn1 = nullptr;
    platform::ui::Button* btn2 = nullptr;
    platform::ui::Button* btn3 = nullptr;
    platform::ui::Button* btn4 = nullptr;
    platform::ui::Button* btn5 = nullptr;

    void viewDidLoad() override;
    void updateButtons();
    // Strength k (1 to 5) tapped.
    void strengthTapped(int k);

private:
    platform::ui::Button* button(int k) const;
};

} // namespace Aurivander
