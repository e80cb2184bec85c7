#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace Aurivander {

enum class ReverbType { none, costello, simple, reverb2, flatfrequency, convolution };
enum class ReverbSettingType { dryWet, feedback, cutOffFrequency, decay0Hz, decayNyquist, reverbDuration };

struct ReverbSetting
{
    static constexpr double kShownStep = 0.01; // a setting is shown, and taken, in hundredths
    QString name;
    double minValue;
    double maxValue;
    double value;
    ReverbSettingType type;
};

// A named reverb preset: which reverb it drives and up to three of that reverb's parameters. The screens change
// the shared objects in place. Main thread.
class Space
{
public:
    virtual ~Space() = default;

    // The first setting moves with the strength: min + (max − min) × 0.25 × (strength − 1). Not clamped.
    virtual void applyStrength();

    QString identifier;
    QString name;
    ReverbType reverbType = ReverbType::none;
    std::vector<ReverbSetting> reverbSettings;
    bool isEditable = false;
    QString image; // resource name of the space's picture; empty when it has none
    int strength = 3;

protected:
    // Fills the fields of a preset, then runs the strength rule.
    void setUp(const char* nameKey, const char* identifier, const char* image, ReverbType type,
               std::vector<ReverbSetting> settings);
    static ReverbSetting setting(const char* nameKey, ReverbSettingType type, double min, double max,
                                 double value);
};

class RoomSpace final : public Space
{
public:
    RoomSpace();
};

class CaveSpace final : public Space
{
public:
    CaveSpace();
};

class CastleSpace final : public Space
{
public:
    CastleSpace();
};

class FunHouseSpace final : public Space
{
public:
    FunHouseSpace();
};

class UnderWaterSpace final : public Space
{
public:
    UnderWaterSpace();
};

class OuterSpaceSpace final : public Space
{
public:
    OuterSpaceSpace();
};

// Spaces switched off: drives no reverb; the strength changes nothing.
class NoSpace final : public Space
{
public:
    NoSpace();
    void applyStrength() override {}
};

// The spaces the pages show, and whether spaces are switched on. Main thread.
class SpaceManager
{
public:
    static SpaceManager& shared();
    SpaceManager();

    // Appends one new instance of each preset, in the order the pages show them.
    void loadSpaces();

    const bool addEditableSpaces = false;
    bool spacesActivated = false;
    std::vector<std::shared_ptr<Space>> spaces;
};

} // namespace Aurivander
