/*
 * Compiles the nodes reachable from the output into a Plan, hands it to the audio thread through
 * one atomic pointer, and renders it in chunks. installPlan walks the graph depth-first, prepares
 * the nodes, assigns buffers and swaps plans. A replaced plan goes to retire(), which holds it
 * until cycle_ has moved on by two while an audio thread may call render(). That is the case while
 * running_ is set or deviceCalls_ counts host calls not yet answered. start, startLater, stop and
 * closeStream drive the host or the manual mode; render() runs the steps in order and advances
 * sampleTime_ and cycle_ once per chunk and per call.
 */
#include "platform/graph/audio_engine.h"

#include "platform/dsp/denormals.h"
#include "platform/graph/settings.h"
#include "platform/graph/tap_worker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_map>

namespace platform::graph {

// The immutable render plan: nodes in dependency order, one stereo buffer per node, except that a node whose
// only input feeds nothing else works in place in that input's buffer (a chain copies nothing). Built and
// freed on the main thread; the audio thread only reads it.
struct Plan
{
    struct Step
    {
        Node* node = nullptr;
        bool isInput = false;
        bool inPlace = false;    // works in its only input's buffer
        int buffer = 0;          // the buffer it renders into
        std::vector<int> inputs; // step indices to sum
        std::vector<OutputSink*> sinks;
    };
    std::vector<std::shared_ptr<Node>> nodes;          // keeps the nodes alive while the plan lives
    std::vector<std::shared_ptr<OutputSink>> sinkRefs; // and the sinks
    std::vector<Step> steps;
    std::vector<float> pool;
    int chunk = 512;
    int outputIndex = -1;
    // Buffers lie index-major, then by channel, each chunk floats long; with two bus channels and
    // a chunk of 512, buffer 1 channel 1 starts at float (1*2+1)*512 = 1536.
    float* buffer(int index, int channel) noexcept
    {
        return pool.data() +
               (static_cast<std::size_t>(index) * kBusChannels + static_cast<std::size_t>(channel)) *
                   static_cast<std::size_t>(chunk);
    }
};

namespace {

// Post-order walk: every input is appended before the node that reads it, so order is a valid
// render order. A node reached twice through a diamond is kept once, since index is checked first.
// stack holds the current path, and meeting a node on it marks a cycle.
void collect(const std::shared_ptr<Node>& node, std::unordered_map<const Node*, int>& index,
             std::vector<std::shared_ptr<Node>>& order, std::vector<const Node*>& stack)
{
    if (index.count(node.get()) || std::find(stack.begin(), stack.end(), node.get()) != stack.end())
        return; // visited, or a cycle (its back edge is dropped)
    stack.push_back(node.get());
    for (const auto& input : node->connections())
        collect(input, index, order, stack);
    stack.pop_back();
    // Set only after all inputs are placed, so each input's index is smaller than its reader's.
    index[node.get()] = static_cast<int>(order.size());
    order.push_back(node);
}

} // namespace

// The constructor is private so every engine lives in a shared_ptr, which shared_from_this and
// weak_from_this in this file need.
std::shared_ptr<AudioEngine> AudioEngine::make(std::shared_ptr<RenderHost> host)
{
    return std::shared_ptr<AudioEngine>(new AudioEngine(std::move(host)));
}

AudioEngine::AudioEngine(std::shared_ptr<RenderHost> host) : host_(std::move(host)) {}

AudioEngine::~AudioEngine()
{
    // Balances the TapWorker::renderingStarted made by start, startLater or a manual start.
    if (running_ || manualStarted_)
        TapWorker::renderingStopped();
    if (host_ && opened_)
        host_->close();
}

std::shared_ptr<InputNode> AudioEngine::inputNode()
{
    // A manual session with input channels offers an input at the engine's rate; otherwise the
    // host must report a capture device.
    const bool manualInput = manual_ && manualInputChannels_ > 0;
    if (!manualInput && (!host_ || !host_->hasInput()))
        return nullptr;
    // The same InputNode is reused across calls, because installPlan recognises it by pointer.
    if (!input_)
        input_ = std::make_shared<InputNode>();
    input_->inputRate_ = manualInput ? rate_ : host_->inputSampleRate();
    return input_;
}

void AudioEngine::inputsChanged()
{
    if (host_)
        host_->inputsChanged();
}

void AudioEngine::lookAtInputs(std::function<void()> then)
{
    if (host_)
        host_->lookAtInputs(std::move(then));
    else
        then();
}

void AudioEngine::setOutput(std::shared_ptr<Node> node)
{
    output_ = std::move(node);
    rebuild();
}

bool AudioEngine::contains(const Node* node) const
{
    // Only nodes of the live plan count, so before the first compile nothing is contained.
    if (!live_)
        return false;
    return std::any_of(live_->nodes.begin(), live_->nodes.end(),
                       [node](const auto& n) { return n.get() == node; });
}

bool AudioEngine::installPlan(double sampleRate, std::string& error)
{
    auto plan = std::make_shared<Plan>();
    plan->chunk = chunk_;
    if (output_) {
        std::unordered_map<const Node*, int> index;
        std::vector<const Node*> stack;
        collect(output_, index, plan->nodes, stack);
        for (const auto& node : plan->nodes) {
            // Prepared only when the rate changed, so a rebuild at the same rate keeps each node's
            // state.
            if (std::abs(node->preparedRate_ - sampleRate) > 1e-9)
                node->prepare(sampleRate);
            node->engine_ = weak_from_this();
            Plan::Step step;
            step.node = node.get();
            step.isInput = node == input_;
            for (const auto& input : node->connections()) {
                const auto it = index.find(input.get());
                // Example cycle A→B→A: collect gives B index 0 and A index 1; while B's step is
                // built no step exists yet, so its input A (1) is dropped.
                if (it != index.end() && it->second < static_cast<int>(plan->steps.size()))
                    step.inputs.push_back(it->second); // a cycle's back edge is left out
            }
            for (const auto& sink : node->sinks_) {
                step.sinks.push_back(sink.get());
                plan->sinkRefs.push_back(sink);
            }
            plan->steps.push_back(std::move(step));
        }
        plan->outputIndex = index.at(output_.get());
    }
    // How many steps read each step's output, needed to decide which steps may work in place.
    std::vector<int> readers(plan->steps.size(), 0);
    for (const auto& step : plan->steps)
        for (int input : step.inputs)
            ++readers[static_cast<std::size_t>(input)];
    std::size_t buffers = 0;
    for (auto& step : plan->steps) {
        // Chain A→B→C with single readers: all three share buffer 0. If A also fed D, neither B
        // nor D works in place, since B would overwrite what D still reads. A summing step always
        // gets its own buffer.
        step.inPlace = step.inputs.size() == 1 && readers[static_cast<std::size_t>(step.inputs[0])] == 1;
        step.buffer = step.inPlace ? plan->steps[static_cast<std::size_t>(step.inputs[0])].buffer
                                   : static_cast<int>(buffers++);
    }
    // On failure the live plan and rate stay as they were.
    try {
        plan->pool.assign(buffers * kBusChannels * static_cast<std::size_t>(plan->chunk), 0.0f);
    } catch (const std::bad_alloc&) {
        error = "out of memory for the render buffers";
        return false;
    }
    rate_ = sampleRate;
    // live_ owns the plan on the main thread; the release store publishes it fully built to the
    // acquire load in render().
    auto old = std::move(live_);
    live_ = plan;
    plan_.store(plan.get(), std::memory_order_release);
    if (old)
        retire(std::move(old));
    return true;
}

void AudioEngine::rebuild()
{
    // A failed install here keeps the previous plan; the error is dropped.
    if ((!running_ && !manualStarted_) || openPending_)
        return; // compiled at start (or once the device said its rate)
    std::string error;
    installPlan(rate_, error);
}

void AudioEngine::retire(std::shared_ptr<void> garbage)
{
    // No audio thread can hold the object, so it goes at once.
    if (!audioThreadActive()) {
        garbage.reset();
        collectGarbage();
        return;
    }
    // A cycle that began before the store above may still use the old object; two completed cycles later
    // none can.
    garbage_.push_back({std::move(garbage), cycle_.load(std::memory_order_acquire) + 2});
    // Also frees earlier garbage whose cycle has been reached.
    collectGarbage();
}

void AudioEngine::collectGarbage()
{
    if (!audioThreadActive()) {
        garbage_.clear();
        return;
    }
    // Retired at cycle 10, an object waits for 12 and is freed by the first collect that reads 12
    // or more.
    const std::uint64_t now = cycle_.load(std::memory_order_acquire);
    garbage_.erase(std::remove_if(garbage_.begin(), garbage_.end(),
                                  [now](const Garbage& g) { return now >= g.freeAfterCycle; }),
                   garbage_.end());
}

bool AudioEngine::start(std::string& error)
{
    if (manual_) {
        // Offline renders fill taps too: the worker drains them while the render runs.
        if (!manualStarted_)
            TapWorker::renderingStarted();
        // Each manual start compiles anew at the manual rate; renderingStarted is counted once per
        // session.
        manualStarted_ = true;
        return installPlan(rate_, error);
    }
    if (running_)
        return true;
    if (!host_) {
        error = "the engine has no audio device";
        return false;
    }
    RenderHost::Request request;
    request.sampleRate = Settings::sampleRate();
    request.bufferFrames = Settings::bufferFrames();
    request.inputChannels = host_->hasInput() ? 2 : 0;
    request.outputChannels = 2;
    RenderHost::Granted granted;
    // The first start opens the device and compiles at the rate it grants, which may differ from
    // the one asked for; later starts reuse rate_.
    if (!opened_) {
        if (!host_->open(request, this, granted, error))
            return false;
        opened_ = true;
        inputChannels_ = granted.inputChannels;
        if (!installPlan(granted.sampleRate, error))
            return false;
    } else if (!installPlan(rate_, error)) {
        return false;
    }
    // On a host start failure running_ stays false while the new plan stays installed.
    if (!host_->start(error))
        return false;
    running_ = true;
    TapWorker::renderingStarted();
    return true;
}

void AudioEngine::startLater(std::function<void(bool ok, const std::string& error)> started)
{
    // Manual mode, no host or already running: the synchronous start answers at once.
    if (manual_ || !host_ || running_) {
        std::string error;
        const bool ok = start(error);
        started(ok, error);
        return;
    }
    std::optional<RenderHost::Request> openFirst;
    // opened_ is set now so a second call does not open again; openPending_ keeps rebuild() from
    // compiling before the granted rate is known.
    if (!opened_) {
        RenderHost::Request request;
        request.sampleRate = Settings::sampleRate();
        request.bufferFrames = Settings::bufferFrames();
        request.inputChannels = host_->hasInput() ? 2 : 0;
        request.outputChannels = 2;
        openFirst = request;
        opened_ = true;
        openPending_ = true;
    } else if (!openPending_) {
        std::string error;
        if (!installPlan(rate_, error)) {
            started(false, error);
            return;
        }
    }
    // Counted as running before the answer, so stop() works and retired plans are held meanwhile.
    running_ = true;
    TapWorker::renderingStarted();
    // Tags this request; a stop or a later start raises startsAsked_, so startFailed ignores a
    // late failure of this one.
    const std::uint64_t asked = ++startsAsked_;
    ++deviceCalls_;
    auto self = shared_from_this();
    host_->startLater(openFirst, this, self,
                      [self, asked, opening = openFirst.has_value(),
                       started = std::move(started)](const RenderHost::Outcome& outcome) {
                          --self->deviceCalls_;
                          std::string error = outcome.error;
                          bool ok = outcome.started;
                          // Only the call that asked to open handles the open, and only if
                          // closeStream has not cleared openPending_ since.
                          if (opening && self->openPending_) {
                              self->openPending_ = false;
                              if (outcome.opened) {
                                  self->inputChannels_ = outcome.granted.inputChannels;
                                  // A plan that fails to compile turns even a started device into
                                  // a failure.
                                  ok = self->installPlan(outcome.granted.sampleRate, error) && ok;
                              } else {
                                  // The next start tries to open again.
                                  self->opened_ = false;
                              }
                          }
                          if (!ok)
                              self->startFailed(asked);
                          self->collectGarbage();
                          started(ok, error);
                      });
}

void AudioEngine::startFailed(std::uint64_t asked)
{
    if (asked != startsAsked_ || !running_)
        return; // stopped or started again since
    stop();
}

void AudioEngine::stop()
{
    // A manual session only ends; the device is not touched.
    if (manual_) {
        stopManualRendering();
        return;
    }
    if (!running_)
        return;
    running_ = false;
    // Answers to earlier startLater calls no longer stop the engine.
    ++startsAsked_;
    TapWorker::renderingStopped();
    ++deviceCalls_;
    // The host is asked without waiting; deviceCalls_ keeps garbage held until it answers.
    host_->stopLater(false, [self = shared_from_this()] {
        --self->deviceCalls_;
        self->collectGarbage();
    });
}

void AudioEngine::reset()
{
    closeStream(true);
}

void AudioEngine::close()
{
    closeStream(false);
}

void AudioEngine::closeStream(bool clearNodes)
{
    stop();
    // With no open stream nothing renders, so nodes can be reset here directly.
    if (!host_ || !opened_) {
        if (live_ && clearNodes)
            for (const auto& node : live_->nodes)
                node->reset();
        if (clearNodes)
            sampleTime_.store(0);
        return;
    }
    opened_ = false;
    // A pending open's answer now skips installing a plan.
    openPending_ = false;
    // Nothing renders the plan from here on; its nodes are cleared once the stream has closed (the audio
    // thread may finish a block until then).
    std::vector<std::shared_ptr<Node>> nodes;
    if (live_ && clearNodes)
        nodes = live_->nodes;
    // Any block that loads the pointer after this renders silence.
    plan_.store(nullptr, std::memory_order_release);
    if (live_)
        retire(std::move(live_));
    ++deviceCalls_;
    // Node resets and the clock reset wait until the host has stopped, so they never overlap a
    // render.
    host_->stopLater(true, [self = shared_from_this(), nodes = std::move(nodes), clearNodes] {
        --self->deviceCalls_;
        for (const auto& node : nodes)
            node->reset();
        if (clearNodes)
            self->sampleTime_.store(0);
        self->collectGarbage();
    });
}

bool AudioEngine::enableManualRenderingMode(double sampleRate, int maxFrames, std::string& error,
                                            int inputChannels)
{
    if (running_) {
        error = "the engine must be stopped before it renders offline";
        return false;
    }
    // Only finite rates from 8 kHz to 384 kHz and a positive block size are accepted.
    if (!std::isfinite(sampleRate) || sampleRate < 8000.0 || sampleRate > 384000.0 || maxFrames < 1) {
        error = "invalid offline render format";
        return false;
    }
    // Ends an earlier manual session so its renderingStarted is balanced.
    stopManualRendering();
    manual_ = true;
    manualMaxFrames_ = maxFrames;
    // A positive count makes inputNode() offer an input and renderOffline() require input data.
    manualInputChannels_ = std::clamp(inputChannels, 0, kBusChannels);
    rate_ = sampleRate;
    return true;
}

void AudioEngine::disableManualRenderingMode()
{
    stopManualRendering();
    manual_ = false;
}

void AudioEngine::stopManualRendering()
{
    if (manualStarted_)
        TapWorker::renderingStopped();
    manualStarted_ = false;
}

AudioEngine::RenderStatus AudioEngine::renderOffline(int numFrames, float* const* out, int numChannels,
                                                     const float* const* input, int numInputChannels) noexcept
{
    // Zero frames passes: it renders nothing but still counts a cycle.
    if (!manual_ || !manualStarted_ || numFrames < 0 || numFrames > manualMaxFrames_)
        return RenderStatus::Error;
    if (manualInputChannels_ > 0 && (!input || numInputChannels < 1))
        return RenderStatus::InsufficientDataFromInputNode;
    for (const auto& node : live_->nodes)
        node->pullAhead(numFrames);
    render(input, numInputChannels, out, numChannels, numFrames);
    return RenderStatus::Success;
}

bool AudioEngine::renderToFile(AudioFileWriter& file, const AudioFileFormat& format, int maxFrameCount,
                               double duration, const std::function<void()>& prerender,
                               const std::function<void(double)>& progress, std::string& error)
{
    // The negated comparison also rejects NaN.
    if (!(duration >= 0.0) || !std::isfinite(duration)) {
        error = "the render duration must not be negative";
        return false;
    }
    stop();
    if (!enableManualRenderingMode(format.sampleRate, maxFrameCount, error))
        return false;
    // Clears node state and the sample time so the file starts at zero; an open device stream is
    // closed.
    reset();
    if (!start(error)) {
        disableManualRenderingMode();
        return false;
    }
    std::vector<float> block(static_cast<std::size_t>(maxFrameCount) * kBusChannels);
    // Both channel pointers point into one block; the second starts maxFrameCount floats in.
    float* channels[kBusChannels] = {block.data(), block.data() + maxFrameCount};
    if (prerender)
        prerender();
    // At 48000 Hz for 2.5 s this is 120000 frames: with blocks of 4096, 29 full blocks and a last
    // one of 1216.
    const auto target = static_cast<std::int64_t>(format.sampleRate * duration);
    std::int64_t position = 0;
    bool ok = true;
    while (position < target) {
        const int n = static_cast<int>(std::min<std::int64_t>(maxFrameCount, target - position));
        if (renderOffline(n, channels, kBusChannels) != RenderStatus::Success) {
            error = "offline render failed";
            ok = false;
            break;
        }
        if (!file.write(channels, n)) {
            error = file.error();
            ok = false;
            break;
        }
        position += n;
        if (progress)
            progress(std::min(1.0, static_cast<double>(position) / static_cast<double>(target)));
    }
    stop();
    disableManualRenderingMode();
    return ok;
}

// Splits the host's block into chunks of at most plan->chunk so every buffer fits: 1200 frames
// with a chunk of 512 run as 512, 512 and 176.
void AudioEngine::render(const float* const* input, int numInputChannels, float* const* output,
                         int numOutputChannels, int numFrames) noexcept
{
    dsp::ScopedNoDenormals noDenormals;
    Plan* plan = plan_.load(std::memory_order_acquire);
    int done = 0;
    while (done < numFrames) {
        const int n = plan ? std::min(plan->chunk, numFrames - done) : numFrames - done;
        const std::int64_t time = sampleTime_.load(std::memory_order_relaxed);
        // Without a plan or output the chunk is silence, but the clock still advances.
        if (plan && plan->outputIndex >= 0) {
            for (std::size_t s = 0; s < plan->steps.size(); ++s) {
                Plan::Step& step = plan->steps[s];
                float* io[kBusChannels] = {plan->buffer(step.buffer, 0), plan->buffer(step.buffer, 1)};
                const auto bytes = static_cast<std::size_t>(n) * sizeof(float);
                if (step.isInput) {
                    for (int ch = 0; ch < kBusChannels; ++ch) {
                        if (input && numInputChannels > 0)
                            std::memcpy(io[ch], input[std::min(ch, numInputChannels - 1)] + done, bytes);
                        else
                            std::memset(io[ch], 0, bytes);
                    }
                } else if (step.inputs.empty()) {
                    // A node without inputs starts from silence and writes its own signal.
                    for (float* ch : io)
                        std::memset(ch, 0, bytes);
                } else if (!step.inPlace) {
                    const auto bufferOf = [plan](int from) {
                        return plan->steps[static_cast<std::size_t>(from)].buffer;
                    };
                    for (int ch = 0; ch < kBusChannels; ++ch) {
                        // The first input is copied and the rest are added, so the buffer holds
                        // their sum.
                        std::memcpy(io[ch], plan->buffer(bufferOf(step.inputs[0]), ch), bytes);
                        for (std::size_t k = 1; k < step.inputs.size(); ++k) {
                            const float* src = plan->buffer(bufferOf(step.inputs[k]), ch);
                            for (int i = 0; i < n; ++i)
                                io[ch][i] += src[i];
                        }
                    }
                }
                // An in-place step skips both branches: its input's output already lies in this
                // buffer.
                step.node->process(io, n);
                for (OutputSink* sink : step.sinks)
                    sink->consume(io, n, time);
                // The node's "now": the sample time just past the chunk it rendered.
                step.node->lastRender_.store(time + n, std::memory_order_release);
            }
            for (int ch = 0; ch < numOutputChannels; ++ch) {
                const float* src =
                    plan->buffer(plan->steps[static_cast<std::size_t>(plan->outputIndex)].buffer,
                                 std::min(ch, kBusChannels - 1));
                float* dst = output[ch] + done;
                for (int i = 0; i < n; ++i)
                    dst[i] = std::isnan(src[i]) ? 0.0f : std::clamp(src[i], -1.0f, 1.0f);
            }
        } else {
            for (int ch = 0; ch < numOutputChannels; ++ch)
                std::memset(output[ch] + done, 0, static_cast<std::size_t>(n) * sizeof(float));
        }
        sampleTime_.store(time + n, std::memory_order_release);
        done += n;
    }
    // One cycle per host call, however many chunks it took; retire() waits for two.
    cycle_.fetch_add(1, std::memory_order_acq_rel);
}

} // namespace platform::graph
