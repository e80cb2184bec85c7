#include "platform/ui/elided_label.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace platform::ui {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setMaxLines(int lines)
{
    maxLines_ = std::max(1, lines);
    updateGeometry();
    update();
}

QStringList ElidedLabel::linesFor(int width) const
{
    const QString whole = text();
    const QFontMetrics metrics = fontMetrics();
    if (whole.isEmpty() || width <= 0)
        return {};
    if (maxLines_ == 1)
        return {metrics.elidedText(whole, Qt::ElideMiddle, width)};

    QTextLayout layout(whole, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() == maxLines_ - 1) {
            // The last line room allows takes the rest of the text, ended by "…" when it is too long.
            lines << metrics.elidedText(whole.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        lines << whole.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

QStringList ElidedLabel::shownLines() const
{
    return linesFor(contentsRect().width());
}

QSize ElidedLabel::sizeHint() const
{
    const QSize whole = QLabel::sizeHint();
    return {whole.width(), heightForWidth(whole.width())};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, fontMetrics().height()};
}

int ElidedLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    const int lines = std::max<int>(1, static_cast<int>(linesFor(width - margins.left() - margins.right()).size()));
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
        painter.drawText(QRect(box.left(), top, box.width(), fontMetrics().lineSpacing()),
                         static_cast<int>(horizontal | Qt::AlignVCenter), line);
        top += fontMetrics().lineSpacing();
    }
}

} // namespace platform::ui
