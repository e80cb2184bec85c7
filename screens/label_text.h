#pragma once

#include <QString>

class QLabel;

namespace Aurivander {

// Sets label to text with an optional image before it (20 × 20 points) and after it (16 × 8 points, drawn as
// a template in the label's text colour), each separated by a space; right-to-left labels swap the two
// images. The text is always shown as text, whatever it contains. Images are resource paths; empty means
// none.
void setLabelText(QLabel& label, const QString& text, const QString& leadingImage,
                  const QString& trailingImage);

} // namespace Aurivander
