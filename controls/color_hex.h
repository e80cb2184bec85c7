#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace OVBasePackage {

// A colour from hexadecimal text: white space around it and every "#" in it are dropped, then six digits
// (RRGGBB) or eight (RRGGBBAA) are read. The length counts every remaining character, while the number is
// read like a hexadecimal scanner reads it (optional 0x, then digits up to the first other character), so
// "12345G" is #012345 and "0x1234" is #001234. Nothing readable, or another length: no colour.
std::optional<QColor> colorFromHex(const QString& hex);

// Upper-case RRGGBB, or RRGGBBAA with the alpha. A colour not held as RGB components has no such text.
std::optional<QString> hexString(const QColor& color, bool includingAlpha = false);

// The maker's accent, #C42C17, opaque.
QColor accentRed();

} // namespace OVBasePackage
