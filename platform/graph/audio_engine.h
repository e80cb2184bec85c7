#pragma once

#include "platform/graph/audio_file.h"
#include "platform/graph/node.h"
#include "platform/graph/render_host.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::graph {

struct Plan;

// The graph engine: an optional input node, a settable output node, and the compiled render plan that the
// audio thread runs. Structure changes compile a new plan on the main thread and publish it with one atomic
// store; the plan it replaces is freed on the main thread once the audio thread has finished two more
// cycles (immediately while no audio thread runs). Output samples are clamped to [-1, 1], NaN becomes 0.
class AudioEngine : public RenderCallback, public std::enable_shared_from_this<AudioEngine>
{
public:
    enum class RenderStatus { Success, InsufficientDataFromInputNode, Error };

    // main thread. Without a host the engine has no input and renders only in manual mode.
    static std::shared_ptr<AudioEngine> make(std::shared_ptr<RenderHost> host = {});
    ~AudioEngine() override;

    // main thread
    std::shared_ptr<InputNode> inputNode(); // null when there is no capture device
    // The system's inputs may have changed (an audio-session route notice): the host looks again when next
    // asked whether there is a capture device.
    void inputsChanged();
    // Lists the inputs afresh without waiting for the device; then() on the main thread once it has.
    void lookAtInputs(std::function<void()> then);
    void setOutput(std::shared_ptr<Node> node);
    std::shared_ptr<Node> output() const { return output_; }
    bool start(std::string& error);
    // As start(), without waiting for the device (RenderHost::startLater()): started(ok, error) runs on the
    // main thread once the device answered, before this returns when the host answers at once. From the
    // call on the engine counts as running.
    void startLater(std::function<void(bool ok, const std::string& error)> started);
    // Neither waits for the device: a host over a control thread stops (and closes) it there, in order.
    void stop();
    // Running, or asked to run and not yet answered that it could not.
    bool isRunning() const { return running_; }
    // Stops and clears every node's history and tail (the platform engine's reset); the stream is closed.
    void reset();
    // Stops and closes the stream; the nodes keep what they hold (going away).
    void close();
    double sampleRate() const { return rate_; } // of the running (or last) plan
    int maxBlockFrames() const { return chunk_; }

    // Offline (manual) rendering in blocks on the calling thread. With inputChannels > 0 the engine offers
    // an input node that renderOffline() feeds.
    bool enableManualRenderingMode(double sampleRate, int maxFrames, std::string& error,
                                   int inputChannels = 0);
    void disableManualRenderingMode();
    bool isInManualRenderingMode() const { return manual_; }
    // calling thread, noexcept: renders numFrames (at most the manual maximum) into out
    RenderStatus renderOffline(int numFrames, float* const* out, int numChannels,
                               const float* const* input = nullptr, int numInputChannels = 0) noexcept;
    // The whole offline render into an open file: stops the engine, switches to manual rendering at the
    // file's rate with blocks of maxFrameCount, resets and starts, runs prerender once, renders
    // rate x duration frames (the last block shortened), reports progress (capped at 1) after each
    // written block, then stops and leaves manual mode. False with a reason on failure.
    bool renderToFile(AudioFileWriter& file, const AudioFileFormat& format, int maxFrameCount,
                      double duration, const std::function<void()>& prerender,
                      const std::function<void(double)>& progress, std::string& error);

    // main thread: plan maintenance
    void rebuild();
    void retire(std::shared_ptr<void> garbage);
    void collectGarbage();
    bool contains(const Node* node) const;

    // any thread
    std::int64_t sampleTime() const { return sampleTime_.load(std::memory_order_acquire); }

    // audio thread (the host calls it)
    void render(const float* const* input, int numInputChannels, float* const* output, int numOutputChannels,
                int numFrames) noexcept override;

private:
    explicit AudioEngine(std::shared_ptr<RenderHost> host);
    bool installPlan(double sampleRate, std::string& error);
    void stopManualRendering();
    // An audio thread may call render(): running, or a call on the device not answered yet.
    bool audioThreadActive() const { return running_ || deviceCalls_ > 0; }
    void startFailed(std::uint64_t asked);
    void closeStream(bool clearNodes);

    std::shared_ptr<RenderHost> host_;
    std::shared_ptr<InputNode> input_;
    std::shared_ptr<Node> output_;
    std::shared_ptr<Plan> live_;
    std::atomic<Plan*> plan_{nullptr};
    struct Garbage
    {
        std::shared_ptr<void> object;
        std::uint64_t freeAfterCycle;
    };
    std::vector<Garbage> garbage_;
    std::atomic<std::uint64_t> cycle_{0};
    std::atomic<std::int64_t> sampleTime_{0};
    bool opened_ = false;
    bool running_ = false;          // an audio thread may call render()
    bool openPending_ = false;      // asked to open; the plan is made for the rate it grants
    int deviceCalls_ = 0;           // device calls not answered yet
    std::uint64_t startsAsked_ = 0; // each start and stop: an answer to an older start changes nothing
    bool manual_ = false;
    bool manualStarted_ = false;
    int manualMaxFrames_ = 0;
    int manualInputChannels_ = 0;
    double rate_ = 0.0;
    int chunk_ = 512;
    int inputChannels_ = 0;
};

} // namespace platform::graph
