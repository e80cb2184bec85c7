#pragma once

#include "platform/graph/node.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform::graph {

class TapSink;

// Measures a node's level over blocks of bufferSize frames, on the tap worker thread. The last values are
// atomics any thread may read; the handler (if any) gets each new amplitude on the worker thread.
class AmplitudeTap
{
public:
    enum class StereoMode { Left, Right, Center };
    enum class AnalysisMode { Rms, Peak };

    AmplitudeTap(std::shared_ptr<Node> node, int bufferSize = 1024,
                 StereoMode stereoMode = StereoMode::Center, AnalysisMode analysisMode = AnalysisMode::Rms,
                 std::function<void(float)> handler = {});
    ~AmplitudeTap();
    AmplitudeTap(const AmplitudeTap&) = delete;
    AmplitudeTap& operator=(const AmplitudeTap&) = delete;

    // main thread
    void start();
    void stop(); // levels read 0 afterwards
    bool isStarted() const { return sink_ != nullptr; }
    // any thread
    void setAnalysisMode(AnalysisMode mode) { mode_.store(mode); }
    AnalysisMode analysisMode() const { return mode_.load(); }
    float amplitude() const { return amplitude_.load(std::memory_order_acquire); }
    float leftAmplitude() const { return left_.load(std::memory_order_acquire); }
    float rightAmplitude() const { return right_.load(std::memory_order_acquire); }
    // Engine sample time just past the last block analysed (0 before the first): how far the levels are.
    std::int64_t analysedUntil() const { return analysedUntil_.load(std::memory_order_acquire); }
    int bufferSize() const { return bufferSize_; }

private:
    void analyse(const TapBuffer& buffer);

    std::shared_ptr<Node> node_;
    int bufferSize_;
    StereoMode stereo_;
    std::atomic<AnalysisMode> mode_;
    std::function<void(float)> handler_;
    std::shared_ptr<TapSink> sink_;
    std::atomic<float> amplitude_{0.0f}, left_{0.0f}, right_{0.0f};
    std::atomic<std::int64_t> analysedUntil_{0};
};

} // namespace platform::graph
