/*
 * Converts each export enumeration to and from its text through a table of names per enum, where
 * the enumerator's underlying value is the position of its text. textValue indexes the table with
 * that value. The *FromText functions scan the table in order and return the first case whose name
 * equals the text, or nothing.
 */
#include "engine/ov_export_configuration.h"

#include <QLatin1String>

namespace OVBasePackage {

namespace {

template <typename Enum, std::size_t N> QString textOf(Enum value, const std::array<const char*, N>& names)
{
    // The enumerator is cast straight to an index, so each table's order must match its enum's
    // declaration order, and only a declared enumerator may be passed.
    return QLatin1String(names[static_cast<std::size_t>(value)]);
}

template <typename Enum, std::size_t N>
std::optional<Enum> fromText(const QString& text, const std::array<const char*, N>& names)
{
    // The comparison is exact and case-sensitive: "mp4" gives case 0 of OVExportVideoFormat, while
    // "MP4" or "" matches nothing and gives nullopt.
    for (std::size_t i = 0; i < N; ++i)
        if (text == QLatin1String(names[i]))
            return static_cast<Enum>(i);
    return std::nullopt;
}

// Each table lists names in declaration order; for example, kAudioFormats[1] is "m4a" for
// OVExportAudioFormat::m4a.
constexpr std::array<const char*, 2> kModes{"video", "audio"};
constexpr std::array<const char*, 2> kQualities{"original", "compressed"};
constexpr std::array<const char*, 2> kVideoFormats{"mp4", "mov"};
constexpr std::array<const char*, 3> kAudioFormats{"wav", "m4a", "mp3"};
constexpr std::array<const char*, 4> kExportTypes{"videoCompressed", "videoOriginal", "videoInstagram",
                                                  "audio"};

} // namespace

QString textValue(OVExportMode value)
{
    return textOf(value, kModes);
}

QString textValue(OVExportVideoQuality value)
{
    return textOf(value, kQualities);
}

QString textValue(OVExportVideoFormat value)
{
    return textOf(value, kVideoFormats);
}

QString textValue(OVExportAudioFormat value)
{
    return textOf(value, kAudioFormats);
}

QString textValue(ExportType value)
{
    return textOf(value, kExportTypes);
}

std::optional<OVExportMode> exportModeFromText(const QString& text)
{
    return fromText<OVExportMode>(text, kModes);
}

std::optional<OVExportVideoQuality> videoQualityFromText(const QString& text)
{
    return fromText<OVExportVideoQuality>(text, kQualities);
}

std::optional<OVExportVideoFormat> videoFormatFromText(const QString& text)
{
    return fromText<OVExportVideoFormat>(text, kVideoFormats);
}

std::optional<OVExportAudioFormat> audioFormatFromText(const QString& text)
{
    return fromText<OVExportAudioFormat>(text, kAudioFormats);
}

std::optional<ExportType> exportTypeFromText(const QString& text)
{
    return fromText<ExportType>(text, kExportTypes);
}

} // namespace OVBasePackage
