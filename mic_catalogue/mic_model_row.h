#pragma once

#include "mic_catalogue/mic_category.h"
#include "mic_catalogue/mic_properties.h"

#include <array>
#include <optional>

namespace OVMicPackage {

// One row of the catalogue: what a model class puts into its Mic fields when it is made.
struct MicModelRow
{
    const char* fullname;
    const char* shortname;
    MicCategory category;
    double gainFactor;
    const char* info;
    const char* picture; // "mic_<word>"; the small picture adds "_small"
    bool hasReverb;
    // low shelf, peaking 1–4, high shelf
    std::array<std::optional<MicProperties>, 6> points;
};

} // namespace OVMicPackage
