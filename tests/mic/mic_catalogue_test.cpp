// The microphone catalogue as a library: lists, categories, the rows that stand out, and the pictures.
#include "mic_catalogue/mic.h"
#include "mic_catalogue/mic_models.h"
#include "mic_catalogue/ov_mic_package.h"
#include "tests/support/build_paths.h"

#include <QDir>
#include <QFont>
#include <QPainter>
#include <QSet>

#include <gtest/gtest.h>

#include <optional>

using namespace OVMicPackage;

namespace {

// Collects displayName in list order, so the comparisons below check both the names and their
// order.
QStringList shortnames(const std::vector<std::unique_ptr<Mic>>& list)
{
    QStringList names;
    for (const auto& mic : list)
        names << mic->displayName();
    return names;
}

// Twelve speech names and eight music names in catalogue order, twenty listed models in all.
const QStringList kSpeech{"TR-Alder",  "TR-Birch", "TR-Cypress",  "TR-Dogwood", "TR-Elm",   "TR-Fir",
                          "TR-Ginkgo", "TR-Hazel", "TR-Ironwood", "TR-Juniper", "TR-Kauri", "TR-Larch"};
const QStringList kMusic{"TR-Maple",  "TR-Nutmeg Silver", "TR-Olive", "TR-Poplar",
                         "TR-Quince", "TR-Nutmeg Gold",   "TR-Rowan", "TR-Spruce"};

// Gathers the six optional points in a fixed order, low shelf first and high shelf last, so two
// mics compare point by point.
std::vector<std::optional<MicProperties>> points(const Mic& mic)
{
    return {mic.lowShelfProperties, mic.peakingProperties1, mic.peakingProperties2,
            mic.peakingProperties3, mic.peakingProperties4, mic.highShelfProperties};
}

// The twenty listed models plus the two that allModels leaves out, 22 in all, which matches the
// counts checked for descriptions and pictures.
std::vector<std::unique_ptr<Mic>> everyModel()
{
    auto list = Mic::allModels();
    list.push_back(std::make_unique<TRTamarind>());
    list.push_back(std::make_unique<TRWalnut>());
    return list;
}

} // namespace

TEST(MicCatalogue, CategoriesFilterTheTwentyListedModelsInOrder)
{
    // The concatenation, speech then music, shows that allModels lists every speech model before
    // any music one.
    EXPECT_EQ(shortnames(Mic::allModels()), kSpeech + kMusic);
    EXPECT_EQ(shortnames(Mic::models(MicCategory::speech)), kSpeech);
    EXPECT_EQ(shortnames(Mic::models(MicCategory::music)), kMusic);

    // The two unlisted models exist on their own.
    const TRTamarind tamarind;
    const TRWalnut walnut;
    EXPECT_EQ(tamarind.fullname, QStringLiteral("TR-Tamarind"));
    EXPECT_EQ(walnut.category, MicCategory::speech);
    EXPECT_FALSE(shortnames(Mic::allModels()).contains(QStringLiteral("TR-Walnut")));
}

// Edits one returned list, then calls again. Each call builds new objects with their table values,
// so edits never reach later lists or the category filter.
TEST(MicCatalogue, ChangingAModelDoesNotChangeTheNextList)
{
    auto first = Mic::allModels();
    Mic& birch = *first[1];
    birch.gainFactor = 9.0;
    birch.shortname = QStringLiteral("changed");
    birch.peakingProperties1->gain = -40.0;
    birch.category = MicCategory::music;
    // Giving the neutral reference a low shelf must not give the next list's first model one.
    first[0]->lowShelfProperties = MicProperties{1, 2, 3};

    const auto next = Mic::allModels();
    EXPECT_NE(next[1].get(), first[1].get());
    EXPECT_EQ(next[1]->shortname, QStringLiteral("TR-Birch"));
    EXPECT_DOUBLE_EQ(next[1]->gainFactor, 1.05);
    EXPECT_DOUBLE_EQ(next[1]->peakingProperties1->gain, 13.4);
    EXPECT_FALSE(next[0]->lowShelfProperties.has_value());
    EXPECT_EQ(shortnames(Mic::models(MicCategory::speech)), kSpeech);
}

TEST(MicCatalogue, ANewMicIsNeutralMusic)
{
    const Mic mic;
    EXPECT_EQ(mic.category, MicCategory::music);
    EXPECT_DOUBLE_EQ(mic.gainFactor, 1.0);
    EXPECT_FALSE(mic.hasReverb);
    EXPECT_TRUE(mic.image.isNull());
    EXPECT_TRUE(mic.smallImage.isNull());
    EXPECT_TRUE(mic.fullname.isEmpty() && mic.shortname.isEmpty() && mic.info.isEmpty());
    EXPECT_TRUE(mic.effects.empty());
    for (const auto& point : points(mic))
        EXPECT_FALSE(point.has_value());
    EXPECT_EQ(OVMicPackage::OVMicPackage().text, QStringLiteral("Hello, World!"));
}

TEST(MicCatalogue, RowsThatStandOut)
{
    // All six points, each with its own values.
    const TRJuniper juniper;
    const std::vector<std::optional<MicProperties>> juniperPoints{
        MicProperties{70, -0.1, 0.78}, MicProperties{230, -5, 0.6},  MicProperties{500, 2, 1.0},
        MicProperties{3000, 5, 1.6},   MicProperties{4700, -3, 0.8}, MicProperties{11000, 4.6, 0.71}};
    EXPECT_EQ(points(juniper), juniperPoints);

    // The neutral reference has no point at all; a missing low shelf leaves the rest in place.
    for (const auto& point : points(TRAlder()))
        EXPECT_FALSE(point.has_value());
    const TRElm elm;
    EXPECT_FALSE(elm.lowShelfProperties.has_value());
    EXPECT_EQ(elm.peakingProperties1, (MicProperties{150, 7, 0.3}));
    EXPECT_EQ(elm.highShelfProperties, (MicProperties{4500, 0, 0.71}));
    EXPECT_FALSE(TROlive().lowShelfProperties.has_value());

    // One model in two finishes: the same sound under two names.
    const TRNutmegSilver silver;
    const TRNutmegGold gold;
    EXPECT_EQ(points(silver), points(gold));
    EXPECT_DOUBLE_EQ(silver.gainFactor, gold.gainFactor);
    EXPECT_EQ(silver.fullname, QStringLiteral("TR-Nutmeg (Silver)"));
    EXPECT_EQ(gold.fullname, QStringLiteral("TR-Nutmeg (Gold)"));
    EXPECT_NE(silver.info, gold.info);

    // Two points at one frequency stay two points.
    const TRBirch birch;
    EXPECT_EQ(birch.lowShelfProperties, (MicProperties{1500, 0, 1.41}));
    EXPECT_EQ(birch.peakingProperties1, (MicProperties{1500, 13.4, 0.8}));
    const TRSpruce spruce;
    EXPECT_EQ(spruce.lowShelfProperties, (MicProperties{50, 0, 0.9}));
    EXPECT_EQ(spruce.peakingProperties1, (MicProperties{50, 3, 0.8}));

    // Only the horn carries a reverb.
    for (const auto& mic : everyModel())
        EXPECT_EQ(mic->hasReverb, mic->shortname == QStringLiteral("TR-Larch"))
            << mic->fullname.toStdString();
}

TEST(MicCatalogue, GainsAndNamesOfTheTable)
{
    struct Row
    {
        const char* shortname;
        const char* fullname;
        double gainFactor;
    };
    // Rows whose full name or gain stands out. Each is looked up by shortname, and a model missing
    // from the list fails with its name.
    const Row rows[] = {{"TR-Alder", "TR-Alder Classic", 1.0}, {"TR-Dogwood", "TR-Dogwood Vintage", 1.1},
                        {"TR-Kauri", "TR-Kauri Clip", 1.0},    {"TR-Larch", "TR-Larch Horn", 1.0},
                        {"TR-Olive", "TR-Olive", 1.2},         {"TR-Rowan", "TR-Rowan", 1.3}};
    const auto all = Mic::allModels();
    for (const Row& row : rows) {
        const auto it = std::find_if(all.begin(), all.end(), [&](const auto& mic) {
            return mic->shortname == QLatin1String(row.shortname);
        });
        ASSERT_NE(it, all.end()) << row.shortname;
        EXPECT_EQ((*it)->fullname, QLatin1String(row.fullname));
        EXPECT_DOUBLE_EQ((*it)->gainFactor, row.gainFactor) << row.shortname;
    }
}

// Every model has its own description and both pictures; the sheet of pictures is written for a look.
TEST(MicCatalogue, EveryModelHasADescriptionAndItsOwnPictures)
{
    const auto all = everyModel();
    QSet<QString> infos;
    QSet<QByteArray> pictures;
    // Each model needs a description over 60 characters with at most two blank-line breaks, so at
    // most three paragraphs. Its small picture must also be narrower than the large one.
    for (const auto& mic : all) {
        const std::string name = mic->fullname.toStdString();
        EXPECT_GT(mic->info.size(), 60) << name;
        EXPECT_LE(mic->info.count(QStringLiteral("\n\n")), 2) << name;
        infos.insert(mic->info);
        ASSERT_FALSE(mic->image.isNull()) << name;
        ASSERT_FALSE(mic->smallImage.isNull()) << name;
        EXPECT_LT(mic->smallImage.width(), mic->image.width()) << name;
        // Keys each large picture by its raw pixel bytes, so two identical pictures collapse into
        // one entry.
        pictures.insert(QByteArray(reinterpret_cast<const char*>(mic->image.constBits()),
                                   static_cast<qsizetype>(mic->image.sizeInBytes())));
    }
    // 22 distinct entries for 22 models means no two models share a description or a large
    // picture.
    EXPECT_EQ(infos.size(), 22);
    EXPECT_EQ(pictures.size(), 22);

    const int cell = 200, columns = 6;
    // Six columns of 200-pixel cells, each 60 pixels taller for its caption. Four rows hold up to
    // 24 models, enough for 22.
    QImage sheet(columns * cell, 4 * (cell + 60), QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    QFont font = painter.font();
    font.setPixelSize(16);
    painter.setFont(font);
    for (std::size_t i = 0; i < all.size(); ++i) {
        // Model i goes to column i % 6 and row i / 6; for example, model 7 lands at x 200, y 260.
        const int x = static_cast<int>(i % columns) * cell, y = static_cast<int>(i / columns) * (cell + 60);
        painter.drawImage(QRect(x + 20, y + 10, 160, 160), all[i]->image);
        // The small picture overlaps the large one's bottom-right corner, from 150 to 190 within
        // the cell.
        painter.drawImage(QRect(x + 150, y + 150, 40, 40), all[i]->smallImage);
        painter.setPen(Qt::black);
        painter.drawText(QRect(x, y + 200, cell, 40), Qt::AlignCenter, all[i]->displayName());
    }
    painter.end();
    // The folder is made first because QImage::save does not create missing directories.
    QDir().mkpath(testing_support::screenshotDir());
    EXPECT_TRUE(sheet.save(testing_support::screenshotDir() + QStringLiteral("/mic_catalogue.png")));
}
