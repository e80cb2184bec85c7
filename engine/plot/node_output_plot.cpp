/*
 * Puts a tap on a graph node and hands the newest frames of each tapped block's first channel to
 * the inherited waveform view. The tap thread copies samples into pending_ under mutex_ and queues
 * a flush on the main thread, which swaps them into drawing_ and calls updateBuffer. connected_
 * records that setup has run: pause() removes the tap and clears it, and resume() reinstalls the
 * tap on node_. Inter-app audio connect and disconnect notices run both in turn, and the
 * destructor removes the tap so no handler outlives the plot.
 */
#include "engine/plot/node_output_plot.h"

#include "engine/plot/inter_app_audio_notices.h"
#include "platform/core/console.h"

#include <QMetaObject>

#include <algorithm>

namespace OVBasePackage {

using platform::Console;
namespace graph = platform::graph;

// bufferSize is raised to at least 1, so a request for 0 still draws one frame per block.
NodeOutputPlot::NodeOutputPlot(std::shared_ptr<graph::Node> node, std::uint32_t bufferSize, QWidget* parent)
    : WaveformPlotView(parent), bufferSize_(std::max<std::uint32_t>(1, bufferSize))
{
    setPlotType(PlotType::buffer);
    setBackgroundColor(Qt::white);
    setShouldCenterYAxis(true);
    setAccessibleName(QStringLiteral("Node output waveform"));
    // Must run before the move below, which empties node; setupNode installs the tap on the
    // argument, not on node_.
    setupNode(node);
    node_ = std::move(node);
    observeNotices();
}

NodeOutputPlot::NodeOutputPlot(QWidget* parent) : WaveformPlotView(parent)
{
    setAccessibleName(QStringLiteral("Node output waveform"));
    setupNode(nullptr); // a fresh engine's output node: none, so the plot is only marked connected
    observeNotices();
}

NodeOutputPlot::~NodeOutputPlot()
{
    removeTap();
}

void NodeOutputPlot::observeNotices()
{
    connect(&InterAppAudioNotices::instance(), &InterAppAudioNotices::posted, this,
            [this](const QString& name) {
                // Other notice names are ignored.
                if (name == InterAppAudioNotices::connectedName() ||
                    name == InterAppAudioNotices::disconnectedName())
                    reconnect();
            });
}

void NodeOutputPlot::setNode(std::shared_ptr<graph::Node> node)
{
    pause();
    node_ = std::move(node);
    resume();
}

void NodeOutputPlot::setupNode(const std::shared_ptr<graph::Node>& node)
{
    // Installs only when not yet connected and a node is given, so calling it twice never adds a
    // second tap.
    if (!connected_ && node) {
        std::string error;
        if (bufferSize_ > static_cast<std::uint32_t>(graph::kMaxTapFrames))
            // Checked here, before any narrowing: 2^31 frames and more would turn negative as an int.
            Console::print(QStringLiteral("Node output plot: a buffer of %1 frames is more than a tap holds (at "
                                          "most %2); nothing is drawn")
                               .arg(bufferSize_)
                               .arg(graph::kMaxTapFrames));
        else if (node->installTap(
                     0, static_cast<int>(bufferSize_),
                     [this](const graph::TapBuffer& buffer) { handleTapBuffer(buffer); }, error))
            tapped_ = node;
        else
            Console::print(QStringLiteral("Node output plot: ") + QString::fromStdString(error));
    }
    // Set even when nothing was installed (null node, too many frames, failed install); only
    // pause() then resume() tries again.
    connected_ = true;
}

void NodeOutputPlot::pause()
{
    if (!connected_)
        return;
    removeTap();
    connected_ = false;
}

void NodeOutputPlot::resume()
{
    setupNode(node_);
}

void NodeOutputPlot::reconnect()
{
    pause();
    resume();
}

void NodeOutputPlot::removeTap()
{
    // Logs, but still removes the tap when tapped_ is set and only detached.
    if (!tapped_ || !tapped_->isAttached())
        Console::log(QStringLiteral("The tapped node isn't attached to the engine"));
    if (!tapped_)
        return;
    // Our tap comes off whether or not the node renders: it calls into this plot. Returns once no handler
    // runs.
    tapped_->removeTap(0);
    // Cleared so a later call, as from the destructor after pause(), removes nothing twice.
    tapped_.reset();
}

void NodeOutputPlot::handleTapBuffer(const graph::TapBuffer& buffer)
{
    if (buffer.numFrames < 1 || !buffer.channels || !buffer.channels[0])
        return;
    // With bufferSize 1024: a block of 4096 frames gives count 1024 starting at sample 3072, the
    // last 1024; a block of 512 gives all 512.
    const int count = std::min(static_cast<int>(bufferSize_), buffer.numFrames);
    const float* newest = buffer.channels[0] + (buffer.numFrames - count);
    {
        std::lock_guard lock(mutex_);
        pending_.assign(newest, newest + count);
    }
    // Only the call that turns the flag from false to true queues a flush; blocks arriving before
    // it runs overwrite pending_.
    if (!flushQueued_.exchange(true))
        QMetaObject::invokeMethod(this, &NodeOutputPlot::flush, Qt::QueuedConnection);
}

void NodeOutputPlot::flush()
{
    // Cleared before the samples are taken, so a block arriving during this flush queues another
    // flush instead of being dropped.
    flushQueued_.store(false);
    {
        std::lock_guard lock(mutex_);
        drawing_.swap(pending_);
        // Emptied so that a flush with no new block since the last one finds drawing_ empty and
        // draws nothing.
        pending_.clear();
    }
    if (!drawing_.empty())
        updateBuffer(drawing_.data(), static_cast<int>(drawing_.size()));
}

} // namespace OVBasePackage
