#pragma once

#include <QString>

namespace platform {

// Names that come from outside the app (a rename, an import, a hand-off request) become one file-name
// component and nothing else, so that every write stays inside the folder it was meant for. Any thread.
class SafeFileName
{
public:
    static constexpr int kMaxBytes = 255;

    // Whether name is one safe component: not empty, not "." or "..", no "/" or NUL, at most 255 UTF-8 bytes.
    static bool isSafeComponent(const QString& name);
    // A safe component made from free text such as a song title: "/" and control characters become "_",
    // blanks at the ends go, and the text is cut at a character boundary to fit 255 bytes. fallback (itself
    // safe) when nothing usable is left, or nothing visible (only zero-width spaces, say).
    static QString fromTitle(const QString& title, const QString& fallback);
};

} // namespace platform
