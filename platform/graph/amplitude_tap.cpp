/*
 * Measures the level of a node's output. start() attaches a TapSink that calls analyse() for each
 * buffer. analyse() stores per-channel and combined levels in atomics that other threads read.
 * stop() detaches the sink and zeroes the levels.
 */
#include "platform/graph/amplitude_tap.h"

#include "platform/dsp/level.h"
#include "platform/graph/settings.h"
#include "platform/graph/tap_sink.h"

namespace platform::graph {

AmplitudeTap::AmplitudeTap(std::shared_ptr<Node> node, int bufferSize, StereoMode stereoMode,
                           AnalysisMode analysisMode, std::function<void(float)> handler)
    : node_(std::move(node)), bufferSize_(std::max(1, bufferSize)), stereo_(stereoMode), mode_(analysisMode),
      handler_(std::move(handler))
{
}

AmplitudeTap::~AmplitudeTap()
{
    stop();
}

void AmplitudeTap::start()
{
    if (sink_ || !node_)
        return;
    // A node whose rate is not positive falls back to the global setting.
    const double rate = node_->sampleRate() > 0.0 ? node_->sampleRate() : Settings::sampleRate();
    // The sink's callback captures this, so stop(), which the destructor also runs, must detach
    // the sink before the tap goes away.
    sink_ = std::make_shared<TapSink>(bufferSize_, rate, [this](const TapBuffer& b) { analyse(b); });
    node_->addSink(sink_);
}

void AmplitudeTap::stop()
{
    if (!sink_)
        return;
    sink_->detach(); // no analyse() runs after this
    node_->removeSink(sink_);
    sink_.reset();
    amplitude_.store(0.0f);
    left_.store(0.0f);
    right_.store(0.0f);
}

void AmplitudeTap::analyse(const TapBuffer& buffer)
{
    const bool peak = mode_.load() == AnalysisMode::Peak;
    const auto level = [&](const float* x) {
        return peak ? dsp::peakLevel(x, buffer.numFrames) : dsp::rmsLevel(x, buffer.numFrames);
    };
    const float l = level(buffer.channels[0]);
    const float r = level(buffer.channels[1]);
    left_.store(l, std::memory_order_release);
    right_.store(r, std::memory_order_release);
    float value = 0.0f;
    switch (stereo_) {
    case StereoMode::Left:
        value = l;
        break;
    case StereoMode::Right:
        value = r;
        break;
    case StereoMode::Center:
        // Center averages the two channel levels rather than measuring the summed signal.
        value = (l + r) / 2.0f;
        break;
    }
    amplitude_.store(value, std::memory_order_release);
    if (handler_)
        handler_(value);
    // This is stored last with release, so a reader that loads analysedUntil_ with acquire also
    // sees the levels of the buffer it covers.
    analysedUntil_.store(buffer.sampleTime + buffer.numFrames, std::memory_order_release);
}

} // namespace platform::graph
