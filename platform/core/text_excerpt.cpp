/*
 * Cuts text to a budget of UTF-16 units and marks the cut with an ellipsis.
 */
#include "platform/core/text_excerpt.h"

#include <algorithm>

namespace platform {

QString textExcerpt(const QString& text, qsizetype maxCharacters)
{
    if (text.size() <= maxCharacters)
        return text;
    qsizetype kept = std::max<qsizetype>(0, maxCharacters);
    // A trailing high surrogate is dropped so its pair stays whole: "ab😀" with limit 3 gives
    // "ab…".
    if (kept > 0 && text.at(kept - 1).isHighSurrogate())
        --kept;
    return text.left(kept) + QStringLiteral("…");
}

} // namespace platform
