#pragma once

#include <QJsonObject>

namespace OVBasePackage {

// One equaliser band as a preset file stores it. Frequencies in hertz, gain in dB (0 = flat).
struct OVPreset
{
    double frequency = 0.0;
    double minFrequency = 0.0;
    double maxFrequency = 0.0;
    double q = 0.0;
    double gain = 0.0;
    bool enabled = true;

    // A band object of a preset file: each number is taken when present and a number (else 0), "enabled" when
    // present and a boolean (else true); other keys are ignored.
    static OVPreset fromDictionary(const QJsonObject& band);
    QJsonObject toDictionary() const;
};

} // namespace OVBasePackage
