#pragma once

#include <QString>

namespace OVMicPackage {

// A named effect a model may list. No model of the catalogue lists one yet.
class Effect
{
public:
    explicit Effect(QString effectName);

    QString name;
};

} // namespace OVMicPackage
