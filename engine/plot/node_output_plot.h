#pragma once

#include "engine/plot/waveform_plot_view.h"
#include "platform/graph/node.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace OVBasePackage {

// Draws one node's output live: a tap on the node's bus 0 hands the newest bufferSize frames of each block
// (left channel) to the plot. The tap moves with the node; inter-app audio notices reconnect it.
//
// Threads: main thread, except handleTapBuffer(), which runs on the graph's tap thread; it only copies the
// samples and queues one repaint on the main thread (further blocks before that repaint replace the samples,
// so repaints never pile up). The tap is removed, and no handler runs any more, before the plot goes away.
class NodeOutputPlot : public WaveformPlotView
{
    Q_OBJECT

public:
    NodeOutputPlot(std::shared_ptr<platform::graph::Node> node, std::uint32_t bufferSize = 1024,
                   QWidget* parent = nullptr);
    // As a layout builds it: no node yet, so nothing is drawn until one is assigned.
    explicit NodeOutputPlot(QWidget* parent = nullptr);
    ~NodeOutputPlot() override;

    bool isConnected() const { return connected_; }
    bool isNotConnected() const { return !connected_; }
    std::uint32_t bufferSize() const { return bufferSize_; }
    const std::shared_ptr<platform::graph::Node>& node() const { return node_; }
    // pause(), the new node, resume(): the tap moves to it.
    void setNode(std::shared_ptr<platform::graph::Node> node);

    // Installs the tap on the node when not connected; marks the plot connected in every case.
    virtual void setupNode(const std::shared_ptr<platform::graph::Node>& node);
    virtual void pause();
    virtual void removeTap();
    virtual void resume();
    void reconnect();

    // tap thread: the newest min(bufferSize, frames) frames of the block
    void handleTapBuffer(const platform::graph::TapBuffer& buffer);

private:
    void observeNotices();
    void flush();

    bool connected_ = false;
    std::uint32_t bufferSize_ = 1024;
    std::shared_ptr<platform::graph::Node> node_;
    std::shared_ptr<platform::graph::Node> tapped_; // where our tap is installed
    std::mutex mutex_;
    std::vector<float> pending_; // samples for the next repaint, guarded by mutex_
    std::vector<float> drawing_; // main thread
    std::atomic<bool> flushQueued_{false};
};

} // namespace OVBasePackage
