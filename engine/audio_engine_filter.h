#pragma once

#include <QString>

namespace Aurivander {

enum class FilterType { LowShelf, HighShelf, Peaking };

// One band of the six-band equaliser. Its identity and limits are fixed; frequency, gain (dB, 0 = flat), Q and
// the enabled flag are read from the user-defaults store when the band is made, under the identifier followed
// by "_frequency", "_gain", "_q" and "_enabled". Main thread.
class AudioEngineFilter
{
public:
    AudioEngineFilter(FilterType type, QString identifier, double defaultFrequency, double minFrequency,
                      double maxFrequency, double defaultGain, double defaultQ);

    // Back to the defaults, enabled; writes all four keys.
    void reset();

    const QString identifier;
    const double defaultFrequency;
    const double defaultGain;
    const double defaultQ;
    const FilterType type;
    const double minFrequency;
    const double maxFrequency;

    double frequency;
    double gain; // dB
    double q;
    bool isEnabled;

    QString frequencyKey() const { return identifier + QStringLiteral("_frequency"); }
    QString gainKey() const { return identifier + QStringLiteral("_gain"); }
    QString qKey() const { return identifier + QStringLiteral("_q"); }
    QString enabledKey() const { return identifier + QStringLiteral("_enabled"); }
};

} // namespace Aurivander

#include <vector>

namespace Aurivander {

// The six bands of the custom equaliser, in the order the engine's equaliser nodes take them, each read from
// the store.
std::vector<AudioEngineFilter> makeCustomEqualiserBands();

} // namespace Aurivander
