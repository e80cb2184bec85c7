/*
 * Bookkeeping for every graph node: its input list, its output sinks and its single bus-0 tap, all
 * kept on the main thread. Every change to them calls structureChanged(), which asks the owning
 * engine to rebuild its plan. The engine is held only weakly; with no engine, the change is just
 * stored.
 */
#include "platform/graph/node.h"

#include "platform/graph/audio_engine.h"
#include "platform/graph/settings.h"
#include "platform/graph/tap_sink.h"

#include <algorithm>

namespace platform::graph {

Node::Node(std::vector<std::shared_ptr<Node>> inputs) : inputs_(std::move(inputs))
{
    // Nulls are stripped here and in setInputs(), so connections() never holds one.
    inputs_.erase(std::remove(inputs_.begin(), inputs_.end(), nullptr), inputs_.end());
}

Node::~Node() = default;

void Node::prepare(double sampleRate)
{
    preparedRate_ = sampleRate;
}

bool Node::isAttached() const
{
    const auto engine = engine_.lock();
    return engine && engine->contains(this);
}

bool Node::installTap(int bus, int bufferSize, TapHandler handler, std::string& error, int queueFrames)
{
    if (bus != 0) {
        error = "only bus 0 can be tapped";
        return false;
    }
    if (tap_) {
        error = "bus 0 already has a tap";
        return false;
    }
    if (bufferSize < 1) {
        error = "tap buffer size must be at least one frame";
        return false;
    }
    if (bufferSize > kMaxTapFrames) {
        error = "tap buffer size must be at most " + std::to_string(kMaxTapFrames) + " frames";
        return false;
    }
    // Before prepare() has run, preparedRate_ is 0 and the global setting is used instead.
    const double rate = preparedRate_ > 0.0 ? preparedRate_ : Settings::sampleRate();
    tap_ = std::make_shared<TapSink>(bufferSize, rate, std::move(handler), queueFrames);
    // addSink() calls structureChanged(), so the engine recompiles with the tap in its plan.
    addSink(tap_);
    return true;
}

std::uint64_t Node::tapDroppedBlocks() const
{
    return tap_ ? tap_->droppedBlocks() : 0;
}

void Node::removeTap(int bus)
{
    if (bus != 0 || !tap_)
        return;
    // tap_ is emptied first, so hasTap() is already false while the sink is taken out.
    auto tap = std::move(tap_);
    tap->detach();
    removeSink(tap);
}

void Node::addSink(std::shared_ptr<OutputSink> sink)
{
    // Null and duplicate sinks are ignored and trigger no rebuild.
    if (!sink || std::find(sinks_.begin(), sinks_.end(), sink) != sinks_.end())
        return;
    sinks_.push_back(std::move(sink));
    structureChanged();
}

void Node::removeSink(const std::shared_ptr<OutputSink>& sink)
{
    const auto it = std::find(sinks_.begin(), sinks_.end(), sink);
    if (it == sinks_.end())
        return;
    sinks_.erase(it);
    structureChanged();
}

void Node::setInputs(std::vector<std::shared_ptr<Node>> inputs)
{
    inputs.erase(std::remove(inputs.begin(), inputs.end(), nullptr), inputs.end());
    inputs_ = std::move(inputs);
    structureChanged();
}

void Node::structureChanged()
{
    if (auto engine = engine_.lock())
        engine->rebuild();
}

void Node::retire(std::shared_ptr<void> garbage)
{
    // Without an engine, this call's reference to the garbage is released when the call returns.
    if (auto engine = engine_.lock())
        engine->retire(std::move(garbage));
}

} // namespace platform::graph
