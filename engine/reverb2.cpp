#include "engine/reverb2.h"

namespace OVBasePackage {

namespace {
// At or below the lower bound gives the lower bound; above the upper bound the upper bound.
float clampTo(float value, float lo, float hi)
{
    if (value <= lo)
        return lo;
    return value > hi ? hi : value;
}
} // namespace

Reverb2::Reverb2(std::shared_ptr<Node> input, float dryWetMix, float gain, float minDelayTime, float maxDelayTime,
                 float decayTimeAt0Hz, float decayTimeAtNyquist, float randomizeReflections)
    : internalEffect_(std::make_shared<Unit>(input)), input_(std::move(input)), avAudioNode_(internalEffect_),
      dryWetMix_(dryWetMix), gain_(gain), minDelayTime_(minDelayTime), maxDelayTime_(maxDelayTime),
      decayTimeAt0Hz_(decayTimeAt0Hz), decayTimeAtNyquist_(decayTimeAtNyquist),
      randomizeReflections_(randomizeReflections)
{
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
    send(Unit::DryWetMix, 0.0f);
}

void Reverb2::bypass()
{
    send(Unit::DryWetMix, 0.0f);
}

void Reverb2::setDryWetMix(float value)
{
    dryWetMix_ = clampTo(value, 0.0f, 1.0f);
    send(Unit::DryWetMix, dryWetMix_ * 100.0f);
}

void Reverb2::setGain(float value)
{
    gain_ = clampTo(value, -20.0f, 20.0f);
    send(Unit::Gain, gain_);
}

void Reverb2::setMinDelayTime(float value)
{
    minDelayTime_ = clampTo(value, 0.0001f, 1.0f);
    send(Unit::MinDelayTime, minDelayTime_);
}

void Reverb2::setMaxDelayTime(float value)
{
    maxDelayTime_ = clampTo(value, 0.0001f, 1.0f);
    send(Unit::MaxDelayTime, maxDelayTime_);
}

void Reverb2::setDecayTimeAt0Hz(float value)
{
    decayTimeAt0Hz_ = clampTo(value, 0.001f, 20.0f);
    send(Unit::DecayTimeAt0Hz, decayTimeAt0Hz_);
}

void Reverb2::setDecayTimeAtNyquist(float value)
{
    decayTimeAtNyquist_ = clampTo(value, 0.001f, 20.0f);
    send(Unit::DecayTimeAtNyquist, decayTimeAtNyquist_);
}

void Reverb2::setRandomizeReflections(float value)
{
    randomizeReflections_ = clampTo(value, 1.0f, 1000.0f);
    send(Unit::RandomizeReflections, randomizeReflections_);
}

} // namespace OVBasePackage
