#pragma once

#include "mic_catalogue/effect.h"
#include "mic_catalogue/mic_category.h"
#include "mic_catalogue/mic_properties.h"

#include <QImage>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace OVMicPackage {

struct MicModelRow;

// One microphone model to emulate: its names, pictures and description, the category it suits, a linear gain
// and up to six equaliser points (a low shelf, four peaking bands, a high shelf) that move a signal towards
// the model's character. A plain Mic is neutral; the model classes fill it from the catalogue's table.
// Everything is plain data owned by the instance: changing one model never changes another or a later list.
class Mic
{
public:
    Mic() = default;
    virtual ~Mic() = default;
    Mic(const Mic&) = default;
    Mic& operator=(const Mic&) = default;

    QImage image;
    QImage smallImage;
    QString fullname;
    QString shortname;
    QString info; // the model's description, one to three short paragraphs
    std::vector<Effect> effects;
    double gainFactor = 1.0; // linear
    MicCategory category = MicCategory::music;
    bool hasReverb = false;
    std::optional<MicProperties> lowShelfProperties;
    std::optional<MicProperties> peakingProperties1;
    std::optional<MicProperties> peakingProperties2;
    std::optional<MicProperties> peakingProperties3;
    std::optional<MicProperties> peakingProperties4;
    std::optional<MicProperties> highShelfProperties;

    virtual QString displayName() const { return shortname; }

    // New instances of the twenty listed models (TRAlder … TRSpruce), in catalogue order, on every call.
    static std::vector<std::unique_ptr<Mic>> allModels();
    // The entries of a fresh allModels() whose category is `category`, in the same order.
    static std::vector<std::unique_ptr<Mic>> models(MicCategory category);

protected:
    // Fills every field from one row of the catalogue table, pictures included.
    explicit Mic(const MicModelRow& row);
};

} // namespace OVMicPackage
