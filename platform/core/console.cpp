#include "platform/core/console.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <utility>
#include <syslog.h>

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

void emitLine(Console::Kind kind, const QString& line)
{
    std::lock_guard lock(sinkMutex());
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

} // namespace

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
    return std::exchange(currentSink(), std::move(sink));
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
