#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>

class QObject;

namespace platform::ui {

// One pasteboard item: its representations keyed by type (a MIME type or a uniform type name).
using PasteboardItem = QMap<QString, QByteArray>;

// One choice of what to read: when the pasteboard offers any of present, the pieces of read are taken.
struct PasteboardRule
{
    QStringList present;
    QString read;
};

// What a read found: the index of the first rule whose types were offered (-1: none), and that rule's pieces
// in item order; or an error (the owner did not answer in time, more than the bound, ...).
struct PasteboardRead
{
    int rule = -1;
    QList<QByteArray> pieces;
    QString error; // empty: read
};

// The general pasteboard. Main thread only.
class Pasteboard
{
public:
    using ReadDone = std::function<void(const PasteboardRead&)>;

    virtual ~Pasteboard() = default;
    // Reads the pieces of one type only: that of the first of rules whose types the pasteboard offers; at
    // most maxBytes in all. Meant not to wait on the pasteboard's owner on the calling thread (see each
    // implementation): done runs later on the main thread, or at once when nothing can make it wait, unless
    // context is gone by then.
    virtual void read(const QList<PasteboardRule>& rules, qint64 maxBytes, QObject* context,
                      ReadDone done) = 0;
    virtual void setString(const QString& text) = 0;
    virtual QString string() const = 0;
    // Replaces the pasteboard's content by items, in order.
    virtual void setItems(const QList<PasteboardItem>& items) = 0;
    virtual QList<PasteboardItem> items() const = 0;
};

// Reads as Pasteboard::read does, from formats on offer and a way to fetch one format's bytes (called only
// for the formats of the chosen type, in item order, and not after maxBytes are passed; none: the owner
// did not hand that format over, and the read fails with nothing). Any thread.
PasteboardRead readPasteboard(const QStringList& formats,
                              const std::function<std::optional<QByteArray>(const QString&)>& data,
                              const QList<PasteboardRule>& rules, qint64 maxBytes);

// The desktop clipboard (QClipboard). Several items travel in one clipboard entry: the first item's types as
// they are, item k ≥ 1 under "<type>;x-aur-item=<k>", which items() decodes again.
//
// read() never waits on another program on the main thread under X11: a clipboard of this process (its own
// copy, or a platform without a shared clipboard) is read in place; another owner's is read by a reader
// program (by default "aurivander-paste-reader" beside the app) whose output is taken as it comes, and which
// is ended after the time bound or once it passes the size bound. An owner that never answers costs the
// window nothing.
class SystemPasteboard final : public Pasteboard
{
public:
    static constexpr int kReadTimeoutMs = 10000;

    void setString(const QString& text) override;
    QString string() const override;
    void setItems(const QList<PasteboardItem>& items) override;
    QList<PasteboardItem> items() const override;
    void read(const QList<PasteboardRule>& rules, qint64 maxBytes, QObject* context, ReadDone done) override;

    // The reader program and the arguments before its own (tests); an empty program restores the default.
    static void setReader(const QString& program, const QStringList& leadingArguments = {});
    // The read's time bound (tests); 0 restores kReadTimeoutMs.
    static void setReadTimeout(int milliseconds);
    // Whether reads go to the reader program or are made in place: by default, on X11 (xcb) for a clipboard
    // this process does not own (a Wayland compositor gives no clipboard to a client without a focused
    // window, so there it is read in place). Tests may force either.
    enum class ReaderUse { Auto, Always, Never };
    static void setReaderUse(ReaderUse use);

    // The reader program's side: reads this process's clipboard and writes the result to out (see the .cpp).
    static int runReader(const QStringList& arguments, FILE* out);

    // The clipboard as the reader program sees it. Qt's X11 clipboard gives up on an owner that does not
    // answer after a wait of its own (a few seconds) and then hands back empty bytes as if the owner had
    // offered nothing: an empty answer that took givenUpAfter or longer is taken for that, asked again while
    // the app's wait leaves time, and else fails the read. An owner that offers an empty piece does so at
    // once.
    // The same holds for the list of formats the owner offers: an empty list that took givenUpAfter or longer
    // is asked again while the wait leaves time, and else fails the read (the owner never said what it holds,
    // which is not a clipboard without audio).
    struct ReaderClipboard
    {
        QStringList formats;
        std::function<QStringList()> listFormats; // when set, asked instead of taking formats
        std::function<QByteArray(const QString&)> fetch;
        std::chrono::milliseconds givenUpAfter{1000};
    };
    // runReader over that clipboard (tests stand in for an owner with it).
    static int runReader(const QStringList& arguments, const ReaderClipboard& clipboard, FILE* out);
};

// A pasteboard in memory that records every write, for tests.
class FakePasteboard final : public Pasteboard
{
public:
    void setString(const QString& text) override;
    QString string() const override;
    void setItems(const QList<PasteboardItem>& items) override;
    QList<PasteboardItem> items() const override { return items_; }
    // At once, from the items held.
    void read(const QList<PasteboardRule>& rules, qint64 maxBytes, QObject* context, ReadDone done) override;
    int writes() const { return writes_; }

private:
    QList<PasteboardItem> items_;
    int writes_ = 0;
};

} // namespace platform::ui
