#pragma once

#include <QString>

namespace platform {

// Whether text shows anything at all: one character that is not a blank, a control or format character
// (zero-width spaces and joiners, direction marks), a combining mark on its own, or one of the fillers that
// draw as nothing (Hangul fillers, the blank Braille pattern). A name without one would show as a blank row,
// and is refused like an empty one. Any thread.
bool hasVisibleCharacter(const QString& text);

} // namespace platform
