#include "export/export_configuration_store.h"

#include <cmath>

namespace OVBasePackage {

using platform::UserDefaults;

namespace {

template <typename Enum>
void loadEnum(Enum& field, const UserDefaults& store, const QString& key,
              std::optional<Enum> (*fromText)(const QString&))
{
    const auto text = store.stringValue(key);
    if (!text || text->isEmpty())
        return;
    if (const auto value = fromText(*text))
        field = *value;
}

// A boolean, or a number that stands for one exactly (0 or 1, as another writer may have stored it); any
// other value, a text included, is no boolean.
void loadBool(bool& field, const UserDefaults& store, const QString& key)
{
    if (const auto value = store.boolValue(key)) {
        field = *value;
        return;
    }
    if (const auto number = store.integerValue(key); number && (*number == 0 || *number == 1))
        field = *number == 1;
}

// A fade's length as its slider shows it (tenths of a second); a stored number that is not a finite length
// the slider can show is no length.
void loadFadeSeconds(float& field, const UserDefaults& store, const QString& key)
{
    const auto value = store.doubleValue(key);
    if (!value || !std::isfinite(*value) || *value < 0.0 || *value > OVExportConfiguration::kMaxFadeSeconds)
        return;
    field = OVExportConfiguration::shownFadeSeconds(*value);
}

} // namespace

void ExportConfigurationStore::save(const OVExportConfiguration& c, UserDefaults& store)
{
    store.setString(key("mode"), textValue(c.mode));
    store.setString(key("videoquality"), textValue(c.videoQuality));
    store.setString(key("videoformat"), textValue(c.videoFormat));
    store.setString(key("audioformat"), textValue(c.audioFormat));
    store.setBool(key("fadeinaudio"), c.fadeInAudio);
    // A float widened to a double reads back as the same float.
    store.setDouble(key("fadeinduration"), static_cast<double>(c.fadeInDuration));
    store.setBool(key("fadeinvideo"), c.fadeInVideo);
    store.setBool(key("fadeoutaudio"), c.fadeOutAudio);
    store.setDouble(key("fadeoutduration"), static_cast<double>(c.fadeOutDuration));
    store.setBool(key("fadeoutvideo"), c.fadeOutVideo);
    store.setBool(key("duck3db"), c.duck3DB);
}

void ExportConfigurationStore::load(OVExportConfiguration& c, const UserDefaults& store,
                                    bool showExtractAudio)
{
    const auto mode = store.stringValue(key("mode"));
    c.mode = mode && *mode == QLatin1String("audio") && showExtractAudio ? OVExportMode::audio
                                                                         : OVExportMode::video;
    loadEnum(c.videoQuality, store, key("videoquality"), videoQualityFromText);
    loadEnum(c.videoFormat, store, key("videoformat"), videoFormatFromText);
    loadEnum(c.audioFormat, store, key("audioformat"), audioFormatFromText);
    loadBool(c.duck3DB, store, key("duck3db"));
    loadBool(c.fadeInVideo, store, key("fadeinvideo"));
    loadBool(c.fadeInAudio, store, key("fadeinaudio"));
    loadBool(c.fadeOutVideo, store, key("fadeoutvideo"));
    loadBool(c.fadeOutAudio, store, key("fadeoutaudio"));
    loadFadeSeconds(c.fadeInDuration, store, key("fadeinduration"));
    loadFadeSeconds(c.fadeOutDuration, store, key("fadeoutduration"));
}

} // namespace OVBasePackage
