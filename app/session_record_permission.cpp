#include "app/session_record_permission.h"

#include "platform/audio/audio_device.h"
#include "platform/audio/audio_session.h"
#include "platform/core/main_queue.h"

#include <thread>

namespace Aurivander {

platform::services::RecordPermission::State SessionRecordPermission::state() const
{
    if (jackDevice_)
        return jackDevice_->inputDevices().empty() ? State::Denied : State::Granted;
    // The session lists capture sources without the monitors of outputs.
    return session_ && !session_->availableInputs().empty() ? State::Granted : State::Denied;
}

void SessionRecordPermission::request(std::function<void(bool)> completion)
{
    if (jackDevice_ && jackDevice_->mayWait()) {
        // JACK's ports are listed by a client of the server's own, which a stopped server holds for as long
        // as it likes: asked on a thread of its own, answered on the main queue. The device lives as long as
        // the process (the engine holds it).
        std::thread([device = jackDevice_, completion = std::move(completion)]() mutable {
            const bool granted = !device->inputDevices().empty();
            if (completion)
                platform::MainQueue::post(
                    nullptr, [completion = std::move(completion), granted] { completion(granted); });
        }).detach();
        return;
    }
    const bool granted = state() == State::Granted;
    if (completion)
        platform::MainQueue::post(nullptr,
                                  [completion = std::move(completion), granted] { completion(granted); });
}

} // namespace Aurivander
