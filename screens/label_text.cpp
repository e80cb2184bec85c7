/*
 * Builds a rich-text label from escaped text and optional img tags of fixed size, each joined by a
 * non-breaking space, and swaps the images for right-to-left labels.
 */
#include "screens/label_text.h"

#include <QLabel>

namespace Aurivander {

void setLabelText(QLabel& label, const QString& text, const QString& leadingImage,
                  const QString& trailingImage)
{
    const auto image = [](const QString& path, int w, int h) {
        return QStringLiteral("<img src=\"%1\" width=\"%2\" height=\"%3\" style=\"vertical-align: middle\">")
            .arg(path.toHtmlEscaped())
            .arg(w)
            .arg(h);
    };
    QString before =
        leadingImage.isEmpty() ? QString() : image(leadingImage, 20, 20) + QStringLiteral("&nbsp;");
    QString after =
        trailingImage.isEmpty() ? QString() : QStringLiteral("&nbsp;") + image(trailingImage, 16, 8);
    if (label.layoutDirection() == Qt::RightToLeft)
        std::swap(before, after);
    label.setTextFormat(Qt::RichText);
    // Escaping keeps markup in the text from being drawn as markup.
    label.setText(before + text.toHtmlEscaped() + after);
}

} // namespace Aurivander
