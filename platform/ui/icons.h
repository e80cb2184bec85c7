#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QSizeF>
#include <QString>

namespace platform::ui {

// Images and icon glyphs from our own resources (SVG drawn here, or PNG).
class Icons
{
public:
    // The image at resourcePath (":/OVBasePackage/…", ":/Aurivander/…"), rendered at size points (an SVG's
    // own size when size is empty) for the screen's pixel ratio. A tint recolours every opaque pixel.
    // A missing resource gives a null image.
    static QImage image(const QString& resourcePath, QSizeF size = {}, const QColor& tint = {});
    // The same as an icon for buttons and actions.
    static QIcon icon(const QString& resourcePath, QSizeF size = {}, const QColor& tint = {});
    static bool exists(const QString& resourcePath);
    // The device pixel ratio images are rendered at (at least 2, so screenshots stay sharp).
    static double pixelRatio();
};

} // namespace platform::ui
