#include "app/session_record_permission.h"

#include "platform/audio/audio_device.h"
#include "platform/audio/audio_session.h"
#include "platform/core/main_queue.h"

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
    const bool granted = state() == State::Granted;
    if (completion)
        platform::MainQueue::post(nullptr,
                                  [completion = std::move(completion), granted] { completion(granted); });
}

} // namespace Aurivander
