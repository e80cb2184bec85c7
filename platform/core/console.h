#pragma once

#include <QString>
#include <QStringList>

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

    // Replaces where lines go (tests); an empty sink restores stdout and syslog. Returns the previous sink.
    static Sink setSink(Sink sink);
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
