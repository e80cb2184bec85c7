#pragma once

#include <QColor>

class QLabel;
class QWidget;

namespace platform::ui {
class Button;
class ElidedLabel;
} // namespace platform::ui

// The look the app's screens share: text sizes in pixels (the screens are laid out in points of a phone-sized
// window) and the header's close button. Main thread.
namespace Aurivander::style {

void setPixelSize(QWidget* widget, int pixelSize, bool bold = false);
QLabel* label(QWidget* parent, int pixelSize, bool bold, const QColor& color);
// A bold label for a recording's name, which the user chose and can make as long as they like: it wraps onto at
// most maxLines lines and shortens the rest with "…".
platform::ui::ElidedLabel* nameLabel(QWidget* parent, int pixelSize, const QColor& color, int maxLines);
// "Close" in the header bar's tint, the size of a header button.
platform::ui::Button* closeButton(QWidget* parent);

} // namespace Aurivander::style
