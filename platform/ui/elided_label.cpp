/*
 * Lays out plain text into at most maxLines_ lines at a given width and paints those lines itself.
 * The same linesFor drives heightForWidth, sizeHint and paintEvent, so the height the layout
 * grants matches what is painted. One line is elided in the middle, with line breaks turned into
 * spaces; with more lines each paragraph wraps, and the last line allowed gathers all remaining
 * text, cut with "…" at the end.
 */
#include "platform/ui/elided_label.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace platform::ui {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    // The width comes from the layout, never from the text, so a long text cannot widen the
    // window; the height follows from heightForWidth.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setMaxLines(int lines)
{
    // Clamped to 1, which linesFor treats as the single-line case.
    maxLines_ = std::max(1, lines);
    updateGeometry();
    update();
}

QStringList ElidedLabel::linesFor(int width) const
{
    const QString whole = text();
    const QFontMetrics metrics = fontMetrics();
    // Empty text or no width gives no lines; heightForWidth still reserves one.
    if (whole.isEmpty() || width <= 0)
        return {};
    if (maxLines_ == 1)
        return {metrics.elidedText(QString(whole).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                                   Qt::ElideMiddle, width)};

    // The text's own line breaks start new lines (an empty paragraph is an empty line): a line is never
    // handed to the painter with a break inside it, where it would be drawn over its neighbours.
    const QStringList paragraphs = whole.split(QLatin1Char('\n'));
    QStringList lines;
    // The last line room allows takes the rest of the text, ended by "…" when it is too long.
    const auto lastLine = [&](qsizetype paragraph, qsizetype from) {
        QString rest = paragraphs[paragraph].mid(from);
        for (qsizetype p = paragraph + 1; p < paragraphs.size(); ++p)
            rest += QLatin1Char(' ') + paragraphs[p];
        rest = rest.simplified();
        if (!rest.isEmpty())
            lines << metrics.elidedText(rest, Qt::ElideRight, width);
    };
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const QString& paragraph = paragraphs[p];
        // Room for one more line: it takes everything left. Example, maxLines 3 and "a\n\nb\nc":
        // lines "a" and "", then "b c".
        if (lines.size() == maxLines_ - 1) {
            lastLine(p, 0);
            return lines;
        }
        // A whitespace-only paragraph is kept as an empty line.
        if (paragraph.trimmed().isEmpty()) {
            lines << QString();
            continue;
        }
        QTextLayout layout(paragraph, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // Checked after the width is set, so textStart is where the rest of the text begins: a
            // paragraph wrapping to six lines with maxLines 4 shows three wrapped lines, then the
            // rest of the text, elided.
            if (lines.size() == maxLines_ - 1) {
                lastLine(p, line.textStart());
                layout.endLayout();
                return lines;
            }
            // Trimmed to drop the space a wrap leaves at the line's edge.
            lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
    }
    return lines;
}

QStringList ElidedLabel::shownLines() const
{
    return linesFor(contentsRect().width());
}

QSize ElidedLabel::sizeHint() const
{
    // The width QLabel would give the whole text, with the height the wrapped, capped lines need
    // at that width.
    const QSize whole = QLabel::sizeHint();
    return {whole.width(), heightForWidth(whole.width())};
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Room for three ellipses on one line: the label can be squeezed far narrower than its text.
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, fontMetrics().height()};
}

int ElidedLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    // At least one line's height, so an empty label keeps its row.
    const int lines =
        std::max<int>(1, static_cast<int>(linesFor(width - margins.left() - margins.right()).size()));
    return lines * fontMetrics().lineSpacing() + margins.top() + margins.bottom();
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    const QRect box = contentsRect();
    const QStringList lines = linesFor(box.width());
    const int height = static_cast<int>(lines.size()) * fontMetrics().lineSpacing();
    int top = box.top();
    if (alignment() & Qt::AlignVCenter)
        top += (box.height() - height) / 2;
    else if (alignment() & Qt::AlignBottom)
        top += box.height() - height;
    const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    for (const QString& line : lines) {
        // Each line gets a row of one line spacing, aligned horizontally as the label is.
        painter.drawText(QRect(box.left(), top, box.width(), fontMetrics().lineSpacing()),
                         static_cast<int>(horizontal | Qt::AlignVCenter), line);
        top += fontMetrics().lineSpacing();
    }
}

} // namespace platform::ui
