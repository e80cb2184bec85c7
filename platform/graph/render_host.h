#pragma once

#include <string>

namespace platform::graph {

// What the engine asks of whatever runs its audio thread. platform/audio adapts every AudioDevice to it
// (DeviceHost); the graph itself names no device.
class RenderCallback
{
public:
    virtual ~RenderCallback() = default;
    // audio thread, noexcept: planar float, any numFrames >= 1
    virtual void render(const float* const* input, int numInputChannels, float* const* output,
                        int numOutputChannels, int numFrames) noexcept = 0;
};

class RenderHost
{
public:
    struct Request
    {
        double sampleRate = 48000.0;
        int bufferFrames = 256;
        int inputChannels = 1;
        int outputChannels = 2;
    };
    struct Granted
    {
        double sampleRate = 0.0;
        int bufferFrames = 0;
        int inputChannels = 0;
        int outputChannels = 0;
    };

    virtual ~RenderHost() = default;
    // main thread
    virtual bool hasInput() const = 0;          // a capture device exists (may answer from what it saw last)
    virtual double inputSampleRate() const = 0; // of the capture device, 0 without one
    // The system's inputs may have changed (an audio-session route notice): the next hasInput() looks again.
    virtual void inputsChanged() = 0;
    virtual bool open(const Request& request, RenderCallback* callback, Granted& granted,
                      std::string& error) = 0;
    virtual bool start(std::string& error) = 0;
    virtual void stop() = 0;  // returns once render() will not be called again
    virtual void close() = 0; // stops first
};

} // namespace platform::graph
