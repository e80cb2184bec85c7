/*
 * Turns one equaliser band into its JSON object and back. Reading falls back to defaults for
 * missing or mistyped values, and writing always gives all six keys.
 */
#include "controls/ov_preset.h"

namespace OVBasePackage {

namespace {
// A missing key or a value that is not a number reads as 0. For example, "gain": "3" gives 0.
double number(const QJsonObject& band, const char* key)
{
    const QJsonValue value = band.value(QLatin1String(key));
    return value.isDouble() ? value.toDouble() : 0.0;
}
} // namespace

OVPreset OVPreset::fromDictionary(const QJsonObject& band)
{
    OVPreset preset;
    preset.frequency = number(band, "frequency");
    preset.minFrequency = number(band, "minFrequency");
    preset.maxFrequency = number(band, "maxFrequency");
    preset.q = number(band, "q");
    preset.gain = number(band, "gain");
    const QJsonValue enabled = band.value(QLatin1String("enabled"));
    // Unlike the numbers, a missing or non-boolean "enabled" leaves the band on.
    preset.enabled = enabled.isBool() ? enabled.toBool() : true;
    return preset;
}

QJsonObject OVPreset::toDictionary() const
{
    return QJsonObject{{QStringLiteral("frequency"), frequency},
                       {QStringLiteral("minFrequency"), minFrequency},
                       {QStringLiteral("maxFrequency"), maxFrequency},
                       {QStringLiteral("q"), q},
                       {QStringLiteral("gain"), gain},
                       {QStringLiteral("enabled"), enabled}};
}

} // namespace OVBasePackage
