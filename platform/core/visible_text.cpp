#include "platform/core/visible_text.h"

#include <QList>
#include <QStringView>

#include <algorithm>

namespace platform {

namespace {

bool drawsNothing(char32_t c)
{
    switch (c) {
    case 0x115F: // Hangul choseong filler
    case 0x1160: // Hangul jungseong filler
    case 0x3164: // Hangul filler
    case 0xFFA0: // halfwidth Hangul filler
    case 0x2800: // Braille pattern blank
        return true;
    default:
        break;
    }
    switch (QChar::category(c)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate: // a lone half of a pair
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return QChar::isSpace(c);
    }
}

} // namespace

bool hasVisibleCharacter(const QString& text)
{
    const auto codePoints = QStringView(text).toUcs4();
    return std::any_of(codePoints.begin(), codePoints.end(),
                       [](uint c) { return !drawsNothing(static_cast<char32_t>(c)); });
}

} // namespace platform
