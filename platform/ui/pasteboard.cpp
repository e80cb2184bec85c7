#include "platform/ui/pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QRegularExpression>

#include <map>

namespace platform::ui {

namespace {
const QString kText = QStringLiteral("text/plain");
const QString kItemParameter = QStringLiteral(";x-aur-item=");
} // namespace

void SystemPasteboard::setString(const QString& text)
{
    if (auto* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

QString SystemPasteboard::string() const
{
    auto* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text() : QString();
}

void SystemPasteboard::setItems(const QList<PasteboardItem>& items)
{
    auto* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    auto* mime = new QMimeData();
    for (qsizetype k = 0; k < items.size(); ++k) {
        for (auto it = items[k].cbegin(); it != items[k].cend(); ++it) {
            const QString format = k == 0 ? it.key() : it.key() + kItemParameter + QString::number(k);
            mime->setData(format, it.value());
        }
    }
    clipboard->setMimeData(mime);
}

QList<PasteboardItem> SystemPasteboard::items() const
{
    auto* clipboard = QGuiApplication::clipboard();
    const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
    if (!mime)
        return {};
    std::map<qsizetype, PasteboardItem> byIndex;
    static const QRegularExpression itemFormat(QStringLiteral("^(.*);x-aur-item=(\\d+)$"));
    const QStringList formats = mime->formats();
    for (const QString& format : formats) {
        const auto match = itemFormat.match(format);
        if (!match.hasMatch()) {
            byIndex[0][format] = mime->data(format);
            continue;
        }
        // An index is trusted only as far as the entry holds formats: items are written without gaps, so a
        // larger one is foreign (and would size the list from a number anyone may put on the clipboard).
        bool ok = false;
        const qsizetype index = match.captured(2).toLongLong(&ok);
        if (ok && index > 0 && index < formats.size())
            byIndex[index][match.captured(1)] = mime->data(format);
    }
    QList<PasteboardItem> out;
    for (auto& [index, item] : byIndex) {
        while (out.size() < index)
            out.append(PasteboardItem());
        out.append(item);
    }
    return out;
}

void FakePasteboard::setString(const QString& text)
{
    items_ = {PasteboardItem{{kText, text.toUtf8()}}};
    ++writes_;
}

QString FakePasteboard::string() const
{
    return items_.isEmpty() ? QString() : QString::fromUtf8(items_.first().value(kText));
}

void FakePasteboard::setItems(const QList<PasteboardItem>& items)
{
    items_ = items;
    ++writes_;
}

} // namespace platform::ui
