/*
 * Draws each recording row in two stages. `layout` turns the row rectangle, the row's Content and
 * the view font into boxes for every part. `paint` reads Content from `kContentRole`, asks
 * `layout` for the boxes and fills them. `sizeHint` gives every row the same height, so the list
 * never measures text to size a row. The fonts come from the view's font, with only the pixel size
 * and weight changed, so both stages measure with the same fonts.
 */
#include "screens/recording_cell.h"

#include "platform/ui/activity_indicator.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace Aurivander {

namespace {

constexpr int kMarginX = 16;
constexpr int kMarginY = 8;
constexpr int kSpacingX = 12;
constexpr int kSpacingY = 2;
constexpr QSize kColorBox(14, 44);
constexpr QSize kSpinner(24, 24);

const QColor kPrimary(Qt::black);
const QColor kCellSecondary(99, 99, 102);
const QColor kSeparator(0xE5, 0xE5, 0xEA);

QFont sized(const QFont& base, int pixelSize, bool bold = false)
{
    QFont font = base;
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QFont dateFont(const QFont& base)
{
    return sized(base, 13);
}
QFont durationFont(const QFont& base)
{
    return sized(base, 15);
}
QFont sizeFont(const QFont& base)
{
    return sized(base, 13);
}

} // namespace

QFont RecordingCell::nameFont(const QFont& base)
{
    return sized(base, 17, true);
}

RecordingCell::Layout RecordingCell::layout(const QRect& row, const Content& content, const QFont& base)
{
    const QFontMetrics name(nameFont(base)), date(dateFont(base)), duration(durationFont(base)),
        size(sizeFont(base));
    // The margins are inset on both sides. For a 400×72 row, inside runs from x 16 to right() 383
    // and from y 8, with a height of 56.
    const QRect inside = row.adjusted(kMarginX, kMarginY, -kMarginX, -kMarginY);
    Layout at;
    // The box is centred on the inside; the +1 moves it one pixel lower than an exact centre.
    at.colorBox = QRect(QPoint(inside.left(), inside.center().y() - kColorBox.height() / 2 + 1), kColorBox);

    // Two lines: the name beside the length, the date beside the size; centred as one block.
    const int firstLine = std::max(name.height(), duration.height());
    const int secondLine = std::max(date.height(), size.height());
    // For example, with a first line of 20 and a second of 16, top = 8 + (56 − 20 − 2 − 16) / 2 =
    // 17.
    const int top = inside.top() + (inside.height() - firstLine - kSpacingY - secondLine) / 2;
    // The number column is as wide as the wider of the two number texts, so the length and the
    // size share one right edge. An empty length text still leaves room for the size.
    const int numbers =
        std::max(duration.horizontalAdvance(content.duration), size.horizontalAdvance(content.size));
    // right() is the last pixel, so +1 gives the edge. For 40 wide numbers, numbersLeft = 384 − 40
    // = 344.
    const int numbersLeft = inside.right() + 1 - numbers;
    at.duration = QRect(numbersLeft, top, numbers, firstLine);
    at.size = QRect(numbersLeft, top + firstLine + kSpacingY, numbers, secondLine);

    int textRight = numbersLeft - kSpacingX;
    // The spinner takes the space left of the numbers, and the text moves further left. With
    // textRight 332, the spinner starts at 308 and the text now ends at 296.
    if (content.spinning) {
        at.spinner = QRect(
            QPoint(textRight - kSpinner.width(), inside.center().y() - kSpinner.height() / 2 + 1), kSpinner);
        textRight = at.spinner.left() - kSpacingX;
    }
    const int textLeft = at.colorBox.right() + 1 + kSpacingX;
    // With a box from 16 to 29, textLeft is 42, so the text is 290 wide, or 254 with a spinner.
    // The width is clamped at zero when a narrow row or wide numbers leave no room.
    const int textWidth = std::max(0, textRight - textLeft);
    at.name = QRect(textLeft, top, textWidth, firstLine);
    at.date = QRect(textLeft, top + firstLine + kSpacingY, textWidth, secondLine);
    at.shownName = name.elidedText(content.name, Qt::ElideMiddle, textWidth);
    return at;
}

RecordingCell::RecordingCell(QObject* parent) : QStyledItemDelegate(parent) {}

void RecordingCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const
{
    const Content content = index.data(kContentRole).value<Content>();
    const Layout at = layout(option.rect, content, option.font);
    // The painter is shared with other rows; save and restore keep this row's fonts and pens from
    // reaching them.
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(option.rect, selected ? kSeparator : QColor(Qt::white));
    // A one-pixel separator is drawn along the row's last line of pixels.
    painter->fillRect(QRect(option.rect.left(), option.rect.bottom(), option.rect.width(), 1), kSeparator);
    platform::ui::paintLayer(*painter, QRectF(at.colorBox), content.colorBox);

    const auto text = [&](const QRect& box, const QFont& font, const QColor& color, Qt::Alignment align,
                          const QString& shown) {
        painter->setFont(font);
        painter->setPen(color);
        painter->drawText(box, static_cast<int>(align | Qt::AlignVCenter), shown);
    };
    text(at.name, nameFont(option.font), kPrimary, Qt::AlignLeft, at.shownName);
    // The date is cut at its end only here, at paint time, while the name was shortened in
    // `layout`.
    text(at.date, dateFont(option.font), kCellSecondary, Qt::AlignLeft,
         QFontMetrics(dateFont(option.font)).elidedText(content.date, Qt::ElideRight, at.date.width()));
    // The length and the size are never shortened; their column was sized to fit them.
    text(at.duration, durationFont(option.font), kPrimary, Qt::AlignRight, content.duration);
    text(at.size, sizeFont(option.font), kCellSecondary, Qt::AlignRight, content.size);
    if (content.spinning)
        platform::ui::ActivityIndicator::paint(*painter, QRectF(at.spinner), kCellSecondary, spinnerPhase_);
    // Where the keyboard is, while the list has it.
    if (option.state & QStyle::State_HasFocus)
        platform::ui::paintFocusRing(*painter, QRectF(option.rect).adjusted(3, 3, -3, -4), 6.0);
    painter->restore();
}

QSize RecordingCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& /*index*/) const
{
    // The hint ignores the index: every row is `kHeight` tall, however long its texts are.
    return {option.rect.width(), kHeight};
}

} // namespace Aurivander
