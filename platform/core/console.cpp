#include "platform/core/console.h"

#include "platform/core/text_excerpt.h"

#include <QCoreApplication>
#include <QHash>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <syslog.h>
#include <utility>

namespace platform {

namespace {

std::mutex& sinkMutex()
{
    static std::mutex mutex;
    return mutex;
}

Console::Sink& currentSink()
{
    static Console::Sink sink;
    return sink;
}

// Characters that end a line, move the cursor, start a terminal escape, or override the text's direction
// (a name shown backwards), so that a line seen in a terminal or the journal is not the line written.
// The direction marks a translated text may hold (U+200E, U+200F) are left alone.
bool breaksLine(char16_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 ||
           (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

// A line cut to kMaxLineCharacters and escaped.
QString writtenLine(const QString& text)
{
    // Cut before escaping: the escapes of a long line of control characters would grow it first.
    return text.size() <= Console::kMaxLineCharacters
               ? escapedLine(text)
               : escapedLine(textExcerpt(text, Console::kMaxLineCharacters)) +
                     QStringLiteral(" (%1 characters in all)").arg(text.size());
}

// Under sinkMutex().
void writeLocked(Console::Kind kind, const QString& line)
{
    if (auto& sink = currentSink()) {
        sink(kind, line);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    if (kind == Console::Kind::Print) {
        std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    } else {
        static const bool opened = [] {
            openlog("aurivander", LOG_PID, LOG_USER);
            return true;
        }();
        (void)opened;
        syslog(LOG_INFO, "%s", bytes.constData());
    }
}

// The open windows of repeating lines, by kind; under sinkMutex().
struct RepeatWindow
{
    std::int64_t openedMs = 0;
    std::int64_t counted = 0; // lines of the kind within the window after its first
    QString last;             // the last of them, as written ...
    std::int64_t lastMs = 0;  // ... and when it came
};

struct Repeats
{
    QHash<QString, RepeatWindow> windows;
    std::function<std::int64_t()> clock;
    bool wakeAsked = false; // a settle on the event loop is on its way
};

Repeats& repeats()
{
    static Repeats state;
    return state;
}

std::int64_t nowMs(const Repeats& state)
{
    if (state.clock)
        return state.clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void writeCountLocked(const QString& kind, const RepeatWindow& window)
{
    // From the first line of the window to the last counted one, in whole seconds rounded up.
    const std::int64_t seconds = std::max<std::int64_t>(1, (window.lastMs - window.openedMs + 999) / 1000);
    // (One pass over the placeholders: a "%1" inside the last line stays as it is.)
    writeLocked(Console::Kind::Print,
                QStringLiteral("%1 more lines of \"%2\" within %3 s; the last: %4")
                    .arg(QString::number(window.counted), kind, QString::number(seconds), window.last));
}

// Ends the windows whose time has passed (all of them when every is set), writing their counts; under
// sinkMutex().
void settleLocked(bool every)
{
    Repeats& state = repeats();
    if (state.windows.isEmpty())
        return;
    const std::int64_t now = nowMs(state);
    for (auto it = state.windows.begin(); it != state.windows.end();) {
        if (!every && now - it->openedMs < Console::kRepeatWindowMs) {
            ++it;
            continue;
        }
        if (it->counted > 0)
            writeCountLocked(it.key(), *it);
        it = state.windows.erase(it);
    }
}

void emitLine(Console::Kind kind, const QString& text)
{
    const QString line = writtenLine(text);
    std::lock_guard lock(sinkMutex());
    settleLocked(false);
    writeLocked(kind, line);
}

// Once the window has passed, the event loop writes its count even when no other line comes.
void askSettleAfterWindow()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [app] {
            QTimer::singleShot(Console::kRepeatWindowMs + 10, app, [] {
                std::lock_guard lock(sinkMutex());
                repeats().wakeAsked = false;
                settleLocked(false);
                if (!repeats().windows.isEmpty()) {
                    repeats().wakeAsked = true;
                    askSettleAfterWindow();
                }
            });
        },
        Qt::QueuedConnection);
}

} // namespace

void Console::printRepeating(const QString& kind, const QString& line)
{
    const QString written = writtenLine(line);
    bool wake = false;
    {
        std::lock_guard lock(sinkMutex());
        settleLocked(false);
        Repeats& state = repeats();
        auto it = state.windows.find(kind);
        if (it != state.windows.end()) {
            ++it->counted;
            it->last = written;
            it->lastMs = nowMs(state);
            return;
        }
        state.windows.insert(kind, RepeatWindow{nowMs(state), 0, {}});
        writeLocked(Kind::Print, written);
        // (Registered after the state it reads was made, so it runs before that state goes.)
        static const bool countsAtExit = [] { return std::atexit([] { Console::flushRepeats(); }) == 0; }();
        (void)countsAtExit;
        wake = !state.wakeAsked && QCoreApplication::instance();
        state.wakeAsked = state.wakeAsked || wake;
    }
    if (wake)
        askSettleAfterWindow();
}

void Console::flushRepeats()
{
    std::lock_guard lock(sinkMutex());
    settleLocked(true);
}

void Console::forgetRepeats()
{
    std::lock_guard lock(sinkMutex());
    repeats().windows.clear();
}

void Console::setClock(std::function<std::int64_t()> nowMs)
{
    std::lock_guard lock(sinkMutex());
    repeats().clock = std::move(nowMs);
}

void Console::print(const QString& line)
{
    emitLine(Kind::Print, line);
}

void Console::log(const QString& line)
{
    emitLine(Kind::Log, line);
}

Console::Sink Console::setSink(Sink sink)
{
    std::lock_guard lock(sinkMutex());
    repeats().windows.clear();
    return std::exchange(currentSink(), std::move(sink));
}

QString escapedLine(const QString& line)
{
    const auto at = std::find_if(line.begin(), line.end(), [](QChar c) { return breaksLine(c.unicode()); });
    if (at == line.end())
        return line; // the usual case: no copy
    QString escaped = line.left(at - line.begin());
    escaped.reserve(line.size() + 16);
    for (auto it = at; it != line.end(); ++it) {
        const char16_t c = it->unicode();
        if (!breaksLine(c))
            escaped += *it;
        else if (c == u'\n')
            escaped += QLatin1String("\\n");
        else if (c == u'\r')
            escaped += QLatin1String("\\r");
        else if (c == u'\t')
            escaped += QLatin1String("\\t");
        else if (c < 0x100)
            escaped += QStringLiteral("\\x%1").arg(static_cast<int>(c), 2, 16, QLatin1Char('0'));
        else
            escaped += QStringLiteral("\\u{%1}").arg(static_cast<int>(c), 4, 16, QLatin1Char('0'));
    }
    return escaped;
}

namespace {

// The shortest text that reads back as the same Number; magnitudes below 1e-4 or from largeFrom on take the
// exponent form.
template <typename Number> QString formatShortest(Number value, Number largeFrom)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    const Number magnitude = std::fabs(value);
    char buffer[64];
    std::to_chars_result result;
    if (magnitude > Number(0) && (magnitude < Number(1e-4) || magnitude >= largeFrom))
        result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    else
        result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer));
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        // Two exponent digits at least, with a sign: 1e-05, 1e+16.
        QString mantissa = text.left(e);
        QString exponent = text.mid(e + 1);
        QChar sign = QLatin1Char('+');
        if (exponent.startsWith(QLatin1Char('-')) || exponent.startsWith(QLatin1Char('+'))) {
            sign = exponent.at(0);
            exponent.remove(0, 1);
        }
        while (exponent.size() < 2)
            exponent.prepend(QLatin1Char('0'));
        return mantissa + QLatin1Char('e') + sign + exponent;
    }
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

QString formatNumber(double value)
{
    return formatShortest(value, 1e16);
}

QString formatFloat(float value)
{
    return formatShortest(value, 16777216.0f);
}

} // namespace platform
