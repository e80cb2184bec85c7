#pragma once

#include <functional>
#include <memory>
#include <optional>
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

    // The same without waiting for the device (main thread): asked in order, done in order, each answer on
    // the main thread once the device has answered. A host whose device never waits answers before the call
    // returns; that is what these do here.
    struct Outcome
    {
        bool opened = false; // open (asked now, or before)
        bool started = false;
        Granted granted; // when opened now
        std::string error;
    };
    // Opens first when openFirst is given, then starts. keepAlive is held while the stream is open: the
    // callback's owner does not go while the device may still call it.
    virtual void startLater(std::optional<Request> openFirst, RenderCallback* callback,
                            std::shared_ptr<void> keepAlive, std::function<void(const Outcome&)> answer)
    {
        Outcome outcome;
        outcome.opened = !openFirst || open(*openFirst, callback, outcome.granted, outcome.error);
        outcome.started = outcome.opened && start(outcome.error);
        keepAlive.reset();
        answer(outcome);
    }
    // Stops (and closes, with close); then() runs once render() is not called any more.
    virtual void stopLater(bool closeToo, std::function<void()> then)
    {
        if (closeToo)
            close();
        else
            stop();
        if (then)
            then();
    }
    // Lists the inputs again (hasInput() then answers from it); then() runs once it has.
    virtual void lookAtInputs(std::function<void()> then)
    {
        inputsChanged();
        hasInput();
        if (then)
            then();
    }
};

} // namespace platform::graph
