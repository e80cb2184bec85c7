#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace platform {

// The app's two kinds of console output: plain lines on standard output, and lines for the system log
// (syslog, so the journal keeps them). Lines carry no level. Every line is one line: control characters in
// it (a name taken from a link may hold a newline or a terminal escape) are written escaped (see
// escapedLine), and at most kMaxLineCharacters long before that: a longer one (a server's message of
// megabytes) is cut to its start, with "…" and the whole length after it. Any thread except the audio thread.
class Console
{
public:
    static constexpr qsizetype kMaxLineCharacters = 2000;

    enum class Kind { Print, Log };
    using Sink = std::function<void(Kind, const QString&)>;

    static void print(const QString& line);
    static void log(const QString& line);
    // Items joined by single spaces, as a printed line with several items is.
    static void print(const QStringList& items) { print(items.join(QLatin1Char(' '))); }
    static void log(const QStringList& items) { log(items.join(QLatin1Char(' '))); }

    // A printed line of a kind that can come in floods (one per refused request from outside): the first
    // line of a kind is written and opens a window of kRepeatWindowMs; the lines of that kind within it are
    // counted, not written, and once the window has ended one line says how many there were, with the last
    // of them. That line comes with the next console line written after the window, or from the main
    // thread's event loop when the application has one; the next line of the kind after it opens a new
    // window. kind is a short name of what the lines say ("hand-over refused").
    static constexpr std::int64_t kRepeatWindowMs = 10000;
    static void printRepeating(const QString& kind, const QString& line);
    // Writes the count of every window that has counted lines, ended or not (at exit; tests).
    static void flushRepeats();
    // Closes every window unwritten: the next line of each kind is written (tests, between cases).
    static void forgetRepeats();

    // Replaces where lines go (tests); an empty sink restores stdout and syslog. Returns the previous sink.
    // Counted repeats are forgotten unwritten: the new sink starts with no window open.
    static Sink setSink(Sink sink);
    // Replaces the clock the repeat windows are measured on (monotonic milliseconds; tests); empty restores
    // the steady clock.
    static void setClock(std::function<std::int64_t()> nowMs);
};

// line with each character that could break or forge a console line written as an escape: a newline as
// "\\n", a carriage return as "\\r", a tab as "\\t", other control characters as "\\xHH" and the line and
// paragraph separators and the direction embeddings, overrides and isolates as "\\u{HHHH}". Every other
// character stays as it is.
QString escapedLine(const QString& line);

// A number as the app prints it: the shortest text that reads back as the same double, with ".0" on whole
// numbers ("90.0", "1.0", "0.05", "1e-05", "inf", "nan").
QString formatNumber(double value);
// The same for a float: its own shortest text, not that of the double it widens to ("349.6", not
// "349.6000061035156").
QString formatFloat(float value);

} // namespace platform
