#pragma once

#include "platform/core/label_step.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace OVBasePackage {

// The export choices and their text values (each case's text is its own name). A text that names no case
// gives no value.
enum class OVExportMode { video, audio };
enum class OVExportVideoQuality { original, compressed };
enum class OVExportVideoFormat { mp4, mov };
enum class OVExportAudioFormat { wav, m4a, mp3 };
enum class ExportType { videoCompressed, videoOriginal, videoInstagram, audio };
// The entries of the export action sheet; no text values.
enum class OVExportPresets { quick, original, compressed, duck3db, extractAudio, advanced };

QString textValue(OVExportMode value);
QString textValue(OVExportVideoQuality value);
QString textValue(OVExportVideoFormat value);
QString textValue(OVExportAudioFormat value);
QString textValue(ExportType value);
std::optional<OVExportMode> exportModeFromText(const QString& text);
std::optional<OVExportVideoQuality> videoQualityFromText(const QString& text);
std::optional<OVExportVideoFormat> videoFormatFromText(const QString& text);
std::optional<OVExportAudioFormat> audioFormatFromText(const QString& text);
std::optional<ExportType> exportTypeFromText(const QString& text);

// The choices that govern one export of a produced file. Shared by reference (std::shared_ptr) where the
// screen that edits one and the code that receives it must see the same object. The render reads only
// audioFormat and duck3DB; the sample rate, bit depth and channel count are carried for callers.
class OVExportConfiguration
{
public:
    OVExportMode mode = OVExportMode::video;
    OVExportVideoQuality videoQuality = OVExportVideoQuality::original;
    OVExportVideoFormat videoFormat = OVExportVideoFormat::mp4;
    OVExportAudioFormat audioFormat = OVExportAudioFormat::m4a;
    std::int64_t audioSampleRate = 44100;
    std::int64_t audioBitDepth = 16;
    std::int64_t audioChannels = 2;
    bool duck3DB = false;
    // Fades are chosen in tenths of a second from 0 to 10 s (what their sliders show).
    static constexpr double kMaxFadeSeconds = 10.0;
    static constexpr double kFadeStepSeconds = 0.1;
    // A fade's length as its slider shows it, whatever set it: the tenth inside 0 to kMaxFadeSeconds.
    static float shownFadeSeconds(double seconds)
    {
        return static_cast<float>(platform::onLabelStep(seconds, kFadeStepSeconds, 0.0, kMaxFadeSeconds));
    }
    float fadeInDuration = 1.0f;
    float fadeOutDuration = 1.0f;
    bool fadeInVideo = false;
    bool fadeOutVideo = false;
    bool fadeInAudio = false;
    bool fadeOutAudio = false;
};

} // namespace OVBasePackage
