#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

namespace platform::ui {

// One pasteboard item: its representations keyed by type (a MIME type or a uniform type name).
using PasteboardItem = QMap<QString, QByteArray>;

// The general pasteboard. Main thread only.
class Pasteboard
{
public:
    virtual ~Pasteboard() = default;
    virtual void setString(const QString& text) = 0;
    virtual QString string() const = 0;
    // Replaces the pasteboard's content by items, in order.
    virtual void setItems(const QList<PasteboardItem>& items) = 0;
    virtual QList<PasteboardItem> items() const = 0;
};

// The desktop clipboard (QClipboard). Several items travel in one clipboard entry: the first item's types as
// they are, item k ≥ 1 under "<type>;x-aur-item=<k>", which items() decodes again.
class SystemPasteboard final : public Pasteboard
{
public:
    void setString(const QString& text) override;
    QString string() const override;
    void setItems(const QList<PasteboardItem>& items) override;
    QList<PasteboardItem> items() const override;
};

// A pasteboard in memory that records every write, for tests.
class FakePasteboard final : public Pasteboard
{
public:
    void setString(const QString& text) override;
    QString string() const override;
    void setItems(const QList<PasteboardItem>& items) override;
    QList<PasteboardItem> items() const override { return items_; }
    int writes() const { return writes_; }

private:
    QList<PasteboardItem> items_;
    int writes_ = 0;
};

} // namespace platform::ui
