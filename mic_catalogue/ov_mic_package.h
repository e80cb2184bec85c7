#pragma once

#include <QString>

namespace OVMicPackage {

// The package's own marker record; it carries nothing the catalogue uses.
struct OVMicPackage
{
    QString text = QStringLiteral("Hello, World!");
};

} // namespace OVMicPackage
