#include "tests/support/screenshot/screenshot.h"

#include <QDir>
#include <QImage>
#include <QWidget>

namespace testing_support {

bool saveScreenshot(QWidget& widget, const QString& fileName, const QColor& background)
{
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(background);
    widget.render(&image);
    const QString folder = QStringLiteral(AUR_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    return image.save(folder + QLatin1Char('/') + fileName);
}

} // namespace testing_support
