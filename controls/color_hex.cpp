/*
 * Converts between colours and hexadecimal text. colorFromHex cleans the text, reads one number
 * with scanHex, then picks RGB or RGBA by the cleaned length and takes each component as one byte
 * of that number, from the highest byte down. hexString goes the other way and rounds each
 * floating-point component to 0–255. accentRed builds its colour through colorFromHex.
 */
#include "controls/color_hex.h"

#include <cmath>

namespace OVBasePackage {

namespace {

// Returns -1 for any character that is not a hexadecimal digit, which is what ends scanning.
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Optional 0x/0X, then hexadecimal digits up to the first other character; nullopt when no digit was read.
std::optional<quint64> scanHex(const QString& text)
{
    // The prefix is skipped only when a hex digit follows it, so "0x" alone or "0xG" reads the
    // leading 0, stops at 'x' and yields 0.
    qsizetype i = 0;
    if (text.size() > 2 && text.at(0) == QLatin1Char('0') &&
        (text.at(1) == QLatin1Char('x') || text.at(1) == QLatin1Char('X')) && hexDigit(text.at(2)) >= 0)
        i = 2;
    quint64 value = 0;
    bool any = false;
    for (; i < text.size(); ++i) {
        const int digit = hexDigit(text.at(i));
        if (digit < 0)
            break;
        any = true;
        // Past 16 digits the value saturates at UINT64_MAX instead of wrapping; the length check
        // later rejects such text anyway.
        value = value > (UINT64_MAX >> 4) ? UINT64_MAX : (value << 4) | static_cast<quint64>(digit);
    }
    return any ? std::optional<quint64>(value) : std::nullopt;
}

long componentText(float component)
{
    // Example: 0.5 × 255 = 127.5, which lround rounds away from zero to 128, printed as "80".
    return std::lround(component * 255.0f);
}

} // namespace

std::optional<QColor> colorFromHex(const QString& hex)
{
    QString cleaned = hex.trimmed();
    cleaned.remove(QLatin1Char('#'));
    const qsizetype length = cleaned.size();
    const std::optional<quint64> number = scanHex(cleaned);
    if (!number)
        return std::nullopt;
    const quint64 v = *number;
    const auto byte = [v](int shift) { return static_cast<int>((v >> shift) & 0xFF); };
    // Example: "0x123456" has eight characters, so its value 0x123456 is read as RRGGBBAA: red
    // 0x00, green 0x12, blue 0x34, alpha 0x56.
    if (length == 8)
        return QColor(byte(24), byte(16), byte(8), byte(0));
    if (length == 6)
        return QColor(byte(16), byte(8), byte(0));
    return std::nullopt;
}

std::optional<QString> hexString(const QColor& color, bool includingAlpha)
{
    // Colours held as HSV, HSL or CMYK give no text; they are not converted first.
    if (color.spec() != QColor::Rgb && color.spec() != QColor::ExtendedRgb)
        return std::nullopt;
    const long r = componentText(color.redF());
    const long g = componentText(color.greenF());
    const long b = componentText(color.blueF());
    const long a = componentText(color.alphaF());
    if (includingAlpha)
        return QString::asprintf("%02lX%02lX%02lX%02lX", r, g, b, a);
    return QString::asprintf("%02lX%02lX%02lX", r, g, b);
}

QColor accentRed()
{
    // Dereferencing is sound because the literal is six hex digits, which always parse.
    return *colorFromHex(QStringLiteral("C42C17"));
}

} // namespace OVBasePackage
