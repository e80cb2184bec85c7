/*
 * Draws one row of the import list: a 28-by-28 icon beside a title that wraps onto a second line,
 * dimmed while highlighted, with a hairline below it and a ring while it has keyboard focus.
 * setOption fills the row, and Return, Enter or Space emit tapped as a click would.
 */
#include "menu/ov_import_cell.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

namespace OVBasePackage {

namespace {
const QColor kText(Qt::white);
const QColor kLine(255, 255, 255, 40);
const QColor kFocus(0x0a, 0x84, 0xff);
} // namespace

OVImportCell::OVImportCell(QWidget* parent) : OVMenuCell(parent)
{
    // A fixed height keeps every row the same size, and strong focus lets the rows be reached with
    // Tab.
    setFixedHeight(kHeight);
    setFocusPolicy(Qt::StrongFocus);
    iconView = new platform::ui::ImageView(QImage(), this);
    iconView->setContentMode(platform::ui::ContentMode::ScaleAspectFit);
    iconView->setFixedSize(28, 28);
    // Mouse events pass through the icon to the cell, so a click on it still selects the row.
    iconView->setAttribute(Qt::WA_TransparentForMouseEvents);
    titleLabel = new QLabel(this);
    QFont font = titleLabel->font();
    font.setPointSizeF(15);
    titleLabel->setFont(font);
    // The row's width comes from the table, never from the text.
    titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleLabel->setWordWrap(true); // a long title (a translation) takes a second line
    QPalette palette = titleLabel->palette();
    palette.setColor(QPalette::WindowText, kText);
    titleLabel->setPalette(palette);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 12, 0);
    layout->setSpacing(14);
    layout->addWidget(iconView);
    layout->addWidget(titleLabel, 1);
}

void OVImportCell::setOption(const QString& title, const QImage& icon)
{
    titleLabel->setText(title);
    iconView->setImage(icon);
    setAccessibleName(title);
}

void OVImportCell::setHighlighted(bool highlighted, bool /*animated*/)
{
    // The highlight dims title and icon to 60% opacity; animated is ignored.
    platform::ui::setAlpha(titleLabel, highlighted ? 0.6 : 1.0);
    platform::ui::setAlpha(iconView, highlighted ? 0.6 : 1.0);
}

void OVImportCell::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        emit tapped();
        return;
    }
    OVMenuCell::keyPressEvent(event);
}

void OVImportCell::focusInEvent(QFocusEvent* event)
{
    OVMenuCell::focusInEvent(event);
    // Repaints so the focus ring drawn in paintEvent appears; focusOutEvent repaints likewise to
    // remove it.
    update();
}

void OVImportCell::focusOutEvent(QFocusEvent* event)
{
    OVMenuCell::focusOutEvent(event);
    update();
}

void OVImportCell::paintEvent(QPaintEvent* event)
{
    OVMenuCell::paintEvent(event);
    QPainter painter(this);
    // A hairline between rows; the focused row gets a ring.
    painter.fillRect(QRect(16, height() - 1, width() - 32, 1), kLine);
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(kFocus, 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 8, 8);
    }
}

} // namespace OVBasePackage
