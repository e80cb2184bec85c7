#include "platform/core/safe_file_name.h"

#include "platform/core/visible_text.h"

namespace platform {

bool SafeFileName::isSafeComponent(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    if (name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return false;
    return name.toUtf8().size() <= kMaxBytes;
}

QString SafeFileName::fromTitle(const QString& title, const QString& fallback)
{
    QString name;
    name.reserve(title.size());
    for (const QChar c : title)
        name.append(c == QLatin1Char('/') || c.category() == QChar::Other_Control ? QChar(u'_') : c);
    name = name.trimmed();
    // Cut whole characters (a surrogate pair stays together) until the UTF-8 form fits.
    while (name.toUtf8().size() > kMaxBytes) {
        name.chop(name.size() >= 2 && name.back().isLowSurrogate() ? 2 : 1);
        name = name.trimmed();
    }
    // A title of nothing visible (zero-width spaces, fillers) would list as a blank name.
    return isSafeComponent(name) && hasVisibleCharacter(name) ? name : fallback;
}

} // namespace platform
