#pragma once

#include <QString>

namespace platform {

// The start of text, at most maxCharacters of it, ended by "…" when that is not all of it; a surrogate pair
// is never cut in half. For text from outside (a server's answer, a name from another app) on its way to a
// label, an alert or a console line, where the whole text would cost more to lay out or read than anyone
// can use. Any thread.
QString textExcerpt(const QString& text, qsizetype maxCharacters);

} // namespace platform
