/*
 * Builds equaliser bands whose identity and limits are fixed at construction. Their current
 * frequency, gain, Q and enabled flag come from the shared user-defaults store. Each value falls
 * back to its default when its key is absent. reset() restores the defaults and writes them back.
 * makeCustomEqualiserBands() builds the six bands in a fixed order.
 */
#include "engine/audio_engine_filter.h"

#include "platform/core/user_defaults.h"

namespace Aurivander {

AudioEngineFilter::AudioEngineFilter(FilterType type_, QString identifier_, double defaultFrequency_,
                                     double minFrequency_, double maxFrequency_, double defaultGain_,
                                     double defaultQ_)
    : identifier(std::move(identifier_)), defaultFrequency(defaultFrequency_), defaultGain(defaultGain_),
      defaultQ(defaultQ_), type(type_), minFrequency(minFrequency_), maxFrequency(maxFrequency_)
{
    // The key helpers read identifier, which is already initialised here because it is declared
    // and initialised first.
    const auto& store = platform::UserDefaults::standard();
    // Each key falls back on its own: a stored gain with no stored frequency yields that gain and
    // defaultFrequency.
    gain = store.doubleValue(gainKey()).value_or(defaultGain);
    frequency = store.doubleValue(frequencyKey()).value_or(defaultFrequency);
    q = store.doubleValue(qKey()).value_or(defaultQ);
    // A band with no stored flag starts enabled.
    isEnabled = store.boolValue(enabledKey()).value_or(true);
}

void AudioEngineFilter::reset()
{
    frequency = defaultFrequency;
    gain = defaultGain;
    q = defaultQ;
    isEnabled = true;
    auto& store = platform::UserDefaults::standard();
    // Writing all four keys makes a band built later read the same defaults back from the store.
    store.setDouble(frequencyKey(), frequency);
    store.setDouble(gainKey(), gain);
    store.setDouble(qKey(), q);
    store.setBool(enabledKey(), isEnabled);
}

} // namespace Aurivander

namespace Aurivander {

std::vector<AudioEngineFilter> makeCustomEqualiserBands()
{
    std::vector<AudioEngineFilter> bands;
    bands.reserve(6);
    // Arguments run type, identifier, default frequency, minimum, maximum, default gain, default
    // Q. This low shelf starts at 90 Hz within 20–1000 Hz, flat at 0 dB, with Q 0.8.
    bands.emplace_back(FilterType::LowShelf, QStringLiteral("customEqLowShelf"), 90, 20, 1000, 0, 0.8);
    bands.emplace_back(FilterType::Peaking, QStringLiteral("customEqPeaking1"), 350, 20, 800, 0, 0.8);
    bands.emplace_back(FilterType::Peaking, QStringLiteral("customEqPeaking2"), 800, 400, 1500, 0, 0.8);
    bands.emplace_back(FilterType::Peaking, QStringLiteral("customEqPeaking3"), 2000, 500, 5000, 0, 0.8);
    bands.emplace_back(FilterType::Peaking, QStringLiteral("customEqPeaking4"), 7000, 1000, 20000, 0, 0.8);
    bands.emplace_back(FilterType::HighShelf, QStringLiteral("customEqHighShelf"), 10000, 20, 20000, 0, 0.8);
    return bands;
}

} // namespace Aurivander
