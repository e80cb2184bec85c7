#include "tests/support/screenshot/clipped_text.h"

#include "platform/ui/elided_label.h"
#include "platform/ui/view.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QWidget>

#include <algorithm>

namespace testing_support {
namespace {

int widestLine(const QFontMetrics& metrics, const QString& text)
{
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

int widestWord(const QFontMetrics& metrics, const QString& text)
{
    int widest = 0;
    for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    return widest;
}

// A label's plain text, or empty when it shows rich text or a picture (whose size rules differ).
QString plainText(const QLabel& label)
{
    if (label.text().isEmpty() || !label.pixmap().isNull())
        return {};
    if (label.textFormat() == Qt::RichText ||
        (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text())))
        return {};
    return label.text();
}

bool cutOff(const QWidget& widget)
{
    // One pixel of slack: the font's advance is fractional, the widget's width is not.
    constexpr int kSlack = 1;
    // A label that shortens its own text with "…" cuts nothing, as long as its lines fit its height.
    if (const auto* elided = qobject_cast<const platform::ui::ElidedLabel*>(&widget))
        return elided->height() + kSlack < elided->heightForWidth(elided->width());
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        const QString text = plainText(*label);
        if (text.isEmpty())
            return false;
        // heightForWidth counts the label's margins and padding, as its height does.
        // A wrapping label breaks only between words: a word wider than the label is cut at its edge.
        if (label->wordWrap())
            return label->height() + kSlack < label->heightForWidth(label->width()) ||
                   label->contentsRect().width() + kSlack < widestWord(label->fontMetrics(), text);
        return label->contentsRect().width() + kSlack < widestLine(label->fontMetrics(), text);
    }
    if (qobject_cast<const QCheckBox*>(&widget) || qobject_cast<const QRadioButton*>(&widget))
        return !static_cast<const QAbstractButton&>(widget).text().isEmpty() &&
               widget.width() + kSlack < widget.sizeHint().width();
    if (const auto* button = qobject_cast<const platform::ui::Button*>(&widget)) {
        // The kit's button draws its title 4 px in from each side; a wrapping title is the label's case.
        const QString text = button->text();
        if (text.isEmpty())
            return false;
        const QRect box = button->rect().adjusted(4, 2, -4, -2);
        if (button->wordWrap())
            return box.height() + kSlack <
                   button->fontMetrics().boundingRect(box, Qt::TextWordWrap | Qt::AlignCenter, text).height();
        return box.width() + kSlack < widestLine(button->fontMetrics(), text);
    }
    if (const auto* button = qobject_cast<const QPushButton*>(&widget))
        return !button->text().isEmpty() && widget.width() + kSlack < widget.sizeHint().width();
    return false;
}

} // namespace

QStringList clippedTexts(const QWidget& root)
{
    QStringList found;
    const auto children = root.findChildren<QWidget*>();
    for (const QWidget* child : children) {
        if (!child->isVisibleTo(&root) || child->width() <= 0 || !cutOff(*child))
            continue;
        const QString text = qobject_cast<const QLabel*>(child)
                                 ? static_cast<const QLabel*>(child)->text()
                                 : static_cast<const QAbstractButton*>(child)->text();
        found.append(QStringLiteral("%1 \"%2\" (%3×%4 px, needs %5×%6)")
                         .arg(QString::fromLatin1(child->metaObject()->className()), text)
                         .arg(child->width())
                         .arg(child->height())
                         .arg(child->sizeHint().width())
                         .arg(child->heightForWidth(child->width())));
    }
    return found;
}

QStringList hardToReadTitles(const QWidget& root)
{
    QStringList found;
    for (const auto* button : root.findChildren<platform::ui::Button*>()) {
        if (!button->isVisibleTo(&root) || !button->isEnabled() || button->text().isEmpty() ||
            button->layer().background.alpha() < 255)
            continue;
        const QFont font = button->font();
        const int pixels = font.pixelSize() > 0 ? font.pixelSize() : qRound(font.pointSizeF() * 4.0 / 3.0);
        const double needed = pixels >= 24 || (font.bold() && pixels >= 19) ? 3.0 : 4.5;
        const double ratio = platform::ui::contrastRatio(button->titleColor(), button->layer().background);
        if (ratio < needed)
            found.append(QStringLiteral("%1 \"%2\" (%3 on %4: %5:1, needs %6:1)")
                             .arg(QString::fromLatin1(button->metaObject()->className()), button->text(),
                                  button->titleColor().name(), button->layer().background.name())
                             .arg(ratio, 0, 'f', 1)
                             .arg(needed, 0, 'f', 1));
    }
    return found;
}

} // namespace testing_support
