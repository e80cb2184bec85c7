#pragma once

#include <QColor>

class QLabel;
class QWidget;

namespace platform::ui {
class Button;
}

// The look the app's screens share: text sizes in pixels (the screens are laid out in points of a phone-sized
// window) and the header's close button. Main thread.
namespace Aurivander::style {

void setPixelSize(QWidget* widget, int pixelSize, bool bold = false);
QLabel* label(QWidget* parent, int pixelSize, bool bold, const QColor& color);
// "Close" in the header bar's tint, the size of a header button.
platform::ui::Button* closeButton(QWidget* parent);

} // namespace Aurivander::style
