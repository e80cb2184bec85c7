/*
 * Renders resource images into premultiplied ARGB images at a device pixel ratio of at least 2.
 * SVGs are drawn by QSvgRenderer into a buffer sized in pixels; other formats are loaded and, when
 * a size is given, scaled. A valid tint then replaces each pixel's colour while keeping its alpha.
 * icon() wraps the same image in a QIcon.
 */
#include "platform/ui/icons.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace platform::ui {

double Icons::pixelRatio()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the ratio counts as 1, and the floor of 2 lifts a 1.0 screen to 2.
    return std::max(2.0, screen ? screen->devicePixelRatio() : 1.0);
}

bool Icons::exists(const QString& resourcePath)
{
    return QFile::exists(resourcePath);
}

QImage Icons::image(const QString& resourcePath, QSizeF size, const QColor& tint)
{
    if (!QFile::exists(resourcePath))
        return {};
    const double ratio = pixelRatio();
    QImage out;
    if (resourcePath.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        QSvgRenderer renderer(resourcePath);
        if (!renderer.isValid())
            return {};
        if (size.isEmpty())
            size = renderer.defaultSize();
        // Points become pixels rounded up so no edge is cut: 15.3 points at ratio 2 give
        // ceil(30.6) = 31 pixels.
        const QSize pixels(static_cast<int>(std::ceil(size.width() * ratio)),
                           static_cast<int>(std::ceil(size.height() * ratio)));
        out = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        QPainter painter(&out);
        renderer.render(&painter);
        painter.end();
        out.setDevicePixelRatio(ratio);
    } else {
        out = QImage(resourcePath);
        if (out.isNull())
            return {};
        if (!size.isEmpty()) {
            // Here toSize() rounds instead of rounding up; without a size the image keeps its own
            // pixels at ratio 1.
            out = out.scaled((size * ratio).toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            out.setDevicePixelRatio(ratio);
        }
        out = out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    if (tint.isValid()) {
        QPainter painter(&out);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // The rectangle is in points because the ratio makes the painter's coordinates logical;
        // SourceIn keeps each pixel's alpha and takes the tint's colour.
        painter.fillRect(QRectF(QPointF(0, 0), QSizeF(out.size()) / out.devicePixelRatio()), tint);
    }
    return out;
}

QIcon Icons::icon(const QString& resourcePath, QSizeF size, const QColor& tint)
{
    const QImage img = image(resourcePath, size, tint);
    return img.isNull() ? QIcon() : QIcon(QPixmap::fromImage(img));
}

} // namespace platform::ui
