#pragma once

#include <QStringList>

class QWidget;

namespace testing_support {

// The visible texts under root that their widget cuts off: a single-line label or button narrower than its
// text, a check box narrower than it asks to be, a wrapping label shorter than its lines. Each entry names the
// widget's class and text.
QStringList clippedTexts(const QWidget& root);

} // namespace testing_support
