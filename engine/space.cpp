/*
 * Builds the reverb presets and the shared list of presets the pages show. Each preset constructor
 * calls setUp, which fills in the fields and then applies the strength rule. That rule replaces
 * the value given for the first setting with one derived from strength (3 by default). NoSpace
 * sets its fields directly and skips the rule. SpaceManager fills its list once, when the shared
 * instance is first made.
 */
#include "engine/space.h"

#include "platform/core/label_step.h"

#include <QCoreApplication>

namespace Aurivander {

void Space::applyStrength()
{
    // NoSpace and any preset without settings stop here, since there is no first setting to move.
    if (reverbSettings.empty())
        return; // a bare space has nothing the strength could move
    ReverbSetting& first = reverbSettings.front();
    // Strength 1 gives min and strength 5 gives max. Room at the default strength 3 gives 0.2 +
    // 0.8 × 0.25 × 2 = 0.6.
    const double value =
        first.minValue + (first.maxValue - first.minValue) * 0.25 * (static_cast<double>(strength) - 1.0);
    // On the hundredths a setting's label shows (0.2 + 0.4 is not 0.6 in doubles).
    first.value = platform::onLabelStep(value, ReverbSetting::kShownStep, first.minValue, first.maxValue);
}

void Space::setUp(const char* nameKey, const char* identifier_, const char* image_, ReverbType type,
                  std::vector<ReverbSetting> settings)
{
    // The key doubles as source text: without an installed translation, the English key itself is
    // shown.
    name = QCoreApplication::translate("Aurivander", nameKey);
    identifier = QString::fromLatin1(identifier_);
    isEditable = false;
    image = QString::fromLatin1(image_);
    reverbType = type;
    reverbSettings = std::move(settings);
    // Called qualified, so this always runs Space's rule. In the first-setting examples below, the
    // value passed to setting() is overwritten by this call.
    Space::applyStrength();
}

ReverbSetting Space::setting(const char* nameKey, ReverbSettingType type, double min, double max, double value)
{
    return {QCoreApplication::translate("Aurivander", nameKey), min, max, value, type};
}

namespace {
using T = ReverbSettingType;
}

RoomSpace::RoomSpace()
{
    setUp("Room", "room", "Room", ReverbType::simple, {setting("Dry/Wet Mix", T::dryWet, 0.2, 1.0, 0.2)});
}

CaveSpace::CaveSpace()
{
    // The dry/wet value 0.5 becomes 0.6 (midpoint of 0.2…1.0); the decay values are not moved.
    setUp("Cave", "cave", "Cave", ReverbType::reverb2,
          {setting("Dry/Wet Mix", T::dryWet, 0.2, 1.0, 0.5), setting("Decay Time at 0Hz", T::decay0Hz, 0.001, 20.0, 7.0),
           setting("Decay Time at Nyquist", T::decayNyquist, 0.001, 20.0, 2.0)});
}

CastleSpace::CastleSpace()
{
    setUp("Castle", "castle", "Castle", ReverbType::reverb2,
          {setting("Dry/Wet Mix", T::dryWet, 0.2, 1.0, 0.5),
           setting("Decay Time at 0Hz", T::decay0Hz, 0.001, 20.0, 2.25),
           setting("Decay Time at Nyquist", T::decayNyquist, 0.001, 20.0, 2.0)});
}

FunHouseSpace::FunHouseSpace()
{
    // 1.32 + 4.0 × 0.5 = 3.32, the same as the value given.
    setUp("Funhouse", "funhouse", "Funhouse", ReverbType::flatfrequency,
          {setting("Reverb Duration", T::reverbDuration, 1.32, 5.32, 3.32)});
}

UnderWaterSpace::UnderWaterSpace()
{
    // Feedback 0.4 + 0.8 × 0.5 = 0.8, as given; the cut-off frequency is second and so is never
    // moved.
    setUp("Underwater", "underwater", "Underwater", ReverbType::costello,
          {setting("Feedback", T::feedback, 0.4, 1.2, 0.8),
           setting("Cut-Off Frequency", T::cutOffFrequency, 12.0, 20000.0, 1603.0)});
}

OuterSpaceSpace::OuterSpaceSpace()
{
    setUp("Outer Space", "outerspace", "Outerspace", ReverbType::reverb2,
          {setting("Dry/Wet Mix", T::dryWet, 0.2, 1.0, 0.5),
           setting("Decay Time at 0Hz", T::decay0Hz, 0.001, 20.0, 20.0),
           setting("Decay Time at Nyquist", T::decayNyquist, 0.001, 20.0, 4.4)});
}

NoSpace::NoSpace()
{
    // image stays empty, the marker for having no picture.
    name = QCoreApplication::translate("Aurivander", "None");
    identifier = QStringLiteral("none");
    isEditable = false;
    reverbType = ReverbType::none;
    reverbSettings.clear();
}

SpaceManager& SpaceManager::shared()
{
    static SpaceManager manager;
    return manager;
}

SpaceManager::SpaceManager()
{
    loadSpaces();
}

void SpaceManager::loadSpaces()
{
    // Each call appends again, so a second call duplicates all six presets; NoSpace is not in the
    // list.
    spaces.push_back(std::make_shared<RoomSpace>());
    spaces.push_back(std::make_shared<CaveSpace>());
    spaces.push_back(std::make_shared<OuterSpaceSpace>());
    spaces.push_back(std::make_shared<CastleSpace>());
    spaces.push_back(std::make_shared<UnderWaterSpace>());
    spaces.push_back(std::make_shared<FunHouseSpace>());
}

} // namespace Aurivander
