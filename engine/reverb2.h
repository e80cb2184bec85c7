#pragma once

#include "platform/graph/reverb_nodes.h"

#include <memory>
#include <vector>

namespace OVBasePackage {

// The second-generation reverb unit as a node with seven clamped properties. Creation stores and sends the
// values as given; every later write clamps, stores and sends. stop and bypass send a dry/wet mix of 0 (the
// unit then passes the signal dry); start and play send the stored mix again. `isStarted` is a plain flag.
class Reverb2
{
public:
    using Unit = platform::graph::Reverb2Unit;
    using Node = platform::graph::Node;

    Reverb2(std::shared_ptr<Node> input, float dryWetMix = 0.5f, float gain = 0.0f,
            float minDelayTime = 0.008f, float maxDelayTime = 0.05f, float decayTimeAt0Hz = 1.0f,
            float decayTimeAtNyquist = 0.5f, float randomizeReflections = 1.0f);
    virtual ~Reverb2() = default;

    virtual std::shared_ptr<Unit> internalEffect() const { return internalEffect_; }
    virtual void setInternalEffect(std::shared_ptr<Unit> unit) { internalEffect_ = std::move(unit); }
    virtual std::vector<std::shared_ptr<Node>> connections() const { return {input_}; }
    // The node later nodes are made on (the unit itself).
    virtual std::shared_ptr<Node> avAudioNode() const { return avAudioNode_; }
    virtual void setAvAudioNode(std::shared_ptr<Node> node) { avAudioNode_ = std::move(node); }

    virtual void start();
    virtual void stop();
    virtual void play();
    virtual void bypass();

    virtual float dryWetMix() const { return dryWetMix_; }
    virtual void setDryWetMix(float value);
    virtual float gain() const { return gain_; }
    virtual void setGain(float value);
    virtual float minDelayTime() const { return minDelayTime_; }
    virtual void setMinDelayTime(float value);
    virtual float maxDelayTime() const { return maxDelayTime_; }
    virtual void setMaxDelayTime(float value);
    virtual float decayTimeAt0Hz() const { return decayTimeAt0Hz_; }
    virtual void setDecayTimeAt0Hz(float value);
    virtual float decayTimeAtNyquist() const { return decayTimeAtNyquist_; }
    virtual void setDecayTimeAtNyquist(float value);
    virtual float randomizeReflections() const { return randomizeReflections_; }
    virtual void setRandomizeReflections(float value);
    virtual bool isStarted() const { return isStarted_; }
    virtual void setIsStarted(bool value) { isStarted_ = value; }

private:
    void send(Unit::Parameter id, float value);
    void setClamped(float& field, float value, float lo, float hi, Unit::Parameter id,
                    float sendScale = 1.0f);
    std::shared_ptr<Unit> internalEffect_;
    std::shared_ptr<Node> input_;
    std::shared_ptr<Node> avAudioNode_;
    float dryWetMix_, gain_, minDelayTime_, maxDelayTime_, decayTimeAt0Hz_, decayTimeAtNyquist_,
        randomizeReflections_;
    bool isStarted_ = true;
};

} // namespace OVBasePackage
