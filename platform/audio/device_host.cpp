/*
 * Serves a render callback from an AudioDevice in one of two ways. Over a bare device, each call
 * goes straight to the device on the calling thread. Over a DeviceControl, opens, starts, stops,
 * closes and listings are queued to the control thread. Their answers carry what they learned back
 * to the main thread through the control's Known record. process() is the device's audio callback
 * and forwards each block to the callback stored by the last open.
 */
#include "platform/audio/device_host.h"

#include "platform/graph/settings.h"

#include <algorithm>

namespace platform::audio {

namespace {

// How long a waiting call (going away) gives a device on the control thread.
constexpr auto kWaitingCallBound = std::chrono::seconds(10);

} // namespace

DeviceHost::DeviceHost(std::shared_ptr<AudioDevice> device) : device_(std::move(device)) {}

DeviceHost::DeviceHost(std::shared_ptr<DeviceControl> control) : control_(std::move(control)) {}

// Only a host over a bare device closes itself here.
DeviceHost::~DeviceHost()
{
    // Over a control, an open stream holds its callback's owner, and with it this host, until a close.
    if (device_)
        close();
}

bool DeviceHost::listsInput(AudioDevice& device)
{
    // An input counts only when it offers at least one input channel; an empty listing gives
    // false.
    const auto inputs = device.inputDevices();
    return std::any_of(inputs.begin(), inputs.end(),
                       [](const DeviceInfo& info) { return info.maxInputChannels > 0; });
}

OpenRequest DeviceHost::openRequest(const Request& request)
{
    // Only the rate, block and channel counts carry over; every other OpenRequest field keeps its
    // default.
    OpenRequest r;
    r.sampleRate = request.sampleRate;
    r.bufferFrames = request.bufferFrames;
    r.inputChannels = request.inputChannels;
    r.outputChannels = request.outputChannels;
    return r;
}

bool DeviceHost::hasInput() const
{
    if (control_) {
        // Only an inline control lists here, because its answer runs before run() returns; over a
        // threaded control this reads false until a listing has answered.
        if (!control_->known().hasInput && control_->runsInline())
            const_cast<DeviceHost*>(this)->lookAtInputs({});
        return control_->known().hasInput.value_or(false);
    }
    // Over a bare device, the listing is taken once and cached until inputsChanged().
    if (!hasInput_)
        hasInput_ = listsInput(*device_);
    return *hasInput_;
}

void DeviceHost::inputsChanged()
{
    // Clearing the value makes the next hasInput() list again, or read false until a new listing
    // answers.
    if (control_)
        control_->known().hasInput.reset();
    else
        hasInput_.reset();
}

double DeviceHost::inputSampleRate() const
{
    if (!hasInput())
        return 0.0;
    const bool open = control_ ? control_->known().open : device_->isOpen();
    const GrantedFormat granted = control_ ? control_->known().granted : device_->granted();
    // An open stream granted 48000 gives 48000; when closed, or granted 0, it falls back to the
    // app's sample rate setting.
    return open && granted.sampleRate > 0.0 ? granted.sampleRate : graph::Settings::sampleRate();
}

bool DeviceHost::open(const Request& request, graph::RenderCallback* callback, Granted& granted,
                      std::string& error)
{
    if (control_) {
        bool opened = false;
        startLater(request, callback, {}, [&](const Outcome& outcome) {
            opened = outcome.opened;
            granted = outcome.granted;
            error = outcome.error;
        });
        return opened;
    }
    // process() calls the callback without a check, so it is stored before the device gets this
    // host.
    callback_ = callback;
    if (!device_->open(openRequest(request), this, error))
        return false;
    const GrantedFormat g = device_->granted();
    granted = {g.sampleRate, g.bufferFrames, g.inputChannels, g.outputChannels};
    return true;
}

bool DeviceHost::start(std::string& error)
{
    if (control_) {
        bool started = false;
        const bool ended = control_->runAndWait([&](AudioDevice& device) { started = device.start(error); },
                                                kWaitingCallBound);
        // The job runs after every call queued before it; after ten seconds without an end, this
        // gives false with its own message.
        if (!ended)
            error = "the audio server did not answer";
        return ended && started;
    }
    return device_->start(error);
}

void DeviceHost::stop()
{
    // Over a control, stop and close only queue the call and return before the device acts.
    if (control_)
        stopLater(false, {});
    else
        device_->stop();
}

void DeviceHost::close()
{
    if (control_)
        stopLater(true, {});
    else if (device_->isOpen())
        device_->close();
}

void DeviceHost::startLater(std::optional<Request> openFirst, graph::RenderCallback* callback,
                            std::shared_ptr<void> keepAlive, std::function<void(const Outcome&)> answer)
{
    if (!control_) {
        RenderHost::startLater(openFirst, callback, std::move(keepAlive), std::move(answer));
        return;
    }
    struct Found
    {
        Outcome outcome;
        GrantedFormat granted;
    };
    // The job fills Found on the control thread; the answer reads it on the main thread, posted
    // after the job has run.
    auto found = std::make_shared<Found>();
    const bool opening = openFirst.has_value();
    control_->run(
        [self = shared_from_this(), openFirst, callback, keepAlive = std::move(keepAlive),
         found](AudioDevice& device) mutable {
            Outcome& outcome = found->outcome;
            // A failed open returns with opened false and the error set, and start is not tried;
            // without openFirst, the stream counts as opened and only starts.
            if (openFirst) {
                self->callback_ = callback;
                if (!device.open(openRequest(*openFirst), self.get(), outcome.error))
                    return;
                // Held only after a successful open, and released by a closing stopLater() after
                // device.close().
                self->keepAlive_ = std::move(keepAlive);
                found->granted = device.granted();
                const GrantedFormat& g = found->granted;
                outcome.granted = {g.sampleRate, g.bufferFrames, g.inputChannels, g.outputChannels};
            }
            outcome.opened = true;
            // Start follows the open in the same job, so no other queued call runs between them.
            outcome.started = device.start(outcome.error);
        },
        [control = control_.get(), found, opening, answer = std::move(answer)] {
            // Known changes only on the main thread and only when this call opened; a start alone
            // leaves it as it was.
            if (opening && found->outcome.opened) {
                control->known().open = true;
                control->known().granted = found->granted;
            }
            answer(found->outcome);
        });
}

void DeviceHost::stopLater(bool closeToo, std::function<void()> then)
{
    if (!control_) {
        RenderHost::stopLater(closeToo, std::move(then));
        return;
    }
    control_->run(
        [self = shared_from_this(), closeToo](AudioDevice& device) {
            if (!closeToo) {
                device.stop();
                return;
            }
            // A device that is not open is not closed, so a close after a failed open only drops
            // keepAlive_.
            if (device.isOpen())
                device.close();
            self->keepAlive_.reset(); // the device calls the callback no more
        },
        [control = control_.get(), closeToo, then = std::move(then)] {
            // A plain stop leaves open and granted as they were; only a close clears them.
            if (closeToo) {
                control->known().open = false;
                control->known().granted = {};
            }
            if (then)
                then();
        });
}

void DeviceHost::lookAtInputs(std::function<void()> then)
{
    if (!control_) {
        RenderHost::lookAtInputs(std::move(then));
        return;
    }
    // First: an input was listed. Second: a server that may wait listed nothing on either side.
    auto listed = std::make_shared<std::pair<bool, bool>>(false, false); // an input; nothing at all
    control_->run(
        [listed, waits = !control_->runsInline()](AudioDevice& device) {
            listed->first = listsInput(device);
            // A server that was stopped lists nothing: that is not a computer without a microphone.
            listed->second = waits && !listed->first && device.outputDevices().empty();
        },
        [control = control_.get(), listed, then = std::move(then)] {
            // Both values reach Known together, in the answer, on the main thread.
            control->known().hasInput = listed->first;
            control->known().silent = listed->second;
            if (then)
                then();
        });
}

void DeviceHost::process(const float* const* input, int numInputChannels, float* const* output,
                         int numOutputChannels, int numFrames) noexcept
{
    // Both open paths store callback_ before handing this host to the device.
    callback_->render(input, numInputChannels, output, numOutputChannels, numFrames);
}

} // namespace platform::audio
