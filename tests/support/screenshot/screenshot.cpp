#include "tests/support/screenshot/screenshot.h"

#include "tests/support/build_paths.h"
#include "tests/support/screenshot/clipped_text.h"

#include <gtest/gtest.h>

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
    // A person looks at these pictures; a cut-off text and a faint title are the defects most easily missed
    // there.
    const QStringList clipped = clippedTexts(widget);
    EXPECT_TRUE(clipped.isEmpty()) << fileName.toStdString()
                                   << " cuts off: " << clipped.join(QStringLiteral("; ")).toStdString();
    const QStringList faint = hardToReadTitles(widget);
    EXPECT_TRUE(faint.isEmpty()) << fileName.toStdString() << " has titles hard to read: "
                                 << faint.join(QStringLiteral("; ")).toStdString();
    const QString folder = screenshotDir();
    QDir().mkpath(folder);
    return image.save(folder + QLatin1Char('/') + fileName);
}

} // namespace testing_support
