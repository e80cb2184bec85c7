#pragma once

#include <QColor>
#include <QString>

class QWidget;

namespace testing_support {

// Renders widget at twice its size over background into screenshots/<fileName> under the build folder.
// Returns whether the file was written.
bool saveScreenshot(QWidget& widget, const QString& fileName, const QColor& background = Qt::white);

} // namespace testing_support
