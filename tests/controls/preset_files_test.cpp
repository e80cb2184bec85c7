// Preset files: their exact shape on disk, the rules for reading what is found in the folder, and the writes.
#include "controls/ov_preset_struct.h"
#include "platform/core/app_paths.h"
#include "tests/support/console_capture.h"
#include "tests/support/planted_files.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <thread>

using namespace OVBasePackage;

namespace {

QString write(const QString& name, const QByteArray& content)
{
    const QString path = OVPresetStruct::presetsFolder() + QLatin1Char('/') + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
}

QStringList folderFiles()
{
    return QDir(OVPresetStruct::presetsFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

TEST(PresetFiles, ASavedPresetIsPrettyJsonInAnUpperCaseUuidFile)
{
    testing_support::TempHome home;
    OVPresetStruct preset;
    preset.name = QStringLiteral("Voice");
    preset.filterSet = {OVPreset{90.0, 0.0, 0.0, 0.8, -3.5, true},
                        OVPreset{350.5, 20.0, 800.0, 1.25, 6.0, false}};
    ASSERT_TRUE(preset.save());

    ASSERT_TRUE(preset.fileUrl.has_value());
    const QFileInfo info(*preset.fileUrl);
    EXPECT_EQ(info.absolutePath(), platform::AppPaths::documents() + QStringLiteral("/presets"));
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.preset$"))
                    .match(info.fileName())
                    .hasMatch())
        << info.fileName().toStdString();

    QFile file(*preset.fileUrl);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.contains("\n    \"name\": \"Voice\"")) << bytes.toStdString(); // pretty-printed
    const QJsonObject top = QJsonDocument::fromJson(bytes).object();
    EXPECT_EQ(top.keys(), (QStringList{"name", "presets"}));
    const QJsonArray bands = top.value(QStringLiteral("presets")).toArray();
    ASSERT_EQ(bands.size(), 2);
    const QJsonObject second = bands.at(1).toObject();
    EXPECT_EQ(second.keys(),
              (QStringList{"enabled", "frequency", "gain", "maxFrequency", "minFrequency", "q"}));
    EXPECT_EQ(second.value(QStringLiteral("frequency")).toDouble(), 350.5);
    EXPECT_EQ(second.value(QStringLiteral("minFrequency")).toDouble(), 20.0);
    EXPECT_EQ(second.value(QStringLiteral("maxFrequency")).toDouble(), 800.0);
    EXPECT_EQ(second.value(QStringLiteral("q")).toDouble(), 1.25);
    EXPECT_EQ(second.value(QStringLiteral("gain")).toDouble(), 6.0);
    EXPECT_TRUE(second.value(QStringLiteral("enabled")).isBool());
    EXPECT_FALSE(second.value(QStringLiteral("enabled")).toBool());

    // Read back through the folder: the same values.
    const auto all = OVPresetStruct::allPresets();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->name, QStringLiteral("Voice"));
    ASSERT_EQ(all[0]->filterSet.size(), 2u);
    EXPECT_EQ(all[0]->filterSet[0].gain, -3.5);
    EXPECT_EQ(all[0]->filterSet[1].frequency, 350.5);
    EXPECT_FALSE(all[0]->filterSet[1].enabled);
}

TEST(PresetFiles, SavingTwiceAndRenamingRewriteTheOneFile)
{
    testing_support::TempHome home;
    OVPresetStruct preset;
    preset.name = QStringLiteral("First");
    ASSERT_TRUE(preset.save());
    const QString path = *preset.fileUrl;
    ASSERT_TRUE(preset.save());
    preset.name = QStringLiteral("Renamed");
    ASSERT_TRUE(preset.save());
    EXPECT_EQ(*preset.fileUrl, path);
    EXPECT_EQ(folderFiles(), QStringList{QFileInfo(path).fileName()});
    EXPECT_EQ(OVPresetStruct::fromFile(path)->name, QStringLiteral("Renamed"));

    // A second new preset gets a file of its own.
    OVPresetStruct other;
    ASSERT_TRUE(other.save());
    EXPECT_NE(*other.fileUrl, path);
    EXPECT_EQ(folderFiles().size(), 2);
}

// A rename rewrites only the name of a preset read whole, keeping every field the app does not know (at the
// top and in the bands); what the app could not read whole, a preset deleted meanwhile and a link in the
// folder are refused with a reason and left exactly as they are.
TEST(PresetFiles, RenameChangesOnlyTheNameOfAPresetReadWhole)
{
    testing_support::TempHome home;
    QJsonArray fiveBands;
    for (int i = 0; i < 5; ++i)
        fiveBands.append(QJsonObject{{"frequency", 100.0 * (i + 1)},
                                     {"q", 0.7},
                                     {"gain", double(i) - 2.0},
                                     {"enabled", i != 3},
                                     {"colour", "red"}});
    const QJsonObject known{{"name", "Kitchen"}, {"author", "Kim"}, {"version", 3}, {"presets", fiveBands}};
    QJsonArray mixedBands = fiveBands;
    mixedBands.append(7);
    const QByteArray mixed =
        QJsonDocument(QJsonObject{{"name", "mixed"}, {"author", "Kim"}, {"presets", mixedBands}}).toJson();
    QJsonArray textGain = fiveBands;
    textGain[0] = QJsonObject{{"frequency", 90}, {"gain", "loud"}};

    const QString renamed = write(QStringLiteral("kitchen.preset"), QJsonDocument(known).toJson());
    EXPECT_EQ(OVPresetStruct::renameFile(renamed, QStringLiteral("Kitchen at night")), QString());
    const QJsonObject after = QJsonDocument::fromJson([&] {
                                  QFile file(renamed);
                                  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                              }())
                                  .object();
    QJsonObject expected = known;
    expected.insert("name", "Kitchen at night");
    EXPECT_EQ(after, expected);
    EXPECT_EQ(OVPresetStruct::fromFile(renamed)->filterSet.size(), 5u);

    struct Refused
    {
        const char* what;
        QByteArray content;
        const char* reason;
    };
    const char* unreadable =
        "The preset's file holds something this app cannot read, so it is left as it is.";
    const Refused refused[] = {
        {"plain text", "shopping: milk, eggs", unreadable},
        {"a stray number among five bands", mixed, unreadable},
        {"a gain given as text", QJsonDocument(QJsonObject{{"name", "x"}, {"presets", textGain}}).toJson(),
         unreadable},
        {"a name that is a number", R"({"name": 12, "presets": []})", unreadable},
        {"a list at the top", R"([{"name": "x"}])", unreadable},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.what);
        const QString path = write(QStringLiteral("refused.preset"), c.content);
        EXPECT_EQ(OVPresetStruct::renameFile(path, QStringLiteral("renamed")), QString::fromUtf8(c.reason));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.content);
    }

    // Deleted while the list was open: not made again.
    const QString gone = write(QStringLiteral("gone.preset"), QJsonDocument(known).toJson());
    ASSERT_TRUE(QFile::remove(gone));
    EXPECT_EQ(OVPresetStruct::renameFile(gone, QStringLiteral("back")),
              QStringLiteral("The preset was deleted meanwhile."));
    EXPECT_FALSE(QFileInfo::exists(gone));

    // Replaced by a link to a file elsewhere: neither the link nor its file is written.
    const QString outside = home.file(QStringLiteral("outside.preset"));
    {
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(known).toJson());
    }
    const QString linked = OVPresetStruct::presetsFolder() + QStringLiteral("/linked.preset");
    ASSERT_TRUE(QFile::link(outside, linked));
    EXPECT_EQ(OVPresetStruct::renameFile(linked, QStringLiteral("taken")),
              QStringLiteral("The preset's file is no longer a preset file of the presets folder."));
    EXPECT_EQ(QFileInfo(linked).symLinkTarget(), outside);
    EXPECT_EQ(OVPresetStruct::fromFile(outside)->name, QStringLiteral("Kitchen"));
}

TEST(PresetFiles, ReadingRulesForWhatTheFolderHolds)
{
    testing_support::TempHome home;
    const struct
    {
        const char* file;
        QByteArray content;
        QString name;
        std::vector<OVPreset> bands;
    } cases[] = {
        {"a.preset",
         R"({"name": "Voice", "presets": [{"frequency": 90}]})",
         "Voice",
         {OVPreset{90, 0, 0, 0, 0, true}}},
        {"b.preset",
         R"({"name": "G", "presets": [{"gain": "6", "q": 1.5, "enabled": false, "extra": 1}]})",
         "G",
         {OVPreset{0, 0, 0, 1.5, 0, false}}},
        {"c.preset",
         R"({"name": "E", "presets": [{"enabled": "no"}]})",
         "E",
         {OVPreset{0, 0, 0, 0, 0, true}}},
        {"d.preset",
         R"({"name": 7, "presets": [{"frequency": 90}, 3]})",
         "",
         {}}, // wrong types: fields empty
        {"e.preset", R"({"presets": {"frequency": 90}})", "", {}},
        {"f.preset", "not json at all", "", {}},
        {"g.preset", "", "", {}},
        {"h.preset", R"([{"name": "array"}])", "", {}},
        {"i.preset", R"("just a string")", "", {}},
    };
    std::map<QString, std::size_t> byPath;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        byPath[write(QString::fromLatin1(cases[i].file), cases[i].content)] = i;
    QDir(OVPresetStruct::presetsFolder()).mkdir(QStringLiteral("folder.preset")); // a folder is no preset
    write(QStringLiteral("stray.txt"), R"({"name": "Stray"})"); // only "*.preset" files are presets

    testing_support::ConsoleCapture console;
    const auto all = OVPresetStruct::allPresets();
    EXPECT_TRUE(console.printed().contains(QStringLiteral("Presets: skipped 1 files not named *.preset")));
    ASSERT_EQ(all.size(), std::size(cases));
    for (const auto& preset : all) {
        ASSERT_TRUE(preset->fileUrl.has_value());
        ASSERT_TRUE(byPath.count(*preset->fileUrl)) << preset->fileUrl->toStdString();
        const auto& c = cases[byPath[*preset->fileUrl]];
        EXPECT_EQ(preset->name, c.name) << c.file;
        ASSERT_EQ(preset->filterSet.size(), c.bands.size()) << c.file;
        for (std::size_t b = 0; b < c.bands.size(); ++b) {
            const OVPreset& got = preset->filterSet[b];
            const OVPreset& want = c.bands[b];
            EXPECT_EQ(got.frequency, want.frequency) << c.file;
            EXPECT_EQ(got.minFrequency, want.minFrequency) << c.file;
            EXPECT_EQ(got.maxFrequency, want.maxFrequency) << c.file;
            EXPECT_EQ(got.q, want.q) << c.file;
            EXPECT_EQ(got.gain, want.gain) << c.file;
            EXPECT_EQ(got.enabled, want.enabled) << c.file;
        }
    }
}

// What else may lie in the folder: a FIFO (opening it would wait for a writer for ever), a link to /dev/zero
// (reading it never ends), a link to nothing, a link to a preset file elsewhere, a file of 321 MB. The list
// skips what is not a regular file itself and reads no more than the size bound of a file that is, each said
// on the console.
TEST(PresetFiles, FifosDevicesAndHugeFilesNeitherHangNorFillMemory)
{
    testing_support::TempHome home;
    const QString folder = OVPresetStruct::presetsFolder() + QLatin1Char('/');
    write(QStringLiteral("ok.preset"), R"({"name": "Morning", "presets": []})");
    testing_support::plantFifo(folder + QStringLiteral("fifo.preset"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), folder + QStringLiteral("zero.preset")));
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("gone"), folder + QStringLiteral("dangling.preset")));
    const QString elsewhere = home.file(QStringLiteral("elsewhere.preset"));
    {
        QFile file(elsewhere);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"name": "Linked"})");
    }
    ASSERT_TRUE(QFile::link(elsewhere, folder + QStringLiteral("link.preset")));
    testing_support::plantSparseFile(folder + QStringLiteral("huge.preset"), qint64(321) << 20);

    testing_support::ConsoleCapture console;
    // On a thread of its own, so that a reader that hangs fails the test instead of stopping it.
    auto listed = std::make_shared<std::promise<std::vector<OVPresetPtr>>>();
    std::future<std::vector<OVPresetPtr>> result = listed->get_future();
    std::thread([listed] { listed->set_value(OVPresetStruct::allPresets()); }).detach();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the listing hangs";
    std::map<QString, QString> names;
    for (const OVPresetPtr& preset : result.get())
        names[QFileInfo(*preset->fileUrl).fileName()] = preset->name;
    EXPECT_EQ(names, (std::map<QString, QString>{{QStringLiteral("ok.preset"), QStringLiteral("Morning")},
                                                 {QStringLiteral("huge.preset"), QString()}}));
    const QStringList lines = console.printed();
    for (const char* skipped : {"fifo.preset", "zero.preset", "dangling.preset", "link.preset"})
        EXPECT_TRUE(lines.contains(
            QStringLiteral("Presets: skipped %1, not a regular file").arg(QLatin1String(skipped))))
            << skipped << "\n"
            << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Preset file %1 not read: is larger than 1048576 bytes")
                                   .arg(folder + QStringLiteral("huge.preset"))))
        << lines.join(QLatin1Char('\n')).toStdString();

    // Read one by one, they give empty presets at once.
    for (const char* name : {"fifo.preset", "zero.preset"}) {
        const OVPresetPtr preset = OVPresetStruct::fromFile(folder + QLatin1String(name));
        EXPECT_TRUE(preset->name.isEmpty());
        EXPECT_TRUE(preset->filterSet.empty());
    }
}

// The presets folder as a link the user made: to a folder of presets kept elsewhere it is followed; to a
// folder of other files (as /etc) it lists none of them. Rename (a save) and Delete act only on a preset
// file of the folder: never on another file there, nor through a link in it.
TEST(PresetFiles, AFolderLinkIsFollowedAndOnlyPresetFilesAreRenamedOrDeleted)
{
    testing_support::TempHome home;
    const QString link = platform::AppPaths::documents() + QStringLiteral("/presets");
    ASSERT_TRUE(QDir().mkpath(platform::AppPaths::documents()));
    const QString mine = home.file(QStringLiteral("my-presets"));
    const QString system = home.file(QStringLiteral("etc"));
    ASSERT_TRUE(QDir().mkpath(mine));
    ASSERT_TRUE(QDir().mkpath(system));
    const auto put = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    put(mine + QStringLiteral("/A1.preset"), R"({"name": "Hall", "presets": []})");
    for (const char* name : {"passwd", "hostname", "fstab"})
        put(system + QLatin1Char('/') + QLatin1String(name), "root:x:0:0");
    put(home.file(QStringLiteral("outside.preset")), R"({"name": "Outside"})");

    ASSERT_TRUE(QFile::link(mine, link));
    const auto listed = OVPresetStruct::allPresets();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]->name, QStringLiteral("Hall"));
    listed[0]->name = QStringLiteral("Big hall");
    EXPECT_TRUE(listed[0]->save());
    EXPECT_EQ(OVPresetStruct::fromFile(mine + QStringLiteral("/A1.preset"))->name,
              QStringLiteral("Big hall"));

    ASSERT_TRUE(QFile::remove(link));
    ASSERT_TRUE(QFile::link(system, link));
    EXPECT_TRUE(OVPresetStruct::allPresets().empty());
    ASSERT_TRUE(
        QFile::link(home.file(QStringLiteral("outside.preset")), system + QStringLiteral("/in.preset")));
    EXPECT_TRUE(OVPresetStruct::allPresets().empty());
    for (const QString& target : {link + QStringLiteral("/passwd"), link + QStringLiteral("/in.preset"),
                                  home.file(QStringLiteral("outside.preset"))}) {
        SCOPED_TRACE(target.toStdString());
        OVPresetStruct stray;
        stray.fileUrl = target;
        stray.name = QStringLiteral("Renamed");
        EXPECT_FALSE(stray.save());
        stray.deleteFile();
    }
    QFile passwd(system + QStringLiteral("/passwd"));
    ASSERT_TRUE(passwd.open(QIODevice::ReadOnly));
    EXPECT_EQ(passwd.readAll(), QByteArray("root:x:0:0"));
    EXPECT_TRUE(QFileInfo(system + QStringLiteral("/in.preset")).isSymLink());
    EXPECT_EQ(OVPresetStruct::fromFile(home.file(QStringLiteral("outside.preset")))->name,
              QStringLiteral("Outside"));
}

TEST(PresetFiles, NoFolderGivesAnEmptyListAndMakesTheFolder)
{
    testing_support::TempHome home;
    const QString folder = platform::AppPaths::documents() + QStringLiteral("/presets");
    ASSERT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(OVPresetStruct::allPresets().empty());
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST(PresetFiles, AFailedSaveKeepsTheStoredPresetAndDeleteNeverTakesAFolder)
{
    testing_support::TempHome home;
    OVPresetStruct preset;
    preset.name = QStringLiteral("Kept");
    preset.filterSet = {OVPreset{1000, 20, 20000, 0.8, 3.0, true}};
    ASSERT_TRUE(preset.save());
    const QString path = *preset.fileUrl;

    // A value JSON cannot hold: nothing is written, the stored file is untouched.
    preset.name = QStringLiteral("Broken");
    preset.filterSet[0].gain = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(preset.save());
    EXPECT_EQ(OVPresetStruct::fromFile(path)->name, QStringLiteral("Kept"));

    // A folder the write cannot replace: the save fails and no stored preset is lost on the way.
    preset.filterSet[0].gain = 3.0;
    const QString folderPath = OVPresetStruct::presetsFolder() + QStringLiteral("/Folder.preset");
    ASSERT_TRUE(QDir().mkpath(folderPath + QStringLiteral("/inside")));
    OVPresetStruct aimedAtFolder;
    aimedAtFolder.fileUrl = folderPath;
    EXPECT_FALSE(aimedAtFolder.save());
    aimedAtFolder.deleteFile();
    EXPECT_TRUE(QFileInfo(folderPath + QStringLiteral("/inside")).isDir());

    // Delete removes the file and leaves the object pointing at it; a second delete is harmless.
    preset.deleteFile();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(preset.fileUrl, path);
    preset.deleteFile();
    OVPresetStruct unsaved;
    unsaved.deleteFile(); // no file: nothing happens
    EXPECT_TRUE(OVPresetStruct::allPresets().empty());
}
