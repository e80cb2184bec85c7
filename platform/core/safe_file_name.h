#pragma once

#include <QString>

namespace platform {

// True when `name` can stand as one file-name component of a path the app writes: not empty, not "." or
// "..", no "/" and no NUL, at most 255 bytes in UTF-8. Names from outside (a user's rename, an import, a
// hand-off, a caller's render name) pass this before they touch the file system. Any thread.
bool isSafeFileNameComponent(const QString& name);

} // namespace platform
