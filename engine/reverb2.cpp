/*
 * Holds one reverb unit plus stored values for seven of its parameters, and keeps the unit in step
 * with them. The constructor sends each value exactly as given. Every setter goes through
 * setClamped, which clamps, stores and then sends. The dry/wet mix is stored as 0…1 and sent
 * multiplied by 100. Stop and bypass send a mix of 0 without touching the stored mix, so a later
 * start or play sends the stored mix again.
 */
#include "engine/reverb2.h"

namespace OVBasePackage {

namespace {
// At or below the lower bound gives the lower bound; above the upper bound the upper bound.
float clampTo(float value, float lo, float hi)
{
    // A NaN value fails both comparisons and comes back unchanged.
    if (value <= lo)
        return lo;
    return value > hi ? hi : value;
}
} // namespace

Reverb2::Reverb2(std::shared_ptr<Node> input, float dryWetMix, float gain, float minDelayTime,
                 float maxDelayTime, float decayTimeAt0Hz, float decayTimeAtNyquist,
                 float randomizeReflections)
    : internalEffect_(std::make_shared<Unit>(input)), input_(std::move(input)), avAudioNode_(internalEffect_),
      dryWetMix_(dryWetMix), gain_(gain), minDelayTime_(minDelayTime), maxDelayTime_(maxDelayTime),
      decayTimeAt0Hz_(decayTimeAt0Hz), decayTimeAtNyquist_(decayTimeAtNyquist),
      randomizeReflections_(randomizeReflections)
{
    // Not clamped here: a dryWetMix of 0.5 is sent as 50, and out-of-range arguments reach the
    // unit as they are.
    send(Unit::DryWetMix, dryWetMix_ * 100.0f);
    send(Unit::Gain, gain_);
    send(Unit::MinDelayTime, minDelayTime_);
    send(Unit::MaxDelayTime, maxDelayTime_);
    send(Unit::DecayTimeAt0Hz, decayTimeAt0Hz_);
    send(Unit::DecayTimeAtNyquist, decayTimeAtNyquist_);
    send(Unit::RandomizeReflections, randomizeReflections_);
}

void Reverb2::send(Unit::Parameter id, float value)
{
    // After setInternalEffect with null, setters still store their values but send nothing.
    if (internalEffect_)
        internalEffect_->setParameter(id, value);
}

void Reverb2::start()
{
    send(Unit::DryWetMix, dryWetMix_ * 100.0f);
}

void Reverb2::play()
{
    send(Unit::DryWetMix, dryWetMix_ * 100.0f);
}

void Reverb2::stop()
{
    // dryWetMix_ stays as it was and isStarted_ is not touched.
    send(Unit::DryWetMix, 0.0f);
}

void Reverb2::bypass()
{
    send(Unit::DryWetMix, 0.0f);
}

void Reverb2::setClamped(float& field, float value, float lo, float hi, Unit::Parameter id, float sendScale)
{
    // The field keeps the clamped value, so the getter returns what was sent divided by the scale:
    // setDryWetMix(1.3) stores 1.0 and sends 100.
    field = clampTo(value, lo, hi);
    send(id, field * sendScale);
}

void Reverb2::setDryWetMix(float value)
{
    setClamped(dryWetMix_, value, 0.0f, 1.0f, Unit::DryWetMix, 100.0f);
}

void Reverb2::setGain(float value)
{
    setClamped(gain_, value, -20.0f, 20.0f, Unit::Gain);
}

void Reverb2::setMinDelayTime(float value)
{
    setClamped(minDelayTime_, value, 0.0001f, 1.0f, Unit::MinDelayTime);
}

void Reverb2::setMaxDelayTime(float value)
{
    setClamped(maxDelayTime_, value, 0.0001f, 1.0f, Unit::MaxDelayTime);
}

void Reverb2::setDecayTimeAt0Hz(float value)
{
    setClamped(decayTimeAt0Hz_, value, 0.001f, 20.0f, Unit::DecayTimeAt0Hz);
}

void Reverb2::setDecayTimeAtNyquist(float value)
{
    setClamped(decayTimeAtNyquist_, value, 0.001f, 20.0f, Unit::DecayTimeAtNyquist);
}

void Reverb2::setRandomizeReflections(float value)
{
    setClamped(randomizeReflections_, value, 1.0f, 1000.0f, Unit::RandomizeReflections);
}

} // namespace OVBasePackage
