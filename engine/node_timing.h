#pragma once

#include "engine/timing.h"
#include "platform/graph/node.h"

#include <memory>
#include <mutex>

namespace OVBasePackage {

// A timeline on one node's render clock: position 0 lies at baseTime while running; stopped, the position
// rests at idleTime. Holds the node weakly. Any thread (the caller's and the tap thread); its state is
// guarded.
class NodeTiming final : public Timing
{
public:
    explicit NodeTiming(const std::shared_ptr<platform::graph::Node>& node);

    std::shared_ptr<platform::graph::Node> node() const { return node_.lock(); }
    double idleTime() const;
    std::optional<platform::graph::AudioTime> baseTime() const;
    double currentTime() const { return position(std::nullopt); }
    void setCurrentTime(double seconds) { setPosition(seconds); }

    bool isStarted() const override;
    // Without a time (or when it cannot be placed) the timeline starts at position 0 one I/O buffer after the
    // node's last render; with one, at the current position. Nothing before the node has rendered.
    void start(std::optional<platform::graph::AudioTime> at) override;
    void stop() override;
    void setPosition(double seconds) override;
    double position(std::optional<platform::graph::AudioTime> at) const override;
    std::optional<platform::graph::AudioTime> audioTime(double position) const override;

    // The node's last render time: the render clock's "now". None before it has rendered.
    std::optional<platform::graph::AudioTime> now() const;

private:
    void stopLocked();

    std::weak_ptr<platform::graph::Node> node_;
    mutable std::mutex mutex_;
    double idleTime_ = 0.0;
    std::optional<platform::graph::AudioTime> baseTime_;
};

} // namespace OVBasePackage
