// The export settings and their stored form, through a real store file reopened as after a restart.
#include "export/export_configuration_store.h"
#include "tests/support/temp_home.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

using namespace OVBasePackage;
using platform::UserDefaults;

namespace {

// Compares two floats exactly through std::equal_to. The table relies on exact equality, because
// load turns a stored length into the same float a literal such as 2.3f gives.
bool same(float a, float b)
{
    return std::equal_to<float>()(a, b);
}

// Each test gets a temporary home. path() names one store file inside it, so a second UserDefaults
// opened on that path reads what the first one wrote, as after a restart.
class ExportConfigurationTest : public ::testing::Test
{
protected:
    QString path() const { return home.file(QStringLiteral("defaults.json")); }
    testing_support::TempHome home;
};

TEST_F(ExportConfigurationTest, DefaultsAndEnumTexts)
{
    const OVExportConfiguration c;
    EXPECT_EQ(c.mode, OVExportMode::video);
    EXPECT_EQ(c.videoQuality, OVExportVideoQuality::original);
    EXPECT_EQ(c.videoFormat, OVExportVideoFormat::mp4);
    EXPECT_EQ(c.audioFormat, OVExportAudioFormat::m4a);
    EXPECT_EQ(c.audioSampleRate, 44100);
    EXPECT_EQ(c.audioBitDepth, 16);
    EXPECT_EQ(c.audioChannels, 2);
    EXPECT_FALSE(c.duck3DB || c.fadeInVideo || c.fadeOutVideo || c.fadeInAudio || c.fadeOutAudio);
    EXPECT_FLOAT_EQ(c.fadeInDuration, 1.0f);
    EXPECT_FLOAT_EQ(c.fadeOutDuration, 1.0f);
    EXPECT_EQ(textValue(ExportType::videoInstagram), QStringLiteral("videoInstagram"));
    EXPECT_EQ(audioFormatFromText(QStringLiteral("mp3")), OVExportAudioFormat::mp3);
    // The text helpers match case-sensitively, so the upper-case "MP3" yields no format rather
    // than mp3.
    EXPECT_EQ(audioFormatFromText(QStringLiteral("MP3")), std::nullopt);
    EXPECT_EQ(exportTypeFromText(QStringLiteral("audio")), ExportType::audio);
}

TEST_F(ExportConfigurationTest, SaveAndReloadThroughAFreshStore)
{
    OVExportConfiguration saved;
    saved.mode = OVExportMode::audio;
    saved.videoQuality = OVExportVideoQuality::compressed;
    saved.videoFormat = OVExportVideoFormat::mov;
    saved.audioFormat = OVExportAudioFormat::wav;
    saved.duck3DB = true;
    saved.fadeInVideo = true;
    saved.fadeOutAudio = true;
    saved.fadeInDuration = 2.3456789f; // more precision than the screen shows
    saved.fadeOutDuration = 0.1f;
    saved.audioSampleRate = 96000; // carried, not stored
    {
        // The store lives in its own scope so that it is destroyed before the file is read back
        // and reopened.
        UserDefaults store(path());
        ExportConfigurationStore::save(saved, store);
    }
    // The keys, in the file as the store writes them.
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    // Eleven keys: mode, video quality, video format, audio format, the duck flag, four fade flags
    // and two fade lengths. Sample rate, bit depth and channel count are not written.
    EXPECT_EQ(json.size(), 11);
    // Keys are the lower-case field names under the "ov.exportconfig." prefix that
    // ExportConfigurationStore::key adds.
    EXPECT_EQ(json.value(QStringLiteral("ov.exportconfig.duck3db")).toBool(), true);
    EXPECT_EQ(json.value(QStringLiteral("ov.exportconfig.videoformat")).toString(), QStringLiteral("mov"));

    UserDefaults reopened(path());
    OVExportConfiguration loaded;
    // The last argument is showExtractAudio. Only when it is true is a stored "audio" mode taken
    // (see the table below).
    ExportConfigurationStore::load(loaded, reopened, true);
    EXPECT_EQ(loaded.mode, OVExportMode::audio);
    EXPECT_EQ(loaded.videoQuality, OVExportVideoQuality::compressed);
    EXPECT_EQ(loaded.videoFormat, OVExportVideoFormat::mov);
    EXPECT_EQ(loaded.audioFormat, OVExportAudioFormat::wav);
    EXPECT_TRUE(loaded.duck3DB);
    EXPECT_TRUE(loaded.fadeInVideo);
    EXPECT_FALSE(loaded.fadeInAudio);
    EXPECT_TRUE(loaded.fadeOutAudio);
    EXPECT_FALSE(loaded.fadeOutVideo);
    // 2.3456789 rounds to the slider's tenth, 2.3, and that exact float is what load puts back.
    EXPECT_EQ(loaded.fadeInDuration, 2.3f); // the tenth its slider shows: the export fades what is shown
    EXPECT_EQ(loaded.fadeOutDuration, 0.1f);
    // The 96000 saved above was never written, so the fresh configuration keeps its default of
    // 44100.
    EXPECT_EQ(loaded.audioSampleRate, 44100);
    EXPECT_EQ(loaded.audioBitDepth, 16);
    EXPECT_EQ(loaded.audioChannels, 2);
}

TEST_F(ExportConfigurationTest, LoadRulesTable)
{
    // Each stored value against a configuration whose fields all differ from the defaults' neighbours.
    struct Case
    {
        const char* key;
        QVariant stored;
        bool showExtractAudio;
        std::function<bool(const OVExportConfiguration&)> expect;
    };
    // Every field starts away from its default, so each case shows whether load replaced it. An
    // unusable value leaves the field as it was, except mode, which becomes video unless the text
    // is "audio" and extract-audio is shown. Flags take only a bool or a number that is exactly 0
    // or 1. A length must be a number from 0 to 10 before rounding. So 9.96 is taken and becomes
    // 10.0, while 10.04 is refused even though it would round to 10.0.
    const Case cases[] = {
        {"mode", {}, true, [](auto& c) { return c.mode == OVExportMode::video; }},
        {"mode", QStringLiteral("audio"), true, [](auto& c) { return c.mode == OVExportMode::audio; }},
        {"mode", QStringLiteral("audio"), false, [](auto& c) { return c.mode == OVExportMode::video; }},
        {"mode", QStringLiteral("other"), true, [](auto& c) { return c.mode == OVExportMode::video; }},
        {"mode", true, true, [](auto& c) { return c.mode == OVExportMode::video; }},
        {"audioformat", QStringLiteral("mp3"), true,
         [](auto& c) { return c.audioFormat == OVExportAudioFormat::mp3; }},
        {"audioformat", QStringLiteral("flac"), true,
         [](auto& c) { return c.audioFormat == OVExportAudioFormat::wav; }},
        {"audioformat", QString(), true, [](auto& c) { return c.audioFormat == OVExportAudioFormat::wav; }},
        {"audioformat", 2, true, [](auto& c) { return c.audioFormat == OVExportAudioFormat::wav; }},
        {"videoquality", QStringLiteral("original"), true,
         [](auto& c) { return c.videoQuality == OVExportVideoQuality::original; }},
        {"videoformat", QStringLiteral("avi"), true,
         [](auto& c) { return c.videoFormat == OVExportVideoFormat::mov; }},
        {"duck3db", false, true, [](auto& c) { return !c.duck3DB; }},
        {"duck3db", QStringLiteral("abc"), true, [](auto& c) { return c.duck3DB; }}, // a text is no bool
        {"duck3db", 0, true, [](auto& c) { return !c.duck3DB; }}, // a number that is 0 or 1 is one
        {"duck3db", 1.0, true, [](auto& c) { return c.duck3DB; }},
        {"fadeinvideo", 0.0, true, [](auto& c) { return !c.fadeInVideo; }},
        {"fadeinvideo", 2, true, [](auto& c) { return c.fadeInVideo; }}, // any other number is not
        {"fadeinvideo", 0.5, true, [](auto& c) { return c.fadeInVideo; }},
        {"fadeinvideo", QStringLiteral("false"), true, [](auto& c) { return c.fadeInVideo; }},
        {"fadeinduration", 3.5, true, [](auto& c) { return same(c.fadeInDuration, 3.5f); }},
        {"fadeinduration", 2, true, [](auto& c) { return same(c.fadeInDuration, 2.0f); }},
        {"fadeinduration", QStringLiteral("3.5"), true, [](auto& c) { return same(c.fadeInDuration, 7.0f); }},
        {"fadeoutduration", true, true, [](auto& c) { return same(c.fadeOutDuration, 7.0f); }},
        // A length the slider cannot show is refused; one between its tenths is taken as the tenth shown.
        {"fadeinduration", 2.26, true, [](auto& c) { return same(c.fadeInDuration, 2.3f); }},
        {"fadeinduration", 9.96, true, [](auto& c) { return same(c.fadeInDuration, 10.0f); }},
        {"fadeinduration", 10.04, true, [](auto& c) { return same(c.fadeInDuration, 7.0f); }}, // past the end
        {"fadeinduration", 0.0, true, [](auto& c) { return same(c.fadeInDuration, 0.0f); }},
        {"fadeinduration", -0.5, true, [](auto& c) { return same(c.fadeInDuration, 7.0f); }},
        {"fadeinduration", 10.5, true, [](auto& c) { return same(c.fadeInDuration, 7.0f); }},
        {"fadeoutduration", 1e9, true, [](auto& c) { return same(c.fadeOutDuration, 7.0f); }},
        {"fadeoutduration", -1e308, true, [](auto& c) { return same(c.fadeOutDuration, 7.0f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " = " << c.stored.toString().toStdString());
        // Removing the file makes each case start from an empty store, so no key from the previous
        // case is still present when this one loads.
        QFile::remove(path());
        {
            UserDefaults store(path());
            const QString key = ExportConfigurationStore::key(c.key);
            // The variant's type picks the setter, so the file holds a JSON string, bool or number
            // exactly as the case wrote it. An empty QVariant writes nothing, which covers the
            // absent-key case.
            switch (c.stored.typeId()) {
            case QMetaType::QString:
                store.setString(key, c.stored.toString());
                break;
            case QMetaType::Bool:
                store.setBool(key, c.stored.toBool());
                break;
            case QMetaType::Int:
                store.setInteger(key, c.stored.toInt());
                break;
            case QMetaType::Double:
                store.setDouble(key, c.stored.toDouble());
                break;
            default:
                break; // nothing stored
            }
        }
        // A fresh store reads the file the scoped one just wrote.
        UserDefaults store(path());
        OVExportConfiguration configuration;
        configuration.mode = OVExportMode::audio;
        configuration.audioFormat = OVExportAudioFormat::wav;
        configuration.videoQuality = OVExportVideoQuality::compressed;
        configuration.videoFormat = OVExportVideoFormat::mov;
        configuration.duck3DB = true;
        configuration.fadeInVideo = true;
        configuration.fadeInDuration = 7.0f;
        configuration.fadeOutDuration = 7.0f;
        // showExtractAudio comes from the case, so the same stored "audio" gives audio mode or
        // video mode.
        ExportConfigurationStore::load(configuration, store, c.showExtractAudio);
        EXPECT_TRUE(c.expect(configuration));
    }
}

} // namespace
