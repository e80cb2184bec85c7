#pragma once

#include <QLabel>

namespace platform::ui {

// A label for names of any length (a file name typed by the user): it never widens its layout and never cuts a
// glyph in half. Up to maxLines() lines, broken at the text's own line breaks, at word boundaries or, for a
// word longer than a line, anywhere; what still does not fit ends in "…" — in the middle of a single line, so
// a file's extension stays in view.
// text() and the accessible name keep the whole text. Main thread only.
class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setMaxLines(int lines);
    int maxLines() const { return maxLines_; }
    // The lines as drawn in the current width.
    QStringList shownLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList linesFor(int width) const;

    int maxLines_ = 1;
};

} // namespace platform::ui
