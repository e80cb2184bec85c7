#pragma once

#include <QStringList>

class QWidget;

namespace testing_support {

// The visible texts under root that their widget cuts off: a single-line label or button narrower than its
// text, a check box narrower than it asks to be, a wrapping label shorter than its lines. Each entry names the
// widget's class and text.
QStringList clippedTexts(const QWidget& root);

// The visible, enabled kit buttons under root whose title is hard to read on their own opaque background:
// a contrast below 4.5:1, or 3:1 for large text (24 px, or 19 px bold). A button without a background of its
// own shows what lies behind it (the picture shows that); a disabled one is not held to it. Each entry names
// the button, its colours and the contrast.
QStringList hardToReadTitles(const QWidget& root);

} // namespace testing_support
