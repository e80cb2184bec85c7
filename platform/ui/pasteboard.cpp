/*
 * Reads and writes the desktop clipboard and an in-memory fake, both picking a rule and gathering
 * its pieces through readPasteboard. Several items share one clipboard entry: item k ≥ 1 carries
 * its index in a format suffix, and items() and readPasteboard decode it. SystemPasteboard::read
 * reads in place or starts a ReaderRun, which runs a separate reader process and parses its
 * standard output as it arrives. runReader is that process's side: it polls the clipboard until a
 * deadline and writes the header-and-bytes answer. Reader settings are process-wide, set through
 * static setters.
 */
#include "platform/ui/pasteboard.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <map>
#include <memory>

namespace platform::ui {

namespace {
// The single format FakePasteboard's setString and string use.
const QString kText = QStringLiteral("text/plain");
// Suffix, followed by the item index, on every format of item k ≥ 1.
const QString kItemParameter = QStringLiteral(";x-aur-item=");

// The reader program's answer on its standard output, in this order:
//   "rule <n>\n" (n: the chosen rule, -1 for none) or "error <text>\n";
//   for each piece: "piece <length>\n" and its bytes;
//   "end\n".
constexpr qsizetype kMaxHeaderBytes = 1024;

// Process-wide reader configuration; a timeout of 0 stands for kReadTimeoutMs, and Auto picks by
// platform.
struct ReaderSettings
{
    QString program; // empty: the default
    QStringList leadingArguments;
    int timeoutMs = 0;
    SystemPasteboard::ReaderUse use = SystemPasteboard::ReaderUse::Auto;
};

// Function-local static, built on first use.
ReaderSettings& readerSettings() // main thread
{
    static ReaderSettings settings;
    return settings;
}

QString defaultReader()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/aurivander-paste-reader");
}

// Each rule becomes one argument that runReader splits at the last '=' and at commas: present {a,
// b} with read c gives "a,b=c".
void encodeRules(const QList<PasteboardRule>& rules, QStringList& arguments)
{
    for (const PasteboardRule& rule : rules)
        arguments.append(rule.present.join(QLatin1Char(',')) + QLatin1Char('=') + rule.read);
}

// Where another program's clipboard is read in a process of our own. On X11 any client may ask the owner;
// on Wayland a client without a focused window is given no clipboard, so there it is read in place.
bool readerPlatform()
{
    // "xcb" is Qt's X11 platform name; only there does Auto use the reader program.
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// One run of the reader program, from start to its answer; deletes itself. Main thread.
class ReaderRun final : public QObject
{
public:
    // context is held by a QPointer, so done is skipped once context is destroyed.
    ReaderRun(qint64 maxBytes, QObject* context, Pasteboard::ReadDone done)
        : maxBytes_(maxBytes), context_(context), done_(std::move(done))
    {
    }

    // Argument order is leading arguments, --wait-ms, the byte bound, then one per rule, matching
    // what runReader parses.
    void start(const QList<PasteboardRule>& rules)
    {
        const ReaderSettings& settings = readerSettings();
        const int timeoutMs = settings.timeoutMs > 0 ? settings.timeoutMs : SystemPasteboard::kReadTimeoutMs;
        QStringList arguments = settings.leadingArguments;
        // The reader waits for the owner as long as this run waits for the reader, not as long as Qt would.
        arguments.append(QStringLiteral("--wait-ms=%1").arg(timeoutMs));
        arguments.append(QString::number(maxBytes_));
        encodeRules(rules, arguments);
        // Output is parsed as it arrives, so an oversized answer is cut off before the process
        // ends.
        connect(&process_, &QProcess::readyReadStandardOutput, this, &ReaderRun::take);
        // Reads any last output, then succeeds only if an "end" line completed the answer; if
        // finish already ran, it returns at once.
        connect(&process_, &QProcess::finished, this, [this] {
            take();
            finish(complete_ ? QString() : QStringLiteral("the clipboard reader ended without an answer"));
        });
        // Only a failed start ends the run here; a crash comes through finished.
        connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                finish(QStringLiteral("the clipboard reader %1 cannot be started").arg(process_.program()));
        });
        // Bounds the whole run; the timer belongs to this object, so deleting the run after finish
        // also cancels it.
        QTimer::singleShot(timeoutMs, this, [this, timeoutMs] {
            finish(QStringLiteral("the program that holds the clipboard did not hand it over within %1 s")
                       .arg(timeoutMs / 1000.0));
        });
        // The reader's stderr passes through to ours, leaving stdout for the answer alone.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.setReadChannel(QProcess::StandardOutput);
        process_.start(settings.program.isEmpty() ? defaultReader() : settings.program, arguments,
                       QIODevice::ReadOnly);
    }

private:
    // Takes what the reader wrote so far; never holds more than one header and the pieces within the bound.
    void take()
    {
        // Acts as a small state machine: left_ > 0 means inside a piece's bytes, otherwise a
        // header line is expected.
        while (!finished_ && !complete_) {
            if (left_ > 0) {
                // Reads at most 1 MiB and at most what the piece still lacks: a 3000000-byte piece
                // comes as 1048576, 1048576 and 902848.
                const QByteArray bytes = process_.read(std::min<qint64>(left_, 1 << 20));
                // Nothing buffered yet; the next readyRead resumes here.
                if (bytes.isEmpty())
                    return;
                result_.pieces.last() += bytes;
                left_ -= bytes.size();
                continue;
            }
            if (!process_.canReadLine()) {
                // A partial header longer than the bound can never become valid, so buffering
                // stops.
                if (process_.bytesAvailable() > kMaxHeaderBytes)
                    finish(QStringLiteral("the clipboard reader's answer is garbled"));
                return;
            }
            const QByteArray line = process_.readLine(kMaxHeaderBytes).trimmed();
            if (line.startsWith("rule ")) {
                result_.rule = line.mid(5).toInt();
            } else if (line.startsWith("error ")) {
                result_.error = QString::fromUtf8(line.mid(6));
            } else if (line.startsWith("piece ")) {
                bool ok = false;
                const qint64 length = line.mid(6).toLongLong(&ok);
                if (!ok || length < 0) {
                    finish(QStringLiteral("the clipboard reader's answer is garbled"));
                    return;
                }
                // Declared lengths are summed before any body arrives: with a bound of 100, pieces
                // of 60 and 50 fail at the second header.
                total_ += length;
                if (total_ > maxBytes_) {
                    finish(QStringLiteral("the pasted data is larger than %1 bytes").arg(maxBytes_));
                    return;
                }
                result_.pieces.append(QByteArray()); // grows as bytes come, not by what the header claims
                left_ = length;
            } else if (line == "end") {
                // The answer is complete; the parsed rule, error and pieces go to done.
                complete_ = true;
                finish({});
                return;
            } else {
                finish(QStringLiteral("the clipboard reader's answer is garbled"));
                return;
            }
        }
    }

    void finish(const QString& error)
    {
        // finish can be reached from the timer, finished, errorOccurred and take; only the first
        // call acts.
        if (finished_)
            return;
        finished_ = true;
        if (!error.isEmpty()) {
            // An error discards any partial pieces and rule, so the caller sees rule -1 with the
            // message.
            result_ = PasteboardRead();
            result_.error = error;
        }
        if (process_.state() != QProcess::NotRunning) {
            // Disconnected first so the kill's finished and error signals reach no handler of this
            // run.
            process_.disconnect(this);
            process_.kill();
            process_.waitForFinished(1000); // reaped: it was killed
        }
        // done is skipped once context is destroyed.
        if (context_ && done_)
            done_(result_);
        // Deferred deletion, since finish may run inside one of process_'s signals.
        deleteLater();
    }

    const qint64 maxBytes_;
    QPointer<QObject> context_;
    Pasteboard::ReadDone done_;
    QProcess process_;
    PasteboardRead result_;
    qint64 total_ = 0;
    qint64 left_ = 0;
    bool complete_ = false;
    bool finished_ = false;
};

} // namespace

// Groups the offered formats by base type and item index, picks the first rule any of whose
// present types is offered, then fetches that rule's read type item by item.
PasteboardRead readPasteboard(const QStringList& formats,
                              const std::function<std::optional<QByteArray>(const QString&)>& data,
                              const QList<PasteboardRule>& rules, qint64 maxBytes)
{
    PasteboardRead read;
    static const QRegularExpression itemFormat(QStringLiteral("^(.*);x-aur-item=(\\d+)$"));
    // The formats of each base type, by item index.
    std::map<QString, std::map<qsizetype, QString>> byType;
    for (const QString& format : formats) {
        const auto match = itemFormat.match(format);
        if (!match.hasMatch()) {
            // A format without the suffix belongs to item 0.
            byType[format][0] = format;
            continue;
        }
        // An index is trusted only as far as the entry holds formats: items are written without gaps, so a
        // larger one is foreign.
        bool ok = false;
        const qsizetype index = match.captured(2).toLongLong(&ok);
        // With 3 formats on offer, "x;x-aur-item=7" is dropped because 7 ≥ 3; a suffix of 0 is
        // dropped as well, since item 0 is never written with one.
        if (ok && index > 0 && index < formats.size())
            byType[match.captured(1)][index] = format;
    }
    // The outer loop stops at the first rule with a match; its inner loop may set the same index
    // more than once.
    for (qsizetype r = 0; r < rules.size() && read.rule < 0; ++r)
        for (const QString& type : rules[r].present)
            if (byType.count(type))
                read.rule = static_cast<int>(r);
    if (read.rule < 0)
        return read;
    qint64 total = 0;
    const auto pieces = byType.find(rules[read.rule].read);
    // The chosen rule's read type may be absent: the result keeps the rule with no pieces and no
    // error.
    if (pieces == byType.end())
        return read;
    // std::map orders by index, so pieces come in item order; items without the type add no piece.
    for (const auto& [index, format] : pieces->second) {
        std::optional<QByteArray> fetched = data(format);
        if (!fetched) {
            read.pieces.clear();
            read.error = QStringLiteral("the program that holds the clipboard did not hand it over");
            return read;
        }
        QByteArray piece = std::move(*fetched);
        total += piece.size();
        // Checked after each fetch, so no further format is fetched once the bound is passed.
        if (total > maxBytes) {
            read.pieces.clear();
            read.error = QStringLiteral("the pasted data is larger than %1 bytes").arg(maxBytes);
            return read;
        }
        read.pieces.append(std::move(piece));
    }
    return read;
}

namespace {

// What clipboard holds now under rules, read in this process.
PasteboardRead readClipboard(QClipboard* clipboard, const QList<PasteboardRule>& rules, qint64 maxBytes)
{
    // No clipboard or no data gives the default result: rule -1, no pieces, no error.
    const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
    if (!mime)
        return {};
    // In process every format's bytes are at hand, so a fetch here never reports a missing answer.
    return readPasteboard(
        mime->formats(), [mime](const QString& format) { return std::optional(mime->data(format)); }, rules,
        maxBytes);
}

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
    // QClipboard takes ownership of the QMimeData.
    auto* mime = new QMimeData();
    for (qsizetype k = 0; k < items.size(); ++k) {
        for (auto it = items[k].cbegin(); it != items[k].cend(); ++it) {
            // Two items with text/plain become "text/plain" and "text/plain;x-aur-item=1".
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
    // std::map orders by index, so the list below is rebuilt in item order.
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
        // Gaps are filled with empty items: data under index 2 alone yields an empty item at index
        // 1.
        while (out.size() < index)
            out.append(PasteboardItem());
        out.append(item);
    }
    return out;
}

void SystemPasteboard::read(const QList<PasteboardRule>& rules, qint64 maxBytes, QObject* context,
                            ReadDone done)
{
    auto* clipboard = QGuiApplication::clipboard();
    const ReaderUse use = readerSettings().use;
    // In place with no clipboard, with Never, or with Auto off X11 or when this process owns the
    // clipboard; Always sends every read to the reader.
    const bool inPlace = !clipboard || use == ReaderUse::Never ||
                         (use == ReaderUse::Auto && (!readerPlatform() || clipboard->ownsClipboard()));
    if (!inPlace) {
        (new ReaderRun(maxBytes, context, std::move(done)))->start(rules);
        return;
    }
    // This process's own clipboard: nothing to wait for.
    const PasteboardRead read = readClipboard(clipboard, rules, maxBytes);
    // Here done runs synchronously, before read returns.
    if (context && done)
        done(read);
}

void SystemPasteboard::setReader(const QString& program, const QStringList& leadingArguments)
{
    readerSettings().program = program;
    // Restoring the default also drops the leading arguments.
    readerSettings().leadingArguments = program.isEmpty() ? QStringList() : leadingArguments;
}

void SystemPasteboard::setReadTimeout(int milliseconds)
{
    readerSettings().timeoutMs = milliseconds;
}

void SystemPasteboard::setReaderUse(ReaderUse use)
{
    readerSettings().use = use;
}

// Fetching goes through Qt on every call, so each retry asks the owner again; without data both
// callbacks stay unset and the answer is rule -1 with no pieces.
int SystemPasteboard::runReader(const QStringList& arguments, FILE* out)
{
    auto* clipboard = QGuiApplication::clipboard();
    const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
    ReaderClipboard seen;
    if (mime) {
        seen.listFormats = [mime] { return mime->formats(); };
        seen.fetch = [mime](const QString& format) { return mime->data(format); };
    }
    return runReader(arguments, seen, out);
}

int SystemPasteboard::runReader(const QStringList& arguments, const ReaderClipboard& clipboard, FILE* out)
{
    // Returns whether every byte was written.
    const auto write = [out](const QByteArray& bytes) {
        return std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), out) ==
               static_cast<size_t>(bytes.size());
    };
    // [--wait-ms=N] MAX_BYTES PRESENT,PRESENT=READ ...
    QStringList rest = arguments;
    bool ok = true;
    int waitMs = kReadTimeoutMs;
    const QString waitOption = QStringLiteral("--wait-ms=");
    // --wait-ms is optional but is recognised only as the first argument.
    if (!rest.isEmpty() && rest.first().startsWith(waitOption))
        waitMs = rest.takeFirst().mid(waitOption.size()).toInt(&ok);
    bool sized = false;
    // A missing bound reads as an empty string and fails the parse.
    const qint64 maxBytes = rest.value(0).toLongLong(&sized);
    // Even a usage error is written in the answer's form, so ReaderRun gets a parseable error;
    // exit code 2 marks it.
    if (!ok || waitMs <= 0 || !sized || maxBytes < 0) {
        write("error the clipboard reader was called wrongly\nend\n");
        return 2;
    }
    QList<PasteboardRule> rules;
    for (const QString& rule : rest.mid(1)) {
        const qsizetype equals = rule.lastIndexOf(QLatin1Char('='));
        // "a,b=c" gives present {a, b} and read c.
        rules.append({rule.left(equals).split(QLatin1Char(','), Qt::SkipEmptyParts), rule.mid(equals + 1)});
    }
    using Clock = std::chrono::steady_clock;
    // One deadline covers listing the formats and every fetch.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    bool gaveUp = false;
    PasteboardRead read;
    // Used as is when listFormats is unset.
    QStringList formats = clipboard.formats;
    while (clipboard.listFormats) {
        const Clock::time_point asked = Clock::now();
        formats = clipboard.listFormats();
        const Clock::time_point answered = Clock::now();
        // A non-empty list ends the loop, and so does an empty one that came fast: with
        // givenUpAfter at 1000 ms, an empty list in 50 ms is taken as empty, while one after 3 s
        // is asked again.
        if (!formats.isEmpty() || answered - asked < clipboard.givenUpAfter)
            break;
        if (answered >= deadline) {
            read.error = QStringLiteral("the program that holds the clipboard did not say what it holds "
                                        "within %1 s")
                             .arg(waitMs / 1000.0);
            break;
        }
    }
    // Without fetch the result stays rule -1 with no pieces.
    if (clipboard.fetch && read.error.isEmpty())
        read = readPasteboard(
            formats,
            [&](const QString& format) -> std::optional<QByteArray> {
                for (;;) {
                    const Clock::time_point asked = Clock::now();
                    QByteArray bytes = clipboard.fetch(format);
                    const Clock::time_point answered = Clock::now();
                    // Same rule per format: fast empty bytes are a real empty piece, slow ones are
                    // asked again until the deadline.
                    if (!bytes.isEmpty() || answered - asked < clipboard.givenUpAfter)
                        return bytes;
                    if (answered >= deadline) {
                        gaveUp = true;
                        return std::nullopt;
                    }
                }
            },
            rules, maxBytes);
    // A timed-out fetch replaces readPasteboard's message with one naming the wait.
    if (gaveUp)
        read.error = QStringLiteral("the program that holds the clipboard did not hand it over within %1 s")
                         .arg(waitMs / 1000.0);
    if (!read.error.isEmpty()) {
        // Newlines become spaces because ReaderRun reads the error as a single header line.
        write("error " + read.error.toUtf8().replace('\n', ' ') + "\nend\n");
        std::fflush(out);
        return 1;
    }
    // After the first failed write, && stops all further writes.
    bool written = write("rule " + QByteArray::number(read.rule) + '\n');
    for (const QByteArray& piece : read.pieces)
        written = written && write("piece " + QByteArray::number(piece.size()) + '\n') && write(piece);
    written = written && write("end\n") && std::fflush(out) == 0;
    // Exit 0 only when every write and the flush succeeded.
    return written ? 0 : 1;
}

void FakePasteboard::read(const QList<PasteboardRule>& rules, qint64 maxBytes, QObject* context,
                          ReadDone done)
{
    QStringList formats;
    std::map<QString, QByteArray> data;
    // Formats are encoded as setItems would, so readPasteboard decodes them the same way.
    for (qsizetype k = 0; k < items_.size(); ++k)
        for (auto it = items_[k].cbegin(); it != items_[k].cend(); ++it) {
            const QString format = k == 0 ? it.key() : it.key() + kItemParameter + QString::number(k);
            formats.append(format);
            data[format] = it.value();
        }
    const PasteboardRead read = readPasteboard(
        formats, [&data](const QString& format) { return std::optional(data[format]); }, rules, maxBytes);
    if (context && done)
        done(read);
}

void FakePasteboard::setString(const QString& text)
{
    // Replaces all items with one item holding the UTF-8 text.
    items_ = {PasteboardItem{{kText, text.toUtf8()}}};
    // Each setString and setItems counts as one write.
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
